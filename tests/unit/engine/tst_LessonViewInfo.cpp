/*
 * Checks the lesson's data model on its own, mostly through tables of inputs and expected values.
 * Times are turned into ticks against a base that the constructor takes from the clock and that
 * most tests set to 0, so their results don't depend on when they run. Other tests set served
 * values and read back what the model derives from them: start times, stream addresses, board
 * colour, response words and drawing delay. The rest make several calls on one model, because
 * answer tallies, speed steps and logs depend on what came before.
 */
#include "engine/LessonViewInfo.h"

#include "platform/time/ManualClock.h"
#include "shell/core/Const.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// A model whose tick base is 0, as after the lecture log has been read.
LessonViewInfo model(const QString& playMode = QStringLiteral("#od"), const QString& osType = QStringLiteral("Android"))
{
    LessonViewInfo info(QStringLiteral("L100"), playMode, osType);
    info.setStartTicksTime(0);
    return info;
}

// Reads the level of each word entry. A missing "val" would read as 0, so the expected lists also
// fix the number of entries.
QList<int> levels(const QVariantList& values)
{
    QList<int> out;
    for (const QVariant& v : values)
        out << v.toMap().value(QStringLiteral("val")).toInt();
    return out;
}

QStringList texts(const QVariantList& values)
{
    QStringList out;
    for (const QVariant& v : values)
        out << v.toMap().value(QStringLiteral("text")).toString();
    return out;
}

} // namespace

// Qt Test runs a slot named with the suffix _data first and then calls the matching test once per
// row, so the names of each pair must stay in step.
class tst_LessonViewInfo : public QObject
{
    Q_OBJECT
private slots:
    void initialValues();
    void ticks_data();
    void ticks();
    void wholeSecondsGiveTicks();
    void tickBaseIsTheDeviceClockAtConstruction();
    void ondemandTicks_data();
    void ondemandTicks();
    void ondemandStartTime_data();
    void ondemandStartTime();
    void startTimeByStreamingType_data();
    void startTimeByStreamingType();
    void streamAddresses_data();
    void streamAddresses();
    void boardColour_data();
    void boardColour();
    void responseWords_data();
    void responseWords();
    void emptyResponseTextChangesNothing();
    void fourChoiceTallies();
    void drawDelay_data();
    void drawDelay();
    void writingSpeedSteps_data();
    void writingSpeedSteps();
    void ownOnDemandChats_data();
    void ownOnDemandChats();
    void lectureLogByTick();
};

void tst_LessonViewInfo::initialValues()
{
    const LessonViewInfo info(QStringLiteral("L1"), QStringLiteral("#live"));
    QCOMPARE(info.ClassID(), QStringLiteral("L1"));
    QCOMPARE(info.PlayMode(), QStringLiteral("#live"));
    QCOMPARE(info.LoginAccess(), Const::PATH_LOG_URL());
    QCOMPARE(info.WbbgColor(), QStringLiteral("#black"));
    QCOMPARE(info.StreamingType(), QStringLiteral("#RTMP"));
    QCOMPARE(info.WritingSpeed(), 3000);
    QCOMPARE(info.WritingSpeedDefault(), 3000);
    QCOMPARE(info.ActiveWbNo(), 1);
    // Here -1 stands for "not given". 0 can't serve for that, because a served start time of 0 is
    // valid.
    QCOMPARE(info.StartTimeHls(), -1);
    QCOMPARE(info.StartTimeRtmp(), -1);
    // The four choices are present with 0 from the start, so a reader finds each key before the
    // first answer arrives.
    QCOMPARE(info.SelectionList(), (QMap<QString, int>{{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}}));
    QCOMPARE(info.ChatMode(), 1);
    QCOMPARE(info.ChatModePrv(), 1);
    QVERIFY(info.IsShowChatList());
    QVERIFY(!info.hasOdChatLog());
    // The default list has 2 single words, 10 repeats of one word and 2 closing words, which makes
    // 14.
    QCOMPARE(info.ResponseYesMessage().size(), 14);
    QVERIFY(info.ImageShowStatus().isEmpty());
}

