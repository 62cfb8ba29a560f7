/*
 * Checks how a slash-separated start URL becomes a start request: it is split into parts, an
 * enciphered fifth part is read as a JSON array, and the result is offered through a holder and a
 * transition while it is enabled. The helper enciphers readable JSON, so each row runs through the
 * real deciphering. Constructing the object is the whole parse, and refused input shows as an
 * exception from the constructor. The key is process-wide and must be loaded before the first
 * enciphered URL; the holder is shared too, so its test empties it again.
 */
#include "shell/core/Const.h"
#include "shell/text/MessageResource.h"
#include "shell/core/SystemError.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/start/UrlStartTransition.h"

#include <QTest>

namespace {

const QString kTestKey = QStringLiteral("testkey0123456789abcdefghijklmnopqrstuv");

// The service side's encipher, for tests: each character plus the key character before
// its position, as one byte, Base64 with "/" carried as "-".
QString encipher(const QString& json, const QString& key = kTestKey)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < json.size(); ++i) {
        // Adding the key size before the remainder keeps the index from going negative at the
        // first character. With 39 key characters, i = 0 gives 38, i = 1 gives 0 and i = 39 gives
        // 38 again. An empty key would divide by zero.
        const int v = json.at(i).unicode() + key.at((i - 1 + key.size()) % key.size()).unicode();
        // The sum has to fit one byte, or the cast below would drop its high bits and the text
        // could not be recovered. ASCII fits: "}" (125) plus "v" (118) is 243.
        Q_ASSERT(v < 256);
        bytes.append(char(v));
    }
    // A "/" left in the Base64 would be taken as a separator of URL parts. Standard Base64 has no
    // "-", so the swap can be undone without ambiguity.
    return QString::fromLatin1(bytes.toBase64()).replace(QLatin1Char('/'), QLatin1Char('-'));
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot it is named after.
class tst_UrlStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(kTestKey.size(), 39);
        // Runs once before the other slots, so the configured key matches the one the rows are
        // enciphered with. The check below catches a key that was not taken over, which would
        // otherwise surface as puzzling parse failures.
        Const::loadSettings({QStringLiteral("--start-url-key=") + kTestKey});
        QCOMPARE(Const::DECRYPTKEY(), kTestKey);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("parts"); // serviceId, type, opt, discernmentId, playView
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("freeSpace");
        QTest::addColumn<bool>("movieView");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("uniqueKey");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("studentID");

        // Six elements: capacity, unique key, nickname, two times with the end second, and the
        // option. This one yields capacity 5, key "<<uk1>>" and student ID "nick<<uk1>>", and its
        // L9 replaces the L1 that stands in the plain URL.
        const QString fs = encipher(QStringLiteral("[5,\"uk1\",\"nick\",1700000000000,1700003600000,\"L9\"]"));
        QTest::newRow("menu, four parts") << "S/menu/M/D" << QStringList{"S", "menu", "M", "D", ""} << true
                                          << false << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("three parts set nothing") << "S/menu/M" << QStringList{"", "", "", "", ""} << false << false
                                                 << false << -1 << "<<>>" << "" << "<<>>";
        // The parts are stored even for a type that is not accepted; only enabled() turns false.
        QTest::newRow("type case matters") << "S/Menu/M/D" << QStringList{"S", "Menu", "M", "D", ""} << false
                                           << false << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("lecturer type not taken") << "S/koushi/M/D" << QStringList{"S", "koushi", "M", "D", ""}
                                                 << false << false << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("movie type waits") << "S/movie/M/D" << QStringList{"S", "movie", "M", "D", ""} << true
                                          << false << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("od and live wait") << "S/live/C/D" << QStringList{"S", "live", "C", "D", ""} << true << false
                                          << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("free space and movie view")
            << "S/od/L1/D/" + fs + "/movie" << QStringList{"S", "od", "L9", "D", "movie"} << true << true << true << 5
            << "<<uk1>>" << "nick" << "nick<<uk1>>";
        QTest::newRow("parts after the sixth ignored")
            << "S/od/L1/D/" + fs + "/movie/x y/../z" << QStringList{"S", "od", "L9", "D", "movie"} << true << true
            << true << 5 << "<<uk1>>" << "nick" << "nick<<uk1>>";
        QTest::newRow("other play view") << "S/od/L1/D/" + fs + "/list" << QStringList{"S", "od", "L9", "D", "list"}
                                         << true << true << false << 5 << "<<uk1>>" << "nick" << "nick<<uk1>>";
        // Valid JSON of the wrong shape is ignored rather than refused: C stays the option and the
        // capacity stays -1. Text that is not JSON throws instead, as the launch error rows show.
        QTest::newRow("five elements set nothing")
            << "S/live/C/D/" + encipher(QStringLiteral("[1,\"k\",\"n\",2,3]")) << QStringList{"S", "live", "C", "D", ""}
            << true << false << false << -1 << "<<>>" << "" << "<<>>";
        QTest::newRow("object sets nothing")
            << "S/live/C/D/" + encipher(QStringLiteral("{\"a\":1}")) << QStringList{"S", "live", "C", "D", ""} << true
            << false << false << -1 << "<<>>" << "" << "<<>>";
        // The values are taken over even when free space is refused: the capacity becomes 3 and C2
        // replaces C. The empty nickname affects only isFreeSpace() and the student ID built from
        // it.
        QTest::newRow("empty nickname is no free space")
            << "S/live/C/D/" + encipher(QStringLiteral("[3,\"u\",\"\",1,2,\"C2\"]"))
            << QStringList{"S", "live", "C2", "D", ""} << true << false << false << 3 << "<<u>>" << "" << "<<u>>";
        QTest::newRow("capacity -1 is no free space")
            << "S/live/C/D/" + encipher(QStringLiteral("[-1,\"u\",\"n\",1,2,\"C\"]"))
            << QStringList{"S", "live", "C", "D", ""} << true << false << false << -1 << "<<u>>" << "n" << "n<<u>>";
        QTest::newRow("missing end is no free space")
            << "S/live/C/D/" + encipher(QStringLiteral("[2,\"u\",\"n\",1,-1,\"C\"]"))
            << QStringList{"S", "live", "C", "D", ""} << true << false << false << 2 << "<<u>>" << "n" << "n<<u>>";
        QTest::newRow("capacity fraction dropped, texts from numbers")
            << "S/live/C/D/" + encipher(QStringLiteral("[7.9,12,345,1,2,\"C\"]"))
            << QStringList{"S", "live", "C", "D", ""} << true << true << false << 7 << "<<12>>" << "345" << "345<<12>>";
        // Cutting toward zero gives -2, where rounding down would give -3. A negative capacity
        // does not by itself refuse free space; -1 does, being the value that also means none was
        // given.
        QTest::newRow("negative capacity toward zero")
            << "S/live/C/D/" + encipher(QStringLiteral("[-2.5,\"u\",\"n\",1,2,\"C\"]"))
            << QStringList{"S", "live", "C", "D", ""} << true << true << false << -2 << "<<u>>" << "n" << "n<<u>>";
        // Escapes keep the enciphered text in ASCII, because U+65E5 plus a key character would not
        // fit one byte. The JSON reader turns them back into the two characters.
        QTest::newRow("Japanese nickname by escapes")
            << "S/live/C/D/" + encipher(QStringLiteral("[9,\"u\",\"\\u65e5\\u672c\",1,2,\"C\"]"))
            << QStringList{"S", "live", "C", "D", ""} << true << true << false << 9 << "<<u>>" << "日本"
            << "日本<<u>>";
    }
    void parsing()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, parts);
        QFETCH(bool, waiting);
        QFETCH(bool, freeSpace);
        QFETCH(bool, movieView);
        QFETCH(int, capacity);
        QFETCH(QString, uniqueKey);
        QFETCH(QString, nickname);
        QFETCH(QString, studentID);

        const UrlStartInfoStudent info(url);
        QCOMPARE(QStringList({info.serviceId(), info.type(), info.opt(), info.discernmentId(), info.playView()}),
                 parts);
        QCOMPARE(info.enabled(), waiting);
        QCOMPARE(info.isFreeSpace(), freeSpace);
        QCOMPARE(info.isMovieView(), movieView);
        QCOMPARE(info.lessonCapacity(), capacity);
        QCOMPARE(info.studentNickname(), nickname);
        QCOMPARE(info.studentUniqueKey(), uniqueKey);
        QCOMPARE(info.studentID(), studentID);
    }

    void launchErrors_data()
    {
        QTest::addColumn<QString>("url");
        // The trailing slash makes a fifth part that is present but empty, and that is refused.
        // Without the slash the same URL is accepted.
        QTest::newRow("slash after four parts") << "S/menu/M/D/";
        QTest::newRow("play view without free space") << "S/menu/M/D//movie";
        QTest::newRow("not JSON") << "S/menu/M/D/" + encipher(QStringLiteral("[1,2"));
        QTest::newRow("two JSON values") << "S/menu/M/D/" + encipher(QStringLiteral("1,2"));
        QTest::newRow("not Base64 of anything") << "S/menu/M/D/@@@@";
        // Parts that would leave their place in a path or a request.
        QTest::newRow("dot-dot service") << "../menu/M/D";
        QTest::newRow("dot option") << "S/menu/./D";
        QTest::newRow("blank in service") << "S 1/menu/M/D";
        QTest::newRow("query in option") << "S/menu/M?x=1/D";
        QTest::newRow("ampersand in discernment id") << "S/menu/M/D&loginId=x";
        QTest::newRow("backslash in type") << "S/me\\nu/M/D";
        QTest::newRow("non-ASCII service") << "サ/menu/M/D";
        QTest::newRow("bad play view") << "S/od/L/D/" + encipher(QStringLiteral("[1,\"u\",\"n\",1,2,\"L\"]")) + "/mo%vie";
        // The option inside the enciphered array replaces the one in the URL, so it has to pass
        // the same character check. The plain L would pass; the deciphered value does not.
        QTest::newRow("option from free space climbs out")
            << "S/od/L/D/" + encipher(QStringLiteral("[1,\"u\",\"n\",1,2,\"../x\"]"));
        QTest::newRow("option from free space with slash")
            << "S/od/L/D/" + encipher(QStringLiteral("[1,\"u\",\"n\",1,2,\"a/b\"]"));
    }
    void launchErrors()
    {
        QFETCH(QString, url);
        try {
            UrlStartInfoStudent info(url);
            // Reached only when the constructor did not throw. Other exception types are not
            // caught here and fail the test as well.
            QFAIL("the start URL was taken");
        } catch (const SystemError& e) {
            QCOMPARE(e.message(), QStringLiteral("アプリ起動に失敗しました。\n webサイトから再度アプリ起動をして下さい。"));
            QCOMPARE(e.message(), MessageResource::ERROR_ANALYSIS_JSONDATA());
        }
    }

    void safeCharactersAreTaken()
    {
        const UrlStartInfoStudent info(QStringLiteral("svc_01-a.b/menu/MENU.x-1_2/Ab9-_."));
        QVERIFY(info.enabled());
        QCOMPARE(info.opt(), QStringLiteral("MENU.x-1_2"));
    }

    void onlyTextIsReadAndTheBaseAcceptsNothing()
    {
        const UrlStartInfo none(QVariant(42));
        QCOMPARE(none.serviceId(), QString());
        QVERIFY(!none.enabled());
        // The base class splits the text in the same way but has no target types, so no type can
        // enable it.
        const UrlStartInfo base(QVariant(QStringLiteral("S/menu/M/D")));
        QCOMPARE(base.serviceId(), QStringLiteral("S"));
        QVERIFY(!base.enabled());
        QVERIFY(base.targetTypes().isEmpty());
        QCOMPARE(UrlStartInfoStudent().targetTypes(), QStringList({"menu", "od", "live", "movie"}));
    }

    void keyPositions()
    {
        // Every deciphered character is the byte less the key character before its
        // position: position 0 uses the last key character, 39 the last again.
        QString key;
        // The letters run a to z and then a to m, so index 38 would hold the same "m" as index 12.
        // The "0" set afterwards occurs once and proves that the last key character was used.
        for (int i = 0; i < 39; ++i)
            key.append(QChar(u'a' + (i % 26)));
        key[38] = u'0';
        QByteArray bytes;
        // 41 bytes are two more than the key length, enough to see the key start over. 0xF0 is
        // above every key character, so nothing wraps: position 0 gives 240 - 48 = 192, position 1
        // gives 240 - 97 = 143.
        for (int i = 0; i < 41; ++i)
            bytes.append(char(0xF0));
        const QString out = UrlStartInfo().decrypt(QString::fromLatin1(bytes.toBase64()), key);
        QCOMPARE(out.size(), 41);
        QCOMPARE(out.at(0).unicode(), char16_t(0xF0 - key.at(38).unicode()));
        QCOMPARE(out.at(1).unicode(), char16_t(0xF0 - key.at(0).unicode()));
        QCOMPARE(out.at(2).unicode(), char16_t(0xF0 - key.at(1).unicode()));
        QCOMPARE(out.at(39).unicode(), char16_t(0xF0 - key.at(38).unicode()));
        QCOMPARE(out.at(40).unicode(), char16_t(0xF0 - key.at(0).unicode()));
        // Below zero wraps as a 16-bit unit.
        const QString low = UrlStartInfo().decrypt(QStringLiteral("AA=="), key);
        // The single zero byte less "0" (48) gives 65536 - 48 = 65488, with no cut to 8 bits.
        QCOMPARE(low.at(0).unicode(), char16_t(0x10000 - key.at(38).unicode()));
    }

    void travelledFreeSpacePartReadsTheSame()
    {
        // A free-space part whose Base64 holds both "+" and "/" (sent as "-") under the test key.
        const QString json = QStringLiteral("[4,\"{vvv\",\"n\",1,2,\"C\"]");
        const QString sent = encipher(json);
        // Pinning the exact text guarantees that a "+" is present. If a change to the JSON or key
        // lost it, the replacement below would do nothing and the test would prove nothing.
        QCOMPARE(sent, QStringLiteral("0aiRle-h2+9SXVShVmFnY2plg6WFwQ=="));
        QVERIFY(sent.contains(QLatin1Char('-')) && !sent.contains(QLatin1Char('/')));
        QString travelled = sent;
        // Form decoding turns "+" into a blank, so the part may arrive in this shape.
        travelled.replace(QLatin1Char('+'), QLatin1Char(' '));
        const UrlStartInfoStudent a(QStringLiteral("S/live/C/D/") + sent);
        const UrlStartInfoStudent b(QStringLiteral("S/live/C/D/") + travelled);
        QVERIFY(a.isFreeSpace());
        QCOMPARE(b.studentUniqueKey(), a.studentUniqueKey());
        QCOMPARE(UrlStartInfo().decrypt(travelled, kTestKey), json);
    }

    void base64Groups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("full group") << "TWFu" << "Man";
        QTest::newRow("one pad") << "TWE=" << "Ma";
        QTest::newRow("two pads") << "TQ==" << "M";
        // T and Q supply 12 bits, the absent characters count as zero bits, and without "=" all
        // three bytes are kept: 0x4D, 0, 0. The zeros are appended singly because a C string would
        // end at the first one.
        QTest::newRow("missing characters count as A") << "TQ" << QStringLiteral("M") + QChar(0) + QChar(0);
        QTest::newRow("high byte is one character") << "/w==" << QString(QChar(0xFF));
        QTest::newRow("two groups") << "TWFuTWE=" << "ManMa";
        QTest::newRow("empty") << "" << "";
    }
    void base64Groups()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(UrlStartInfo::decode(text), decoded);
    }

    void holderWaitsOnlyWhileEnabled()
    {
        // The held pointer is shared by the whole process, so it is emptied here and again at the
        // end.
        UrlStartHolder::setUrlStartInfo(nullptr);
        QVERIFY(!UrlStartHolder::hasUrlStartInfo());
        auto info = std::make_shared<UrlStartInfoStudent>(QStringLiteral("S/menu/M/D"));
        UrlStartHolder::setUrlStartInfo(info);
        QVERIFY(UrlStartHolder::hasUrlStartInfo());
        // The object changes after it was handed over, so the holder has to ask it on each call
        // rather than remember an answer. The pointer itself stays held, as the comparison below
        // shows.
        info->setEnabled(false);
        QVERIFY(!UrlStartHolder::hasUrlStartInfo());
        QCOMPARE(UrlStartHolder::urlStartInfo(), info);
        UrlStartHolder::setUrlStartInfo(nullptr);
    }

    void transitionOnlyWhileWaiting()
    {
        QVERIFY(!UrlStartTransition::urlStartTransition(nullptr));
        auto off = std::make_shared<UrlStartInfoStudent>(QStringLiteral("S/koushi/M/D"));
        QVERIFY(!UrlStartTransition::urlStartTransition(off));
        auto on = std::make_shared<UrlStartInfoStudent>(QStringLiteral("S/menu/M/D"));
        const UrlStartTransition* first = UrlStartTransition::urlStartTransition(on);
        QVERIFY(first);
        QCOMPARE(first->durationMs, 0);
        QCOMPARE(first->kind, QStringLiteral("slide"));
        // Compares addresses, so a new object for each call would fail.
        QCOMPARE(UrlStartTransition::urlStartTransition(on), first);
        on->setEnabled(false);
        QVERIFY(!UrlStartTransition::urlStartTransition(on));
    }
};

// Supplies a main function without a GUI. The .moc include after it is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(tst_UrlStart)
#include "tst_UrlStart.moc"
