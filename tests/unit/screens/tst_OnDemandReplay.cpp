// The replay of a recorded lesson's lecture log: the walk in step with the video position,
// the replay from the start with the clip command held back, and seeks that go on from
// kept board ink, compared pixel for pixel with a straight replay.

#include "screens/lesson/OnDemandReplay.h"

#include "unit/engine/StudentLessonFixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

using namespace studentfixture;

namespace {

QVariantMap record(qint64 tick, const QString& command, const QVariantMap& data)
{
    return {{"#ticks", QString::number(tick)},
            {"#datalist", QVariantMap{{"#command", command}, {"#data", data}}}};
}

QVariantMap chat(qint64 tick, const QString& msg)
{
    return record(tick, "#showstudentsrespons", {{"#name", "koushi"}, {"#msg", msg}});
}

QVariantMap stroke(qint64 tick, quint32& seed, const QString& color = "0x2040c0")
{
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    QVariantList points;
    qreal x = 20 + next(160);
    qreal y = 20 + next(110);
    for (int k = 0; k < 12; ++k) {
        x = qBound<qreal>(0, x + next(31) - 15, 200);
        y = qBound<qreal>(0, y + next(31) - 15, 150);
        points.append(QVariantMap{{"x", x}, {"y", y}});
    }
    return record(tick, "#canvas_displayStroke",
                  {{"#strokelist", points}, {"#options", QVariantMap{{"#color", color}, {"#ink", 8}}},
                   {"#member", "(member 12 of castLib 2)"}});
}

QVariantMap setBoard(qint64 tick, int board)
{
    return record(tick, "#execcommand", {{"#msg", "#setwbno"}, {"#Option", board}});
}

void addAll(LessonViewInfo& info, const QList<QVariantMap>& records)
{
    for (const QVariantMap& r : records)
        info.addOndemandLog(r.value("#ticks").toString(), r);
}

// Twelve minutes: strokes on three boards (some white, which erases on a white board, and
// a few eraser-width ones), board switches, erases and chat lines, with the first stroke
// of minute 7 logged at a tick below its predecessor's.
QList<QVariantMap> busyLog()
{
    QList<QVariantMap> log;
    quint32 seed = 7;
    log << chat(1, "start");
    for (int minute = 0; minute < 12; ++minute) {
        const qint64 base = 1 + qint64(minute) * 3600;
        log << setBoard(base + 10, 1 + minute % 3);
        for (int s = 0; s < 45; ++s) {
            const qint64 t = base + 20 + s * 70;
            log << stroke(minute == 7 && s == 1 ? t - 200 : t, seed, s % 9 == 8 ? "0xffffff" : "0x2040c0");
        }
        log << chat(base + 3300, QStringLiteral("minute %1").arg(minute));
        if (minute == 5 || minute == 9)
            log << record(base + 3400, "#canvas_erase", {});
    }
    return log;
}

// A lesson on a white board whose replay runs like a seek: strokes at once.
struct Replayed {
    Replayed()
        : lesson("#od")
    {
        lesson.screen.model.setWbbgColor("#white");
        lesson.screen.seeking = true;
        lesson.screen.model.setStartTicksTime(0);
        lesson.screen.model.setOndemandStartTimeFromTicks(1);
    }
    void load(const QList<QVariantMap>& log)
    {
        addAll(lesson.screen.model, log);
        replay.load(lesson.screen.model);
    }
    // What a replay from the start clears: board 1 active, the lecturer's layers and the
    // merge pictures empty.
    void clearAll()
    {
        lesson.screen.setActiveWb(1);
        for (int n = 1; n <= 8; ++n) {
            const QString b = QString::number(n);
            lesson.helper->clearDrawElement("activeDraw" + b);
            lesson.helper->clearDrawElement("readyDraw" + b);
            for (const char* picture : {"imgDrawArea", "readyImg", "imgReadyDrawArea", "readyKeepDraw"})
                if (DrawLayer* layer = lesson.screen.layer(QString::fromLatin1(picture) + b))
                    layer->clear();
        }
        lesson.helper->clearAllDrawCtrl();
        lesson.screen.calls.clear();
    }
    // keepInk false: a straight replay, which neither keeps nor reuses ink.
    void seek(qint64 now, bool deferClip = true, bool keepInk = true)
    {
        replay.replayFromStart(now, lesson.helper.get(), {deferClip, keepInk}, [this] { clearAll(); });
        QCoreApplication::processEvents();
        lesson.helper->boardInk(); // waits for the drawing
    }
    // A layer's pixels; one never drawn on counts as a blank picture.
    QImage board(const QString& layer) const
    {
        const DrawLayer* l = lesson.screen.layer(layer);
        const QImage image = l->image();
        return image.isNull() ? l->blankImage() : image;
    }