// The expected values fit a tick of 16.6667 ms, rounded down: 1000 / 16.6667 is 59.99988, hence 59
// and not 60. The shortfall grows by 0.00012 ticks per second, so it passes one whole tick between
// 8333 s and 8334 s and two between 16666 s and 16667 s. Dividing by an exact 60th of a second
// would break these rows.
void tst_LessonViewInfo::ticks_data()
{
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("ticks");
    QTest::newRow("zero") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("16 ms is still tick 0") << qint64(0) << qint64(16) << qint64(0);
    QTest::newRow("17 ms is tick 1") << qint64(0) << qint64(17) << qint64(1);
    QTest::newRow("1 s gives 59") << qint64(0) << qint64(1000) << qint64(59);
    QTest::newRow("60 s give 3599") << qint64(0) << qint64(60000) << qint64(3599);
    QTest::newRow("3600 s give 215999") << qint64(0) << qint64(3600000) << qint64(215999);
    QTest::newRow("8333 s: last of the 60s-1 run") << qint64(0) << qint64(8333000) << qint64(499979);
    QTest::newRow("8334 s: first of the 60s-2 run") << qint64(0) << qint64(8334000) << qint64(500038);
    QTest::newRow("10000 s give 599998") << qint64(0) << qint64(10000000) << qint64(599998);
    QTest::newRow("16667 s: shortfall of three") << qint64(0) << qint64(16667000) << qint64(1000017);
    QTest::newRow("epoch milliseconds need 64 bits") << qint64(0) << qint64(1800000000000) << qint64(107999784000);
    QTest::newRow("relative to the tick base") << qint64(1700000000000) << qint64(1700000001000) << qint64(59);
    // One millisecond before the base is -0.06 ticks. Rounding down gives -1, where plain integer
    // division would give 0.
    QTest::newRow("before the tick base floors down") << qint64(1000) << qint64(999) << qint64(-1);
    // Scaling the milliseconds up by 10,000 before dividing, the obvious way to keep four decimals
    // in integers, would overflow 64 bits here.
    QTest::newRow("largest input does not overflow")
        << qint64(0) << std::numeric_limits<qint64>::max() << qint64(553401215408855730);
}

void tst_LessonViewInfo::ticks()
{
    QFETCH(qint64, base);
    QFETCH(qint64, ms);
    QFETCH(qint64, ticks);
    LessonViewInfo info = model();
    info.setStartTicksTime(base);
    QCOMPARE(info.calcTicksCount(ms), ticks);
}

void tst_LessonViewInfo::wholeSecondsGiveTicks()
{
    const LessonViewInfo info = model();
    // Starts at 1 because 0 s gives tick 0, not -1. The second loop ends at 16666 because the next
    // second already falls short by three.
    for (qint64 s = 1; s <= 8333; ++s)
        QCOMPARE(info.calcTicksCount(s * 1000), 60 * s - 1);
    for (qint64 s = 8334; s <= 16666; ++s)
        QCOMPARE(info.calcTicksCount(s * 1000), 60 * s - 2);
}

