/*
 * Alters sample texts at random with mutate, hands them to UrlStartInfoStudent, NotificationLogic,
 * SemVer and CameraSettingHelper, and checks rules that must hold for any text instead of fixed
 * results. Only the start URL test accepts a SystemError, as a refusal; the other readers have to
 * cope with every text without throwing. The generator has a fixed seed and is shared by the
 * tests, so a full run repeats the same texts, but a later test run alone gets different ones.
 */
#include "shell/device/CameraSettingHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/start/NotificationLogic.h"
#include "shell/text/SemVer.h"
#include "shell/core/SystemError.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"

#include <QRandomGenerator>
#include <QTest>

// Outside texts (start URLs, service lists, version texts, the settings file) mutated
// from sound samples: the readers never crash, and what they accept keeps its rules.
class tst_ShellTextFuzz : public QObject
{
    Q_OBJECT

    QRandomGenerator m_gen{424242};

    // Makes one to five edits, each of which replaces a character, removes up to five, inserts one
    // or doubles a stretch of up to twelve. A removal may take nothing, so the result can equal
    // the sample.
    QString mutate(const QString& seed)
    {
        // Rich in the characters that give the samples their structure, such as slash, #, colon,
        // quote, angle brackets and line ends, so that edits often hit the syntax and not just the
        // words.
        static const QString alphabet = QStringLiteral("/#:\"<>\r\n -.=v+0123456789abcAZ_%①");
        QString s = seed;
        const int edits = 1 + int(m_gen.bounded(5));
        for (int e = 0; e < edits; ++e) {
            // Earlier edits can empty the text. Position 0 is then still valid for removing and
            // inserting, while replacing needs its own check below.
            const qsizetype pos = s.isEmpty() ? 0 : qsizetype(m_gen.bounded(quint32(s.size())));
            const QChar c = alphabet.at(qsizetype(m_gen.bounded(quint32(alphabet.size()))));
            switch (m_gen.bounded(4)) {
            case 0:
                if (!s.isEmpty())
                    s[pos] = c;
                break;
            case 1:
                s.remove(pos, qsizetype(m_gen.bounded(6)));
                break;
            case 2:
                s.insert(pos, c);
                break;
            default:
                // mid() returns a copy, so the text is not read while it changes: "abc" at
                // position 1 becomes "abcbc". Near the end the copy is simply shorter.
                s.insert(pos, s.mid(pos, 12));
                break;
            }
        }
        return s;
    }

    // Accepts ASCII letters, digits, underscore, hyphen and dot. The test for codes below 128 is
    // needed because isLetterOrNumber also accepts letters of other scripts. "." and ".." are
    // refused as whole parts since they have a meaning in paths; an empty part passes.
    static bool safe(const QString& part)
    {
        if (part == u"." || part == u"..")
            return false;
        for (QChar c : part) {
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
                return false;
        }
        return true;
    }

private slots:
    void startUrls()
    {
        const QStringList seeds{QStringLiteral("S/menu/M/D"), QStringLiteral("S/od/L/D/0aiRle-h2+9SXVShVmFnY2plg6WFwQ==/movie"),
                                QStringLiteral("svc/live/C1/D2/e30=")};
        for (int round = 0; round < 20000; ++round) {
            const QString url = mutate(seeds.at(round % seeds.size()));
            try {
                const UrlStartInfoStudent info(url);
                // Whatever is taken can be put into paths and requests.
                for (const QString& p : {info.serviceId(), info.type(), info.opt(), info.discernmentId(), info.playView()})
                    QVERIFY2(safe(p), qPrintable(url));
                // The type has to be a known one only when the info counts as enabled.
                if (info.enabled())
                    QVERIFY(info.targetTypes().contains(info.type()));
            } catch (const SystemError&) {
            }
        }
    }

    void serviceListNotifications()
    {
        // Cleared once and not in each round, so the checks cover whatever the lists hold at that
        // point, from whichever text it came.
        CommonHelper::reset();
        SystemParams::reset();
        const QString seed = QStringLiteral(
            "<announcement>\r#service : #all\r#platform : #all\r#title : \"T\"\r#message : \"M\"\r</announcement>\r"
            "<information>\r#service : \"S\"\r#platform : #Android\r#title : \"t\"\r#message : \"m\"\r"
            "#application : #player\r#version : \"1.2.3\"\r#range : #greaterThan\r</information>\r");
        for (int round = 0; round < 5000; ++round) {
            NotificationLogic::readMessages(mutate(seed));
            for (const QVariant& r : SystemParams::announcementList())
                QVERIFY(NotificationLogic::isValidAnnouncement(r.toMap()));
            for (const QVariant& r : SystemParams::informationList())
                QVERIFY(NotificationLogic::isValidInformation(r.toMap()));
            // The result is not looked at; the call only has to get through with the messages just
            // read.
            NotificationLogic::getNotification();
        }
    }

    // Swapping the arguments must flip the sign, and a text must equal itself even when it is no
    // version. A pair with an unreadable text gives 0, so 0 alone does not mean that two versions
    // are equal; parses() tells the cases apart.
    void versionOrderIsConsistent()
    {
        const QStringList seeds{"1.2.3", "v1.2.3-4-beta", "1.10.0rc:1", " =1.0.0+x ", "1.2.3-1", "1.2.3beta"};
        for (int round = 0; round < 20000; ++round) {
            const QString a = mutate(seeds.at(round % seeds.size()));
            // Dividing by 7 makes b change samples more slowly than a. With six samples every pair
            // comes up within 42 rounds, whereas the same index for both would always pair a
            // sample with itself.
            const QString b = mutate(seeds.at((round / 7) % seeds.size()));
            const int ab = SemVer::compare(a, b);
            QCOMPARE(SemVer::compare(b, a), -ab);
            QCOMPARE(SemVer::compare(a, a), 0);
            if (!SemVer::parses(a) || !SemVer::parses(b))
                QCOMPARE(ab, 0);
        }
    }

    void cameraSettings()
    {
        // Mixes CR LF, CR and LF line ends, quoted and bare values, and a colon inside a value.
        const QString seed = QStringLiteral("#FrontCamera : \"Cam: 1\"\r\n#EnhancedMicrophone:\"ON\"\r#AudioEchoCancel:ON\n");
        for (int round = 0; round < 20000; ++round) {
            CameraSettingHelper::readText(mutate(seed));
            // Keys and values come as two lists, which must stay equally long however a line was
            // damaged, so that an index into one fits the other.
            QCOMPARE(CameraSettingHelper::keys().size(), CameraSettingHelper::values().size());
            for (const QString& v : CameraSettingHelper::values())
                QVERIFY(!v.contains(u'"'));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ShellTextFuzz)
#include "tst_ShellTextFuzz.moc"