    Lesson lesson;
    OnDemandReplay replay;
};

} // namespace

class tst_OnDemandReplay : public QObject
{
    Q_OBJECT

private slots:
    void walkRunsEntriesOfOneSecondTogether_data()
    {
        QTest::addColumn<QList<QVariantMap>>("log");
        QTest::addColumn<QList<double>>("seconds");
        QTest::addColumn<QStringList>("runs"); // per step, the lines run, "|"-joined

        // The lesson starts at tick 1 and the video at 0: second s is tick floor(s x 59.9998) + 1.
        QTest::newRow("1 s of video reaches tick 60, not 61")
            << QList<QVariantMap>{chat(1, "a"), chat(60, "b"), chat(61, "c")}
            << QList<double>{0, 0.9, 1, 1.99, 2}
            << QStringList{"a", "", "b", "", "c"};
        QTest::newRow("entries of the same second run in one frame")
            << QList<QVariantMap>{chat(70, "a"), chat(90, "b"), chat(119, "c"), chat(121, "d")}
            << QList<double>{1, 2, 3}
            << QStringList{"", "a|b|c", "d"};
        QTest::newRow("a tick below its predecessor's runs right after it")
            << QList<QVariantMap>{chat(120, "a"), chat(300, "b"), chat(100, "c"), chat(180, "d")}
            << QList<double>{2, 4, 5}
            << QStringList{"a", "", "b|c|d"};
        QTest::newRow("a tick that is no number never stops the walk")
            << QList<QVariantMap>{chat(120, "a"),
                                  record(0, "#showstudentsrespons", {{"#name", "koushi"}, {"#msg", "x"}}),
                                  chat(125, "b")}
            << QList<double>{1, 3}
            << QStringList{"", "a|x|b"};
    }
    void walkRunsEntriesOfOneSecondTogether()
    {
        QFETCH(QList<QVariantMap>, log);
        QFETCH(QList<double>, seconds);
        QFETCH(QStringList, runs);
        Lesson lesson("#od");
        lesson.screen.model.setStartTicksTime(0);
        lesson.screen.model.setOndemandStartTimeFromTicks(1);
        for (QVariantMap r : log) {
            // The odd row's middle entry carries a tick text that is no number.
            const QString tick = r.value("#ticks") == "0" ? QStringLiteral("x") : r.value("#ticks").toString();
            lesson.screen.model.addOndemandLog(tick, r);
        }
        OnDemandReplay replay;
        replay.load(lesson.screen.model);
        for (int i = 0; i < seconds.size(); ++i) {
            lesson.screen.calls.clear();
            replay.walk(lesson.screen.model.calcOndemandTicksCount(seconds[i]), lesson.helper.get());
            QStringList ran;
            for (const QString& c : std::as_const(lesson.screen.calls))
                ran << c.section(',', 1, 1);
            QCOMPARE(ran.join('|'), runs[i]);
        }
        QCOMPARE(replay.befDrawCnt(), replay.size());
    }