void tst_LessonViewInfo::tickBaseIsTheDeviceClockAtConstruction()
{
    // The clock must exist before the model, whose constructor takes the tick base from it. Moving
    // it on by 60 s then gives 3599 ticks, the same as 60,000 ms from a base of 0.
    platform::ManualClock clock(1'800'000'000'000);
    const LessonViewInfo info(QStringLiteral("L1"), QStringLiteral("#live"));
    clock.advance(60'000);
    QCOMPARE(info.calcTicksCount(platform::Time::nowMs()), qint64(3599));
}

void tst_LessonViewInfo::ondemandTicks_data()
{
    QTest::addColumn<qint64>("startTime");
    QTest::addColumn<qint64>("lessonStartTick");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("tick");
    // The position's ticks, less the start time, plus the lesson-start tick: 10 s is 599 ticks,
    // and 599 - 600 + 9000 = 8999.
    QTest::newRow("video start meets the lesson-start tick")
        << qint64(600) << qint64(9000) << 10.0 << qint64(599 - 600 + 9000);
    // The position is cut to whole seconds before it is converted. 1.9 s counts as 1 s and gives
    // 59; converted uncut, it would give 113.
    QTest::newRow("fraction of a second is cut") << qint64(0) << qint64(0) << 1.9 << qint64(59);
    QTest::newRow("no start times") << qint64(0) << qint64(0) << 60.0 << qint64(3599);
    // The result may be negative; it is not raised to 0.
    QTest::newRow("position before the lesson start") << qint64(600) << qint64(0) << 0.0 << qint64(-600);
    // With the position read as 0, what remains is 0 - 10 + 100 = 90.
    QTest::newRow("not a number reads as position 0")
        << qint64(10) << qint64(100) << std::numeric_limits<double>::quiet_NaN() << qint64(90);
}

void tst_LessonViewInfo::ondemandTicks()
{
    QFETCH(qint64, startTime);
    QFETCH(qint64, lessonStartTick);
    QFETCH(double, seconds);
    QFETCH(qint64, tick);
    LessonViewInfo info = model();
    info.setStartTime(startTime);
    info.setOndemandStartTimeFromTicks(lessonStartTick);
    QCOMPARE(info.calcOndemandTicksCount(seconds), tick);
    // Checks the cut to whole seconds for every row, whatever the tick it expects.
    QCOMPARE(info.calcOndemandTicksCount(std::trunc(seconds)), info.calcOndemandTicksCount(seconds));
}

void tst_LessonViewInfo::ondemandStartTime_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("ms");
    // This direction uses exactly 60 ticks per second and drops the remainder: 1 tick is 16.67 ms
    // and gives 16. With 16.6667 ms per tick, the last row would come out 200,000 ms higher.
    QTest::newRow("6000 ticks") << qint64(6000) << qint64(100000);
    QTest::newRow("1 tick") << qint64(1) << qint64(16);
    QTest::newRow("none") << qint64(0) << qint64(0);
    QTest::newRow("beyond 32 bits") << qint64(6000000000) << qint64(100000000000);
}

void tst_LessonViewInfo::ondemandStartTime()
{
    QFETCH(qint64, ticks);
    QFETCH(qint64, ms);
    LessonViewInfo info = model();
    info.setOndemandStartTimeFromTicks(ticks);
    QCOMPARE(info.OndemandStartTime(), ms);
    // The tick has to be kept as given, since the milliseconds can't restore it: 1 tick becomes 16
    // ms, and 16 ms converts back to tick 0.
    QCOMPARE(info.OndemandStartTimeFromTicks(), ticks);
}

// The OS type selects which streaming type applies, and that type selects the HLS or the RTMP
// start time. If the selected time is -1, or the type is neither of the two exact texts, the
// general start time counts instead, which is 7 in this test.
void tst_LessonViewInfo::startTimeByStreamingType_data()
{
    QTest::addColumn<QString>("osType");
    QTest::addColumn<QString>("iosType");
    QTest::addColumn<QString>("androidType");
    QTest::addColumn<qint64>("hls");
    QTest::addColumn<qint64>("rtmp");
    QTest::addColumn<QString>("streamingType");
    QTest::addColumn<qint64>("startTime");
    const qint64 none = -1;
    QTest::newRow("Android ignores the iOS type") << "Android" << "#HLS" << "#RTMP" << qint64(120) << none << "#RTMP" << qint64(7);
    QTest::newRow("iOS reads its own type") << "iOS" << "#HLS" << "#RTMP" << qint64(120) << none << "#HLS" << qint64(120);
    QTest::newRow("HLS without its start time") << "Android" << "#RTMP" << "#HLS" << none << qint64(50) << "#HLS" << qint64(7);
    QTest::newRow("RTMP start time") << "Android" << "#RTMP" << "#RTMP" << qint64(120) << qint64(50) << "#RTMP" << qint64(50);
    QTest::newRow("RTMP with only an HLS start time") << "Android" << "#RTMP" << "#RTMP" << qint64(120) << none << "#RTMP" << qint64(7);
    QTest::newRow("type in other case is neither") << "Android" << "#RTMP" << "#hls" << qint64(120) << qint64(50) << "#hls" << qint64(7);
    QTest::newRow("type with a trailing blank is neither") << "Android" << "#RTMP" << "#HLS " << qint64(120) << qint64(50) << "#HLS " << qint64(7);
    // Only -1 means "not given", so a test for "greater than 0" would wrongly fall back to 7 here.
    QTest::newRow("start time 0 given counts") << "Android" << "#RTMP" << "#RTMP" << none << qint64(0) << "#RTMP" << qint64(0);
}

