// Random and hostile served texts through the lesson logic's readers: setup configuration,
// board image list and lecture log. Each must end, keep the model consistent and never crash.

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "platform/time/ManualClock.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/SystemParams.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

namespace {

// Completion is overridden to count calls instead of running the base class's own step, so a test
// can check that reading a file list completes exactly once.
class QuietLogic : public LectureLogic
{
public:
    using LectureLogic::LectureLogic;
    int completions = 0;
    void completeLoadFiles() override { ++completions; }
};

// Many pieces are fragments of valid syntax: openings without closings, keys without values, a
// number too large for a signed 64-bit integer, bare line ends. Joined at random they resemble
// real served texts more closely than random characters would, and so reach further into the
// readers.
const QStringList kPieces{
    "[", "]", "[#ticks:", "12", ",", "#datalist:", "[#command: #msgstack, #data: ", "[#command: #a, #data: [#v: 1]]",
    ", [#command:", "#name:", "\"koushi\"", "#msg:", "\"[授業開始]\"", "%5B", "--null", "--", "\r", "\n", "\r\n",
    "#setwbno", " ", "\"", "<start>", "<end>", "s1,p,R,N,student01", "<files>", "</files>", "#fileName: \"a.png\"",
    "#name: \"n\"", "#WBLib: \"", "#appendConfig:", "#drawDelay: 9999999999999999999", "#responseWordList: [",
    "<validTime>", "</validTime>", "#from: \"2026/01/01\"", "#ticks : 7,", "x.swf", "*", "ｱ", "\t"};

QString randomText(QRandomGenerator& rng, int pieces)
{
    QString out;
    for (int i = 0; i < pieces; ++i)
        out += kPieces[int(rng.bounded(kPieces.size()))];
    return out;
}

} // namespace

class tst_LectureLogicFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomTexts()
    {
        platform::ManualClock clock;
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
        // The fixed seed gives the same texts on every run, so a failing round can be repeated.
        // Changing kPieces or the order of the rng calls changes the texts that follow.
        QRandomGenerator rng(20261227);
        ComuServerHelper comu;
        for (int round = 0; round < 1500; ++round) {
            LessonViewInfo info("L", round % 2 ? "#od" : "#live");
            info.setWbLib("http://127.0.0.1:1/"); // never reached: every file name is skipped or fails later
            QVariantMap names;
            QStringList order;
            QuietLogic logic(&info, &comu, &names, &order);
            // The upper bound is exclusive, so a text has 1 to 119 pieces.
            const QString text = randomText(rng, int(rng.bounded(1, 120)));
            logic.getServerTime(text);
            logic.readOndemandLog(text);
            QSet<QString> seen;
            // No tick may repeat and each must have a log entry. Together with the equal sizes
            // checked below, this proves that the order list and the log map hold exactly the same
            // ticks.
            for (const QString& tick : info.OndemandLogsOrder()) {
                QVERIFY(!seen.contains(tick));
                seen.insert(tick);
                QVERIFY(info.OndemandLogs().contains(tick));
            }
            QCOMPARE(info.OndemandLogs().size(), seen.size());
            QVERIFY(info.WritingSpeed() >= 0);
            QCOMPARE(order.size(), info.StudentList().size());
            QString swfOnly = text;
            swfOnly.replace("a.png", "a.swf");
            logic.cbReadFiles(swfOnly);
            // The logic is new in each round, so this total covers all three readers: a second
            // completion, or none, fails here.
            QCOMPARE(logic.completions, 1);
            QCOMPARE(info.ImageOrder().size(), info.ImageFileNames().size());
        }
        SystemParams::reset();
    }

    // Long repetitive texts end (a reader that backtracks or rescans would not finish
    // within the test's time-out) and leave a consistent model.
    void longHostileTexts_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("unclosed entries") << "[#ticks:1,#datalist:[#command: #a, #data: [#v: 1,\n";
        QTest::newRow("stack cuts") << "[#ticks:2,#datalist:[#command: #msgstack, #data: [#command: #a], [#command: #b]";
        QTest::newRow("keys without colon") << "#name #name #msg #msg #ticks ";
        QTest::newRow("roster tags") << "<start><start><end>";
        QTest::newRow("files tags") << "<files>\n</files>x\n";
    }
    void longHostileTexts()
    {
        QFETCH(QString, unit);
        platform::ManualClock clock;
        LessonViewInfo info("L", "#od");
        ComuServerHelper comu;
        QVariantMap names;
        QStringList order;
        QuietLogic logic(&info, &comu, &names, &order);
        // Repetition makes superlinear work visible: the 19 characters of the roster unit become a
        // text of 380,000 characters.
        const QString text = unit.repeated(20000);
        logic.readOndemandLog(text);
        logic.getServerTime(text);
        logic.cbReadFiles(text);
        QCOMPARE(info.OndemandLogs().size(), info.OndemandLogsOrder().size());
        QCOMPARE(info.ImageOrder().size(), info.ImageFileNames().size());
        // One call completes once, even when the text holds 20,000 file sections.
        QCOMPARE(logic.completions, 1);
    }
};

QTEST_GUILESS_MAIN(tst_LectureLogicFuzz)
#include "tst_LectureLogicFuzz.moc"