    void onlyTheLastClipCommandActsAfterASeek_data()
    {
        QTest::addColumn<bool>("deferClip");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("held back: the last before the position, after the walk")
            << true << qint64(400) << QStringList{"addChatMsg(koushi,a,other,-)", "addChatMsg(koushi,b,other,-)",
                                                  "stopOndemand"};
        QTest::newRow("held back: a play that is the last")
            << true << qint64(250) << QStringList{"addChatMsg(koushi,a,other,-)", "playOndemand(rtmp://v/vod,clip)"};
        QTest::newRow("in place: each where it stands")
            << false << qint64(400)
            << QStringList{"playOndemand(rtmp://v/vod,clip)", "addChatMsg(koushi,a,other,-)", "stopOndemand",
                           "playOndemand(rtmp://v/vod,clip)", "addChatMsg(koushi,b,other,-)", "stopOndemand"};
    }
    void onlyTheLastClipCommandActsAfterASeek()
    {
        QFETCH(bool, deferClip);
        QFETCH(qint64, now);
        QFETCH(QStringList, calls);
        Replayed r;
        const QVariantMap play = record(0, "#playondemand", {{"#serverName", "rtmp://v/vod"}, {"#streamName", "clip"}});
        auto at = [](QVariantMap rec, qint64 tick) {
            rec["#ticks"] = QString::number(tick);
            return rec;
        };
        r.load({at(play, 100), chat(150, "a"), record(200, "#stopondemand", {}), at(play, 250),
                chat(300, "b"), record(350, "#stopondemand", {}), chat(500, "c")});
        r.seek(now, deferClip);
        QCOMPARE(r.lesson.screen.calls.filter(QRegularExpression("^(addChatMsg|playOndemand|stopOndemand)")),
                 calls);
    }

    // Seeks back and forth over a replay that keeps ink as it goes; after each, every board
    // layer equals that of a fresh straight replay to the same position.
    void seeksEqualAStraightReplay_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QList<qint64>>("positions");
        QTest::addColumn<int>("moments"); // at most this many kept at the end
        const QList<qint64> positions{9 * 3600, 2 * 3600 + 500, 11 * 3600 + 3000, 7 * 3600 + 150,
                                      7 * 3600 + 150, 5 * 3600 + 3450, 60, 13 * 3600};
        // A moment of this log keeps about 100 KB of packed ink.
        QTest::newRow("room for every kept moment") << OnDemandReplay::DEFAULT_INK_BUDGET << positions << 11;
        QTest::newRow("a budget that thins them out") << qint64(400 * 1024) << positions << 5;
    }
    void seeksEqualAStraightReplay()
    {
        QFETCH(qint64, budget);
        QFETCH(QList<qint64>, positions);
        QFETCH(int, moments);
        Replayed seeking;
        seeking.replay.setInkBudget(budget);
        seeking.load(busyLog());
        for (qint64 now : positions) {
            seeking.seek(now);
            Replayed straight;
            straight.load(busyLog());
            straight.seek(now, true, false);
            QCOMPARE(seeking.lesson.screen.model.ActiveWbNo(), straight.lesson.screen.model.ActiveWbNo());
            QCOMPARE(seeking.lesson.screen.calls, straight.lesson.screen.calls);
            for (int n = 1; n <= 3; ++n) {
                for (const char* layer : {"activeDraw", "readyDraw"}) {
                    const QString name = QString::fromLatin1(layer) + QString::number(n);
                    const QImage got = seeking.board(name);
                    const QImage want = straight.board(name);
                    QVERIFY2(got == want, qPrintable(QStringLiteral("%1 at tick %2").arg(name).arg(now)));
                }
            }
        }
        QVERIFY(seeking.replay.keptMoments() > 0);
        QVERIFY(seeking.replay.keptMoments() <= moments);
        QVERIFY(seeking.replay.keptInkBytes() <= budget);
        // Something was written: the comparison is not one of empty boards.
        QVERIFY(hasInk(seeking.lesson.screen.layer("activeDraw3")) || hasInk(seeking.lesson.screen.layer("activeDraw1")));
    }
};

QTEST_MAIN(tst_OnDemandReplay)
#include "tst_OnDemandReplay.moc"