void tst_LessonViewInfo::startTimeByStreamingType()
{
    QFETCH(QString, osType);
    QFETCH(QString, iosType);
    QFETCH(QString, androidType);
    QFETCH(qint64, hls);
    QFETCH(qint64, rtmp);
    QFETCH(QString, streamingType);
    QFETCH(qint64, startTime);
    LessonViewInfo info(QStringLiteral("L1"), QStringLiteral("#od"), osType);
    info.setStreamingTypeiOs(iosType);
    info.setStreamingTypeAndroid(androidType);
    // 7 occurs in no row as an HLS or RTMP time, so a result of 7 can only be the fallback.
    info.setStartTime(7);
    info.setStartTimeHls(hls);
    info.setStartTimeRtmp(rtmp);
    QCOMPARE(info.StreamingType(), streamingType);
    QCOMPARE(info.StartTime(), startTime);
}

// Only "#od" selects the on-demand addresses; the other modes listed here use the live ones. The
// HLS address is the served base and file name joined without a separator, so the base brings its
// own slash, while the RTMP server and stream name stay apart.
void tst_LessonViewInfo::streamAddresses_data()
{
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<QStringList>("overrides"); // url, server, stream
    QTest::addColumn<QStringList>("expected");  // MovieUrl, MovieRtmpSlv, MovieRtmpLv
    const QStringList none{"", "", ""};
    QTest::newRow("live") << "#live" << none << QStringList{"http://h/live/a.m3u8", "rtmp://h/live", "lv"};
    QTest::newRow("on demand") << "#od" << none << QStringList{"http://h/od/b.m3u8", "rtmp://h/vod", "od"};
    QTest::newRow("lecturer side plays live addresses") << "#koushi" << none << QStringList{"http://h/live/a.m3u8", "rtmp://h/live", "lv"};
    QTest::newRow("downloaded plays live addresses") << "#DL" << none << QStringList{"http://h/live/a.m3u8", "rtmp://h/live", "lv"};
    QTest::newRow("overrides win") << "#od" << QStringList{"http://x/c.m3u8", "rtmp://x/app", "cl"}
                                   << QStringList{"http://x/c.m3u8", "rtmp://x/app", "cl"};
    // The three overrides are independent: replacing the server leaves the HLS address and the
    // stream name as served.
    QTest::newRow("each override on its own") << "#live" << QStringList{"", "rtmp://x/app", ""}
                                              << QStringList{"http://h/live/a.m3u8", "rtmp://x/app", "lv"};
}

void tst_LessonViewInfo::streamAddresses()
{
    QFETCH(QString, playMode);
    QFETCH(QStringList, overrides);
    QFETCH(QStringList, expected);
    LessonViewInfo info(QStringLiteral("L1"), playMode, QStringLiteral("Android"));
    info.setHlsSurl(QStringLiteral("http://h/live/"));
    info.setHlsurl(QStringLiteral("a.m3u8"));
    info.setHlsSODurl(QStringLiteral("http://h/od/"));
    info.setHlsODurl(QStringLiteral("b.m3u8"));
    info.setFmSSUrl(QStringLiteral("rtmp://h/live"));
    info.setFmUrl(QStringLiteral("lv"));
    info.setFmSSODUrl(QStringLiteral("rtmp://h/vod"));
    info.setFmODUrl(QStringLiteral("od"));
    info.setChgMovieUrl(overrides[0]);
    info.setChgMovieSlv(overrides[1]);
    info.setChgMovieLv(overrides[2]);
    // The live and on-demand settings are all filled with different values above, so a mix-up
    // between the two sets shows in this comparison.
    QCOMPARE((QStringList{info.MovieUrl(), info.MovieRtmpSlv(), info.MovieRtmpLv()}), expected);
}

