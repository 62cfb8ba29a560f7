// The playback core of the lesson and movie screens on an RTMP player with a fake
// connection and the manual clock: the seek and buffer pairs, the metadata with its start
// seek, the seek bar and elapsed time, the pause button and the movie screen's end.

#include "screens/lesson/OnDemandPlayback.h"

#include "FakePlayerConnection.h"

#include "screens/StreamVideoHelper.h"

#include "engine/LessonViewInfo.h"
#include "platform/time/ManualClock.h"

#include <QTest>

#include <memory>

namespace {

class Host : public OnDemandPlayback::Host
{
public:
    explicit Host(const QString& playMode) : info("L1", playMode, "Android") {}
    // The interface hands out a changeable info from a const method, hence the cast; info itself
    // is not const.
    LessonViewInfo* playbackInfo() const override { return const_cast<LessonViewInfo*>(&info); }
    BaseStreamHelper* playbackPlayer() const override { return player.get(); }
    void showPlaybackWait() override { events << "wait"; }
    void hidePlaybackWait() override { events << "unwait"; }
    void setPauseImage(const QString& source) override { events << "image " + source; }
    void setSeekRange(double minimum, double maximum) override
    {
        events << QStringLiteral("range %1-%2").arg(minimum).arg(maximum);
    }
    void setSeekValue(double value) override { seekValue = value; }
    void setElapsedText(const QString& text) override { elapsed = text; }
    void relayout() override { events << "relayout"; }
    void replayFromStart(bool deferClip) override
    {
        // The position is read at the moment of the replay, which shows whether the playback
        // waited for the latest seek.
        events << QStringLiteral("replay%1 at %2").arg(deferClip ? " deferred" : "").arg(stream()->position);
    }
    void requestLessonEnd() override { events << "finish"; }

    FakePlayerStream* stream() const { return nc->streams.last(); }
    // A player connected and playing its stream.
    void connect(OnDemandPlayback& playback, bool reload = false)
    {
        auto connection = std::make_unique<FakePlayerConnection>(log);
        nc = connection.get();
        player = std::make_unique<StreamVideoHelper>(nullptr, "rtmp://v/vod", "lesson", nullptr, std::move(connection));
        playback.setCommonConnectEvents(player.get(), reload);
        player->connect();
        nc->raise("NetConnection.Connect.Success");
        log->clear();
        events.clear();
    }
    // The notices of a seek to seconds, in the order a player reports them; from the seek
    // on, the player's position is its target.
    void seekNotices(double seconds)
    {
        stream()->position = seconds;
        stream()->raise("NetStream.SeekStart.Notify");
        stream()->raise("NetStream.Pause.Notify");
        stream()->raise("NetStream.Seek.Complete");
        stream()->raise("NetStream.Unpause.Notify");
    }

    LessonViewInfo info;
    // Shared with each connection, so the entries of successive players end up in one list.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    FakePlayerConnection* nc = nullptr;
    std::unique_ptr<StreamVideoHelper> player;
    QStringList events;
    // This and the text below start with values the playback would not set, so an untouched one
    // can be recognised.
    double seekValue = -1;
    QString elapsed = "unset";
};

} // namespace

class tst_OnDemandPlayback : public QObject
{
    Q_OBJECT

private slots:
    // Created before each test and data row, so the delayed start seek runs when a test advances
    // the clock and not in real time.
    void init() { m_clock = std::make_unique<platform::ManualClock>(); }
    void cleanup() { m_clock.reset(); }

