// The media server crashes and comes back while the student types chat lines on the real
// lesson screen: every line reaches the lecturer, once and in order. The lecturer is a
// second client of the lesson's shared object on the same server, which reads its
// student's slot once per synchronisation, and which comes back after the student: what
// the student typed while the server was down must then still be in the slot.

#include "ui/screens/LiveLessonFixture.h"
#include "ui/screens/OutageLecturer.h"

#include "engine/CommandHelper.h"
#include "engine/ICommandChannel.h"
#include "engine/LessonViewInfo.h"
#include "engine/RtmpCommandTransport.h"
#include "screens/lesson/LessonViewController.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using outage::Lecturer;
using outage::typeText;

class tst_ChatOutage : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startService(); }
    void init() { setUpLesson(); }
    void cleanup() { tearDownLesson(); }

    // Ten crashes of the media server, with lines typed while it is down and while both
    // ends are on it: the lecturer reads every line once, in the order typed.
    void linesTypedAcrossCrashesAllReachTheLecturer()
    {
        LessonViewController* c = open();
        QVERIFY(c);
        Lecturer lecturer(c->lessonInfo()->FlashUrl(), kLesson, QStringLiteral("@Canvas_s001"));
        lecturer.connect();
        QTRY_VERIFY_WITH_TIMEOUT(lecturer.ready(), 10'000);
        const auto users = [this] { return m_server->sharedObject(kLesson).value("users").toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10'000);
        click(itemOf(c, "chatInput"));

        QStringList typed;
        // Lines 100 ms apart in the lesson's time, so that each goes in a batch of its own.
        const auto typeLines = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const QString line = QStringLiteral("line%1").arg(typed.size(), 3, 10, QChar(u'0'));
                typeText(m_fx.window->window(), line);
                QTest::keyClick(m_fx.window->window(), Qt::Key_Return);
                typed << line;
                deliver(100);
                deliver(100);
            }
        };
        typeLines(3);
        for (int crash = 0; crash < 10; ++crash) {
            QVERIFY(m_server->dropMediaServer(800));
            QTRY_COMPARE_WITH_TIMEOUT(users(), 0, 10'000);
            // The lecturer reads what reached it before its connection ended.
            QTRY_VERIFY_WITH_TIMEOUT(!lecturer.ready(), 10'000);
            lecturer.close();
            typeLines(5);
            // The student's channel tries again every second until the server is back.
            QElapsedTimer since;
            since.start();
            while (users() != 1 && since.elapsed() < 20'000)
                deliver(200);
            QVERIFY2(users() == 1, qPrintable(QStringLiteral("crash %1: the student is not back").arg(crash)));
            for (int i = 0; i < 5; ++i)
                deliver(0);
            lecturer.connect();
            QTRY_VERIFY_WITH_TIMEOUT(lecturer.ready(), 10'000);
            QTRY_COMPARE_WITH_TIMEOUT(users(), 2, 10'000);
            typeLines(3);
        }
        QElapsedTimer since;
        since.start();
        while (lecturer.lines().size() < typed.size() && since.elapsed() < 10'000)
            deliver(0);
        const QStringList read = lecturer.lines();
        QStringList missing;
        for (const QString& line : std::as_const(typed))
            if (!read.contains(line))
                missing << line;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lost: %3")
                                                   .arg(missing.size()).arg(typed.size()).arg(missing.join(u' '))));
        QCOMPARE(read, typed);
    }
};

QTEST_MAIN(tst_ChatOutage)
#include "tst_ChatOutage.moc"