// One pair of enclosing double quotes is removed and the rest must equal "#black" exactly. Other
// keys, including near misses, give the white code.
void tst_LessonViewInfo::boardColour_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("code");
    QTest::newRow("black") << "#black" << "#003300";
    QTest::newRow("black in double quotes") << "\"#black\"" << "#003300";
    QTest::newRow("white") << "#white" << "#ffffff";
    QTest::newRow("empty") << "" << "#ffffff";
    QTest::newRow("other case") << "#Black" << "#ffffff";
    QTest::newRow("trailing blank") << "#black " << "#ffffff";
    QTest::newRow("one quote only") << "\"#black" << "#ffffff";
    QTest::newRow("two pairs of quotes") << "\"\"#black\"\"" << "#ffffff";
}

void tst_LessonViewInfo::boardColour()
{
    QFETCH(QString, key);
    QFETCH(QString, code);
    LessonViewInfo info = model();
    info.setWbbgColor(key);
    QCOMPARE(info.WbbgColorCode(), code);
    // The static check and the colour code must agree on what counts as black, so each row tests
    // both.
    QCOMPARE(LessonViewInfo::isBlackBoard(key), code == QStringLiteral("#003300"));
}

void tst_LessonViewInfo::responseWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("yes");
    QTest::addColumn<QList<int>>("yesLevels");
    QTest::addColumn<QStringList>("no");
    QTest::addColumn<QList<int>>("noLevels");

    QStringList defaultYes{"うん", "うんうん"};
    QStringList defaultNo{"え?", "??"};
    QList<int> defaultLevels{0, 1};
    // Ten equal words in a row share level 2, because the level rises only when a word differs
    // from the one before it. Both default lists have the same pattern, so one list of levels
    // serves for both.
    for (int i = 0; i < 10; ++i) {
        defaultYes << "なるほど";
        defaultNo << "???";
        defaultLevels << 2;
    }
    // The closing pair takes level 3 and then 99, the fixed level of the no-send word.
    defaultYes << "感動的!!" << "[送信不可]";
    defaultNo << "!!" << "[送信不可]";
    defaultLevels << 3 << 99;
    QTest::newRow("default lists") << Const::RESPONSE_BTN_MSG << defaultYes << defaultLevels << defaultNo << defaultLevels;
    // Only the word directly before is compared, so the second "a" differs from "b" and rises to 2
    // instead of returning to 0.
    QTest::newRow("words repeating further apart rise")
        << R"(#good:["a","b","a"],#bad:["x"])" << QStringList{"a", "b", "a"} << QList<int>{0, 1, 2}
        << QStringList{"x"} << QList<int>{0};
    // Six different words would reach level 5; the last one stays at 4.
    QTest::newRow("levels stop at 4")
        << R"(#good:["a","b","c","d","e","f"],#bad:["x"])" << QStringList{"a", "b", "c", "d", "e", "f"}
        << QList<int>{0, 1, 2, 3, 4, 4} << QStringList{"x"} << QList<int>{0};
    // The no-send word shows 99 but still moves the hidden counter to 1, so "b" gets 2 and not 1.
    QTest::newRow("no-send word is 99 and still raises the level")
        << R"(#good:["a","[送信不可]","b"],#bad:["x"])" << QStringList{"a", "[送信不可]", "b"}
        << QList<int>{0, 99, 2} << QStringList{"x"} << QList<int>{0};
    QTest::newRow("good alone gives one empty no word")
        << R"(#good:["a","b"])" << QStringList{"a", "b"} << QList<int>{0, 1} << QStringList{""} << QList<int>{0};
    // The lists are found by their markers, not by their position in the text.
    QTest::newRow("bad first")
        << R"(#bad:["x","y"],#good:["a"])" << QStringList{"a"} << QList<int>{0} << QStringList{"x", "y"}
        << QList<int>{0, 1};
    QTest::newRow("blanks around parts and words")
        << R"(  #good : [ "a" , "b" ], #bad : ["x"]  )" << QStringList{"a", "b"} << QList<int>{0, 1}
        << QStringList{"x"} << QList<int>{0};
    QTest::newRow("marker matched in any case")
        << R"(#GOOD:["a"],#bad:["x"])" << QStringList{"a"} << QList<int>{0} << QStringList{"x"} << QList<int>{0};
    // A word without quotes loses its text but keeps its place, so "b" still gets level 1.
    QTest::newRow("word without quotes is empty")
        << R"(#good:[a,"b"],#bad:["x"])" << QStringList{"", "b"} << QList<int>{0, 1} << QStringList{"x"} << QList<int>{0};
    QTest::newRow("neither list") << "nothing" << QStringList{""} << QList<int>{0} << QStringList{""} << QList<int>{0};
}