    // The first metadata sets the seek bar and, 50 ms later, seeks to the recorded start;
    // buffer-fulls before that seek are ignored, the one after it replays from the start.
    void startSeekAndReplay_data()
    {
        QTest::addColumn<qint64>("startTime");
        QTest::addColumn<QStringList>("afterMeta");
        QTest::addColumn<QStringList>("afterTimer");
        QTest::addColumn<QStringList>("afterEarlyBuffer");
        QTest::newRow("start time 0: replay at the first buffer-full")
            << qint64(0) << QStringList{"range 0-36000", "unwait"} << QStringList{"relayout"}
            << QStringList{"replay at 0", "unwait"};
        // 1800 ticks / 60 = 30 s. The wait stays up after the metadata, and the early buffer-full
        // neither replays nor hides it, because the picture would still be the one before the
        // start.
        QTest::newRow("start time 1800 ticks: seek to 30 s first")
            << qint64(1800) << QStringList{"range 1800-36000"} << QStringList{"relayout", "s1 seek 30"}
            << QStringList{};
    }
    void startSeekAndReplay()
    {
        QFETCH(qint64, startTime);
        QFETCH(QStringList, afterMeta);
        QFETCH(QStringList, afterTimer);
        QFETCH(QStringList, afterEarlyBuffer);
        Host host("#od");
        host.info.setStartTime(startTime);
        OnDemandPlayback playback(&host, false);
        host.connect(playback);
        host.stream()->send("onMetaData", {{"duration", 600}});
        playback.onMetaData({{"duration", 600}});
        QCOMPARE(host.events, afterMeta);
        host.events.clear();
        // One millisecond short of the delay: no seek may have been sent yet.
        m_clock->advance(49);
        QVERIFY(host.log->isEmpty());
        m_clock->advance(1);
        // Screen requests come first and stream commands after them in this joined list; it says
        // nothing about the order between the two kinds.
        QCOMPARE(host.events + *host.log, afterTimer);
        host.events.clear();
        host.stream()->raise("NetStream.Buffer.Full");
        QCOMPARE(host.events, afterEarlyBuffer);
        if (startTime != 0) {
            host.stream()->raise("NetStream.SeekStart.Notify");
            QVERIFY(playback.seekFlg());
            host.stream()->position = 30.4;
            host.stream()->raise("NetStream.Buffer.Full");
            // The first replay is not deferred, unlike the one after a later seek. The real start
            // is then stored in whole seconds, 30.4 as 30.
            QCOMPARE(host.events, (QStringList{"replay at 30.4", "unwait"}));
            QCOMPARE(host.info.StartRealTime(), qint64(30));
        }
        QVERIFY(!playback.seekFlg());
        QCOMPARE(playback.pair(), OnDemandPlayback::Pair::Normal);
        // Metadata again (a clip's, or a reconnect's) repeats nothing.
        host.events.clear();
        playback.onMetaData({{"duration", 600}});
        m_clock->advance(100);
        QCOMPARE(host.events, QStringList{});
    }