void tst_LessonViewInfo::responseWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, yes);
    QFETCH(QList<int>, yesLevels);
    QFETCH(QStringList, no);
    QFETCH(QList<int>, noLevels);
    LessonViewInfo info = model();
    info.setResponseMessage(text);
    QCOMPARE(info.ResponseYesMessage(), yes);
    // The plain words and the entries with levels are separate results of one call and must hold
    // the same words in the same order.
    QCOMPARE(texts(info.ResponseYesValues()), yes);
    QCOMPARE(levels(info.ResponseYesValues()), yesLevels);
    QCOMPARE(info.ResponseNoMessage(), no);
    QCOMPARE(texts(info.ResponseNoValues()), no);
    QCOMPARE(levels(info.ResponseNoValues()), noLevels);
}

void tst_LessonViewInfo::emptyResponseTextChangesNothing()
{
    LessonViewInfo info = model();
    // The first call sets words that differ from the defaults, so the checks below would notice
    // both a cleared list and a return to the defaults.
    info.setResponseMessage(QStringLiteral(R"(#good:["a"],#bad:["b"])"));
    info.setResponseMessage(QString());
    QCOMPARE(info.ResponseYesMessage(), QStringList{"a"});
    QCOMPARE(info.ResponseNoMessage(), QStringList{"b"});
}

void tst_LessonViewInfo::fourChoiceTallies()
{
    // One answer together with the state expected after it: whether it was accepted, the number of
    // answers counted and the tally per choice.
    struct Step {
        const char* sender;
        const char* choice;
        bool counted;
        int sum;
        QList<int> counts; // choices 1 to 4
    };
    // The steps build on each other, so their order matters. When u1 changes from 1 to 3, the
    // tally moves from {1,0,1,0} to {0,0,2,0} and the sum stays 2, since it counts senders and not
    // calls. The refused answers of u3 leave nothing behind: the later "4" is counted as that
    // sender's first.
    const QList<Step> steps = {
        {"u1", "1", true, 1, {1, 0, 0, 0}},
        {"u2", "3", true, 2, {1, 0, 1, 0}},
        {"u1", "3", true, 2, {0, 0, 2, 0}}, // a later answer replaces the earlier one
        {"u3", "5", false, 2, {0, 0, 2, 0}},
        {"u3", "", false, 2, {0, 0, 2, 0}},
        {"u3", "4", true, 3, {0, 0, 2, 1}},
        {"u2", "3", true, 3, {0, 0, 2, 1}}, // the same answer again counts once
    };
    LessonViewInfo info = model();
    for (const Step& step : steps) {
        QCOMPARE(info.countSelectionAnswer(QString::fromUtf8(step.sender), QString::fromUtf8(step.choice)), step.counted);
        QCOMPARE(info.SelectionSum(), step.sum);
        const QMap<QString, int> list = info.SelectionList();
        QCOMPARE((QList<int>{list["1"], list["2"], list["3"], list["4"]}), step.counts);
    }
    QCOMPARE(info.SelectionRecord().value("u1"), QStringLiteral("3"));

    // The two resets are separate. This one clears the tallies and the sum but keeps who answered
    // what, so the record still holds its three senders until refreshSelectionRecord() is called.
    info.refreshSelectionCounts();
    QCOMPARE(info.SelectionSum(), 0);
    QCOMPARE(info.SelectionList(), (QMap<QString, int>{{"1", 0}, {"2", 0}, {"3", 0}, {"4", 0}}));
    QCOMPARE(info.SelectionRecord().size(), 3);
    info.refreshSelectionRecord();
    QVERIFY(info.SelectionRecord().isEmpty());
    // After both resets an old sender counts as new.
    info.countSelectionAnswer(QStringLiteral("u1"), QStringLiteral("2"));
    // The new answer is counted once and only for choice 2; nothing is carried over from the "3"
    // that u1 gave before.
    QCOMPARE(info.SelectionSum(), 1);
    QCOMPARE(info.SelectionList().value("2"), 1);
}

// The text gives seconds and the model keeps milliseconds. Text that yields no finite number
// leaves the default of 3000, while a negative number is a valid reading and is raised to 0.
void tst_LessonViewInfo::drawDelay_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("whole seconds") << "5" << 5000;
    QTest::newRow("fraction") << "2.5" << 2500;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("blanks around") << " 4 " << 4000;
    QTest::newRow("empty keeps the default") << "" << 3000;
    QTest::newRow("no number keeps the default") << "abc" << 3000;
    QTest::newRow("negative counts as 0") << "-2" << 0;
    // 99,999,999,999 s would be about 10^14 ms, far beyond an int, so the largest int is stored
    // instead of a wrapped value.
    QTest::newRow("too long for the count is cut") << "99999999999" << std::numeric_limits<int>::max();
    // QString's number parsing accepts "inf" as a valid double, so a successful conversion alone
    // is not enough; the value must also be finite.
    QTest::newRow("infinity keeps the default") << "inf" << 3000;
}

void tst_LessonViewInfo::drawDelay()
{
    QFETCH(QString, seconds);
    QFETCH(int, ms);
    LessonViewInfo info = model();
    info.setDrawDelay(seconds);
    QCOMPARE(info.WritingSpeed(), ms);
    // The default has to change along with the current speed, because it is the upper limit when
    // the writing is slowed down again.
    QCOMPARE(info.WritingSpeedDefault(), ms);
}

// A step is 300 ms. Faster subtracts it but stops at 1, so 300 goes to 1 and not to 0. Slower adds
// it but stops at the configured delay.
void tst_LessonViewInfo::writingSpeedSteps_data()
{
    QTest::addColumn<QString>("drawDelay");
    QTest::addColumn<QString>("steps"); // f = faster, s = slower
    QTest::addColumn<QList<int>>("speeds");
    QTest::newRow("faster down to 300, then 1, then stays")
        << "3" << "ffffffffffff" << QList<int>{2700, 2400, 2100, 1800, 1500, 1200, 900, 600, 300, 1, 1, 1};
    // Slower treats 1 as 0, which brings the speed back to 300 and 600 instead of 301 and 601.
    QTest::newRow("slower from 1 counts 1 as 0") << "3" << "ffffffffffss" << QList<int>{2700, 2400, 2100, 1800, 1500, 1200, 900, 600, 300, 1, 300, 600};
    QTest::newRow("slower stops at the configured delay") << "1" << "sfss" << QList<int>{1000, 700, 1000, 1000};
    // From 1100 the steps lead to 800, 500 and 200, and the next one would be negative and gives
    // 1. Going back up restarts from 0, so the speeds become 300 and 600 and not 200 and 500.
    QTest::newRow("configured delay off the step grid") << "1.1" << "fffffss" << QList<int>{800, 500, 200, 1, 1, 300, 600};
    // The lower stop of 1 applies even above a configured 0. Slower then computes 300 and is cut
    // to the limit of 0.
    QTest::newRow("configured 0: faster gives 1, slower back to 0") << "0" << "fsf" << QList<int>{1, 0, 1};
}