    // A seek during play pauses, shows the wait and replays to its place at once, with the
    // clip command held back; its buffer-full replays nothing more. A reload's seek replays
    // nothing.
    void seekPairs_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("normal") << false
                                << QStringList{"wait", "replay deferred at 95", "image assets/play.png",
                                               "image assets/pause.png", "unwait"};
        QTest::newRow("reload") << true
                                << QStringList{"wait", "image assets/play.png", "image assets/pause.png", "unwait"};
    }
    void seekPairs()
    {
        QFETCH(bool, reload);
        QFETCH(QStringList, events);
        Host host("#od");
        OnDemandPlayback playback(&host, false);
        host.connect(playback, reload);
        if (!reload) {
            host.stream()->raise("NetStream.Buffer.Full"); // the init pair's
            host.events.clear();
        }
        host.seekNotices(95);
        QVERIFY(playback.seekFlg());
        host.stream()->raise("NetStream.Buffer.Full");
        QCOMPARE(host.events, events);
        QVERIFY(!playback.seekFlg());
        QVERIFY(playback.streamPlayFlg());
        QCOMPARE(playback.pair(), OnDemandPlayback::Pair::Normal);
        // A buffer-full without a seek (a stall's end) replays nothing.
        host.events.clear();
        host.stream()->raise("NetStream.Buffer.Full");
        QCOMPARE(host.events, QStringList{});
    }

    // Two seeks before the first buffer-full: each shows its place at once, the latest
    // stays, and the buffer-full replays nothing.
    void secondSeekBeforeTheBuffer()
    {
        Host host("#od");
        OnDemandPlayback playback(&host, false);
        host.connect(playback);
        host.stream()->raise("NetStream.Buffer.Full");
        host.events.clear();
        host.seekNotices(40);
        host.seekNotices(300);
        QCOMPARE(host.events.filter("replay"), (QStringList{"replay deferred at 40", "replay deferred at 300"}));
        host.stream()->raise("NetStream.Buffer.Full");
        QCOMPARE(host.events.filter("replay"), (QStringList{"replay deferred at 40", "replay deferred at 300"}));
        QVERIFY(!playback.seekFlg());
    }

    void seekBarAndElapsedTime_data()
    {
        QTest::addColumn<QString>("playMode");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("seek");
        QTest::addColumn<bool>("finishes");
        QTest::newRow("lesson: inside the bar") << "#od" << false << 1200.0 << "s1 seek 20" << false;
        // The end itself is not a seek target: (36000 - 1) / 60 = 599.983. The movie screen sends
        // the same seek and also ends the lesson.
        QTest::newRow("lesson: at the end, one tick before") << "#od" << false << 36000.0 << "s1 seek 599.983" << false;
        QTest::newRow("movie: at the end also ends the lesson") << "#od" << true << 36000.0 << "s1 seek 599.983" << true;
        QTest::newRow("movie: inside the bar") << "#od" << true << 600.0 << "s1 seek 10" << false;
    }
    void seekBarAndElapsedTime()
    {
        QFETCH(QString, playMode);
        QFETCH(bool, movie);
        QFETCH(double, value);
        QFETCH(QString, seek);
        QFETCH(bool, finishes);
        Host host(playMode);
        // The elapsed time is counted from this second, not from the start of the recording.
        host.info.setStartRealTime(30);
        OnDemandPlayback playback(&host, movie);
        host.connect(playback);
        playback.slVideo_changeEndHandler(value, 36000);
        QCOMPARE(host.log->join('|'), seek);
        QCOMPARE(host.events.contains("finish"), finishes);

        host.stream()->position = 3725.6;
        playback.allTimeHandler();
        // The bar shows the position in the recording, in ticks and without taking off the start.
        QCOMPARE(host.seekValue, 3725.6 * 60);
        // 3725.6 - 30 = 3695.6 s, cut to 3695, which is 1 h 1 min 35 s.
        QCOMPARE(host.elapsed, QStringLiteral("1:01:35"));
        // The thumb held: the bar stays, the label moves on.
        playback.slVideo_thumbPressHandler();
        host.stream()->position = 40.2;
        playback.allTimeHandler();
        QCOMPARE(host.seekValue, 3725.6 * 60);
        QCOMPARE(host.elapsed, QStringLiteral("00:10"));
        // Before the start: the label stays as it was.
        host.stream()->position = 29;
        playback.allTimeHandler();
        QCOMPARE(host.elapsed, QStringLiteral("00:10"));
        // The tip takes ticks but counts like the label: 2400 / 60 - 30 = 10 s.
        QCOMPARE(playback.myDataTipFunc(2400), QStringLiteral("00:10"));
    }

    void liveLessonLeavesTheBarAlone()
    {
        Host host("#live");
        // Even with the movie flag set, a live lesson gets no range, value or label.
        OnDemandPlayback playback(&host, true);
        host.connect(playback);
        playback.onMetaData({{"duration", 600}});
        host.stream()->position = 50;
        playback.allTimeHandler();
        QCOMPARE(host.events, QStringList{});
        QCOMPARE(host.seekValue, -1.0);
        QCOMPARE(host.elapsed, QStringLiteral("unset"));
    }

    void pauseButtonFollowsTheNotices()
    {
        Host host("#od");
        OnDemandPlayback playback(&host, false);
        host.connect(playback);
        // The playback learns from this notice that the video runs, so the first click pauses.
        host.stream()->raise("NetStream.Unpause.Notify");
        playback.grpPause_clickHandler();
        QCOMPARE(host.log->join('|'), QStringLiteral("s1 pause"));
        // The image waits for the player's notice.
        QCOMPARE(host.events, QStringList{"image assets/pause.png"});
        host.stream()->raise("NetStream.Pause.Notify");
        playback.grpPause_clickHandler();
        // The second click resumes, because the pause notice arrived in between; the log still
        // holds the first command.
        QCOMPARE(host.log->join('|'), QStringLiteral("s1 pause|s1 resume"));
        QCOMPARE(host.events.last(), QStringLiteral("image assets/play.png"));
    }

    // The movie screen: an empty buffer near the end of the video ends the lesson; a stall
    // in the middle does not.
    void movieEndsAtTheEndOfTheVideo_data()
    {
        QTest::addColumn<QVariantMap>("meta");
        QTest::addColumn<double>("position");
        QTest::addColumn<bool>("finishes");
        QTest::newRow("stall in the middle") << QVariantMap{{"duration", 600}} << 300.0 << false;
        // 600 - 598.5 = 1.5 s are left, which counts as the end.
        QTest::newRow("within 2 s of the end") << QVariantMap{{"duration", 600}} << 598.5 << true;
        // Without a duration a stall cannot be told from the end, so an empty buffer ends the
        // lesson at any position.
        QTest::newRow("no duration known") << QVariantMap{} << 300.0 << true;
    }
    void movieEndsAtTheEndOfTheVideo()
    {
        QFETCH(QVariantMap, meta);
        QFETCH(double, position);
        QFETCH(bool, finishes);
        Host host("#od");
        OnDemandPlayback playback(&host, true);
        host.connect(playback);
        playback.onMetaData(meta);
        host.stream()->raise("NetStream.Buffer.Full");
        host.events.clear();
        host.stream()->position = position;
        host.stream()->raise("NetStream.Buffer.Empty");
        QCOMPARE(host.events.contains("finish"), finishes);
        // The movie screen replays nothing.
        host.seekNotices(100);
        host.stream()->raise("NetStream.Buffer.Full");
        QCOMPARE(host.events.filter("replay"), QStringList{});
    }

    // The server has sent the whole video while the picture is still seconds short of its
    // end (a loaded decoder): the lesson ends when the picture gets there, not before and
    // not never; a seek in between starts over.
    void movieEndsWhenThePictureReachesTheEnd()
    {
        Host host("#od");
        OnDemandPlayback playback(&host, true);
        host.connect(playback);
        playback.onMetaData({{"duration", 600}});
        host.stream()->raise("NetStream.Buffer.Full");
        host.events.clear();
        host.stream()->position = 594;
        host.stream()->raise("NetStream.Buffer.Empty");
        playback.allTimeHandler();
        QVERIFY(!host.events.contains("finish"));
        host.stream()->position = 598.5;
        playback.allTimeHandler();
        QCOMPARE(host.events.count("finish"), 1);
        playback.allTimeHandler();
        QCOMPARE(host.events.count("finish"), 1);

        host.events.clear();
        host.stream()->position = 594;
        host.stream()->raise("NetStream.Buffer.Empty");
        host.stream()->raise("NetStream.SeekStart.Notify");
        host.stream()->position = 599;
        playback.allTimeHandler();
        QVERIFY(!host.events.contains("finish"));
    }

    // Callbacks of a player that has been replaced act on nothing.
    void replacedPlayerIsIgnored()
    {
        Host host("#od");
        OnDemandPlayback playback(&host, false);
        host.connect(playback);
        FakePlayerStream* old = host.stream();
        // Moving the old player out keeps it and its stream alive; otherwise connect() would
        // destroy it when it assigns the new one, and the pointer above would dangle.
        std::unique_ptr<StreamVideoHelper> first = std::move(host.player);
        host.connect(playback, true);
        old->raise("NetStream.SeekStart.Notify");
        // The notice comes from a player the host no longer returns, so neither the flag nor the
        // new player's pair may change.
        QVERIFY(!playback.seekFlg());
        QCOMPARE(playback.pair(), OnDemandPlayback::Pair::Reload);
    }

private:
    std::unique_ptr<platform::ManualClock> m_clock;
};

QTEST_GUILESS_MAIN(tst_OnDemandPlayback)
#include "tst_OnDemandPlayback.moc"