void tst_LessonViewInfo::writingSpeedSteps()
{
    QFETCH(QString, drawDelay);
    QFETCH(QString, steps);
    QFETCH(QList<int>, speeds);
    LessonViewInfo info = model();
    info.setDrawDelay(drawDelay);
    QList<int> seen;
    for (QChar step : steps) {
        if (step == u'f')
            info.writingSpeedFaster();
        else
            info.writingSpeedSlower();
        // The speed is noted after each step, so a wrong value in the middle is seen even if the
        // last one is right.
        seen << info.WritingSpeed();
    }
    QCOMPARE(seen, speeds);
}

// Having a log and filing chats in it are separate questions: "#koushi" answers yes to the first,
// yet its calls to AddOdLog leave nothing behind.
void tst_LessonViewInfo::ownOnDemandChats_data()
{
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<bool>("hasLog");
    QTest::addColumn<bool>("files");
    QTest::newRow("live: no log") << "#live" << false << false;
    QTest::newRow("on demand files") << "#od" << true << true;
    QTest::newRow("downloaded files") << "#DL" << true << true;
    QTest::newRow("lecturer side has a log but files nothing") << "#koushi" << true << false;
}

void tst_LessonViewInfo::ownOnDemandChats()
{
    QFETCH(QString, playMode);
    QFETCH(bool, hasLog);
    QFETCH(bool, files);
    LessonViewInfo info = model(playMode);
    QCOMPARE(info.hasOdChatLog(), hasLog);
    // The two records differ only in their command, which is enough to tell their order apart in
    // the lists below.
    const QVariantMap a{{"odChat", true}, {"#datalist", QVariantMap{{"#command", "#showstudentsrespons"}}}};
    const QVariantMap b{{"odChat", true}, {"#datalist", QVariantMap{{"#command", "#showprivstudentsrespons"}}}};
    info.AddOdLog({a}, 8999);
    info.AddOdLog({b, a}, 9100);
    // A second call for a tick already present adds to its list and does not replace it, so 8999
    // ends with a followed by b.
    info.AddOdLog({b}, 8999);
    // An empty list still files its tick, which then appears in the order with no records.
    info.AddOdLog({}, 9200);
    if (!files) {
        QVERIFY(info.OdChatLog().isEmpty());
        QVERIFY(info.OdChatLogOrder().isEmpty());
        return;
    }
    // 8999 is listed once although it was filed twice, at the place of its first call.
    QCOMPARE(info.OdChatLogOrder(), (QStringList{"8999", "9100", "9200"}));
    QCOMPARE(info.OdChatLog().value("8999").toList(), (QVariantList{a, b}));
    QCOMPARE(info.OdChatLog().value("9100").toList(), (QVariantList{b, a}));
    QVERIFY(info.OdChatLog().value("9200").toList().isEmpty());
}

void tst_LessonViewInfo::lectureLogByTick()
{
    LessonViewInfo info = model();
    info.addOndemandLog(QStringLiteral("120"), QStringLiteral("r1"));
    info.addOndemandLog(QStringLiteral("60"), QStringLiteral("r2"));
    info.addOndemandLog(QStringLiteral("120"), QStringLiteral("r3"));
    // Ticks stay in the order of their first arrival and are not sorted by number, which would put
    // 60 first. The repeated 120 adds its record to the existing entry and no second place in the
    // order.
    QCOMPARE(info.OndemandLogsOrder(), (QStringList{"120", "60"}));
    QCOMPARE(info.OndemandLogs().value("120").toList(), (QVariantList{"r1", "r3"}));
    QCOMPARE(info.OndemandLogs().value("60").toList(), QVariantList{"r2"});
}

// The model needs no window system, so a plain core application is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_LessonViewInfo)
#include "tst_LessonViewInfo.moc"
