// The stream players' status handling, replays and reconnections, on a fake connection and
// the manual clock: one table of scripts, each run on the RTMP and the HLS player.

#include "FakePlayerConnection.h"

#include "screens/IStreamClient.h"
#include "screens/StreamHelper.h"
#include "screens/StreamVideoHelper.h"

#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/time/ManualClock.h"

#include <QtTest>

namespace {

const QString kRtmpUrl = QStringLiteral("rtmp://127.0.0.1:1935/live");
const QString kHlsUrl = QStringLiteral("http://127.0.0.1:8080/hls/live01.m3u8");

// Writes into the same log as the fake connection and the callbacks, so a script is checked as one
// ordered sequence and not as separate lists.
class RecordingClient : public IStreamClient
{
public:
    explicit RecordingClient(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    void onMetaData(const QVariantMap& info) override
    {
        *m_log << "client onMetaData " + info.value("duration").toString();
    }
    void onPlayStatus(const QVariantMap&) override { *m_log << "client onPlayStatus"; }
    void onXMPData(const QVariantMap&) override { *m_log << "client onXMPData"; }

private:
    std::shared_ptr<QStringList> m_log;
};

// Builds one player with everything it depends on. The player is declared last and so is destroyed
// first, while the client, surface and plane whose addresses it received still exist.
struct Rig
{
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    RecordingClient client{log};
    // Not owned here: the connection is handed to the player, so this pointer is usable only as
    // long as the player keeps it.
    FakePlayerConnection* nc = nullptr;
    platform::VideoSurface surface;
    platform::VideoPlane plane;
    std::unique_ptr<BaseStreamHelper> player;

    explicit Rig(bool hls)
    {
        auto connection = std::make_unique<FakePlayerConnection>(log);
        // Must be read before the move below, which leaves the local unique_ptr empty.
        nc = connection.get();
        if (hls)
            player = std::make_unique<StreamHelper>(&client, kHlsUrl, &plane, QRectF(10, 20, 320, 180),
                                                    std::move(connection));
        else
            player = std::make_unique<StreamVideoHelper>(&client, kRtmpUrl, "live01", &surface,
                                                         std::move(connection));
        // StreamSeekComplete is left out on purpose of this list, so the players keep their
        // default reaction to it until a script runs seekCb.
        const QStringList names{"StreamConnet", "StreamStart", "StreamFailed", "StreamNotFound",
                                "StreamPause", "StreamUnpause", "StreamSeekStart", "StreamBufferFull",
                                "StreamConnectFailed", "StreamEmpty"};
        // The last branch of the chain below takes whatever no other branch matched, here
        // StreamEmpty. A name added to the list without its own branch would overwrite that
        // callback.
        for (const QString& name : names) {
            // Log and name are captured by value, since the callback lives on in the player after
            // the loop variable is gone.
            auto record = [log = log, name](PlayerStream*) { *log << "cb " + name; };
            if (name == "StreamConnet") player->setStreamConnet(record);
            else if (name == "StreamStart") player->setStreamStart(record);
            else if (name == "StreamFailed") player->setStreamFailed(record);
            else if (name == "StreamNotFound") player->setStreamNotFound(record);
            else if (name == "StreamPause") player->setStreamPause(record);
            else if (name == "StreamUnpause") player->setStreamUnpause(record);
            else if (name == "StreamSeekStart") player->setStreamSeekStart(record);
            else if (name == "StreamBufferFull") player->setStreamBufferFull(record);
            else if (name == "StreamConnectFailed") player->setStreamConnectFailed(record);
            else player->setStreamEmpty(record);
        }
    }

    // One step of a script (see the table).
    void step(const QString& s, platform::ManualClock& clock)
    {
        // Everything after the first colon, so "ns:Play.Start" gives "Play.Start", which is then
        // prefixed with "NetStream.". The ns and data steps act on the newest stream, old on the
        // first one if it still exists. A "+" step has no colon and passes its digits in
        // milliseconds to the clock.
        const QString arg = s.section(':', 1);
        if (s == "connect") player->connect();
        else if (s.startsWith("nc:")) nc->raise("NetConnection.Connect." + arg);
        else if (s.startsWith("ns:")) nc->streams.last()->raise("NetStream." + arg);
        else if (s.startsWith("old:")) { if (nc->streams.first()) nc->streams.first()->raise("NetStream." + arg); }
        else if (s.startsWith("data:")) nc->streams.last()->send(arg, {{"duration", 120}});
        else if (s.startsWith("+")) clock.advance(s.mid(1).toLongLong());
        else if (s == "close") player->close();
        else if (s == "closeStudent") player->closeStudentLiveMovie();
        else if (s == "reloadOff") player->setFailedReload(false);
        else if (s == "playMovie") player->playMovie();
        else if (s == "pause") player->pause();
        else if (s == "resume") player->resume();
        else if (s.startsWith("seek:")) player->seek(arg.toDouble());
        else if (s == "seekCb") player->setStreamSeekComplete([log = log](PlayerStream*) { *log << "cb StreamSeekComplete"; });
        else QFAIL(qPrintable("unknown step " + s));
    }
};

} // namespace

// The table compares complete logs for both players. The separate tests after it check what a log
// line cannot show: playing time, view port and the surface's picture.
class tst_StreamPlayers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this function with statusTable by its name and runs that test once for each
    // row added here.
    void statusTable_data()
    {
        QTest::addColumn<QStringList>("script");
        // "URL" is the player's connection URL (no server for HLS), "NAME" what it plays, "CLOSE"
        // what its close does to a playing stream.
        QTest::addColumn<QString>("expected");

        // Streams are numbered in the order they are created, so s1 is the first one and a replay
        // shows up as s2, s3 and so on.
        const QString play = "nc connect URL; s1 play NAME";
        const QStringList start{"connect", "nc:Success"};
        // Puts the successful connection in front of a script, so most rows list only what happens
        // once the stream is playing. Rows about the connection itself write out their whole
        // script.
        auto s = [&](const QStringList& more) { return start + more; };

        QTest::newRow("connection success plays the stream") << start << play;
        // Eight codes go in and six callbacks come out: Play.Stop and Play.Reset are the two that
        // must leave no trace.
        QTest::newRow("each status code calls its callback, an unknown one nothing")
            << s({"ns:Connect.Success", "ns:Play.Start", "ns:Pause.Notify", "ns:Unpause.Notify",
                  "ns:SeekStart.Notify", "ns:Buffer.Full", "ns:Play.Stop", "ns:Play.Reset"})
            << play + "; cb StreamConnet; cb StreamStart; cb StreamPause; cb StreamUnpause; "
                      "cb StreamSeekStart; cb StreamBufferFull";
        // The resume in the expected text comes from Seek.Complete. Nothing in the script asks for
        // it.
        QTest::newRow("the default seek completion resumes the stream")
            << s({"pause", "seek:30", "ns:Seek.Complete"}) << play + "; s1 pause; s1 seek 30; s1 resume";
        QTest::newRow("an installed seek-complete callback replaces the resume")
            << s({"seekCb", "pause", "seek:30", "ns:Seek.Complete"})
            << play + "; s1 pause; s1 seek 30; cb StreamSeekComplete";
        QTest::newRow("buffer empty: the callback, then the stream is resumed")
            << s({"ns:Buffer.Empty"}) << play + "; cb StreamEmpty; s1 resume";
        // The wait is three times the 10 s replay delay, so a replay that was merely late would
        // still be caught.
        QTest::newRow("not found before any publish notice is ignored: no callback, no replay")
            << s({"ns:Play.StreamNotFound", "+30000"}) << play;
        // Stops 1 ms short of the delay. Together with the next row, which goes the full 10000 ms,
        // this pins the moment of the replay exactly.
        QTest::newRow("not found after a publish notice fails and replays 10 s later")
            << s({"ns:Play.PublishNotify", "ns:Play.StreamNotFound", "+9999"}) << play + "; cb StreamNotFound";
        QTest::newRow("... on a new stream that replaces the failed one")
            << s({"ns:Play.PublishNotify", "ns:Play.StreamNotFound", "+10000"})
            << play + "; cb StreamNotFound; s1 close; s2 play NAME";
        // The second stream gets no publish notice of its own, yet its not-found is reported. The
        // flag must therefore belong to the player and not to the stream.
        QTest::newRow("the publish flag outlives the replayed stream")
            << s({"ns:Play.PublishNotify", "ns:Play.Failed", "+10000", "ns:Play.StreamNotFound"})
            << play + "; cb StreamFailed; s1 close; s2 play NAME; cb StreamNotFound";
        QTest::newRow("after an unpublish notice a not-found is ignored again")
            << s({"ns:Play.PublishNotify", "ns:Play.UnpublishNotify", "ns:Play.StreamNotFound", "+30000"}) << play;
        // Three failures come at the same moment. One replay follows at 10 s, and the further 30 s
        // would reveal a second or third one still queued.
        QTest::newRow("failures in a row leave one replay pending")
            << s({"ns:Play.Failed", "ns:Play.Failed", "ns:Connect.Failed", "+10000", "+30000"})
            << play + "; cb StreamFailed; cb StreamFailed; cb StreamConnectFailed; s1 close; s2 play NAME";
        // Events from s1 after its replacement must neither call back nor schedule a replay,
        // otherwise a late failure would tear down the working s2.
        QTest::newRow("the replaced stream reports nothing any more")
            << s({"ns:Play.Failed", "+10000", "old:Play.Start", "old:Play.Failed", "+30000"})
            << play + "; cb StreamFailed; s1 close; s2 play NAME";
        QTest::newRow("a replayed stream that fails again is replayed again")
            << s({"ns:Play.Failed", "+10000", "ns:Play.Failed", "+10000"})
            << play + "; cb StreamFailed; s1 close; s2 play NAME; cb StreamFailed; s2 close; s3 play NAME";
        QTest::newRow("with the replay switch off a failure is not replayed")
            << s({"reloadOff", "ns:Play.Failed", "+30000"}) << play + "; cb StreamFailed";
        // Two failures lead to three connection attempts. The first wait is split into 9999 + 1
        // ms, and the second shows that a repeated failure is retried in the same way.
        QTest::newRow("a failed connection connects again 10 s later, without limit")
            << QStringList{"connect", "nc:Failed", "+9999", "+1", "nc:Failed", "+10000", "nc:Success"}
            << "nc connect URL; nc connect URL; nc connect URL; s1 play NAME";
        QTest::newRow("with the switch off a failed connection stays down")
            << QStringList{"reloadOff", "connect", "nc:Failed", "+30000"} << "nc connect URL";
        // The final playMovie adds nothing to the log either: with the connection gone, no new
        // stream is made.
        QTest::newRow("a connection closed by the server is not reopened")
            << s({"nc:Closed", "+30000", "playMovie"}) << play;
        // The clock passes the 10 s mark after the close, which is when the pending replay would
        // have fired. The later playMovie shows that the player stays closed.
        QTest::newRow("a player closed 5 s after a failure does not replay")
            << s({"ns:Play.Failed", "+5000", "close", "+5000", "+30000", "playMovie"})
            << play + "; cb StreamFailed; CLOSE";
        // No stream exists yet, so close leaves no entry at all. The connect at the end is ignored
        // as well, leaving just the first attempt in the log.
        QTest::newRow("a reconnection pending at close connects nothing")
            << QStringList{"connect", "nc:Failed", "+3000", "close", "+30000", "connect"} << "nc connect URL";
        // Spelled out instead of using CLOSE, because here the connection is closed for the HLS
        // player too, which its ordinary close does not do.
        QTest::newRow("closing the participant's stream ends the player too")
            << s({"ns:Play.Failed", "closeStudent", "+30000", "playMovie"})
            << play + "; cb StreamFailed; s1 close; nc close";
        // onCuePoint has no handler in the client and must be dropped quietly, so four messages
        // give three entries.
        QTest::newRow("data messages reach the client by their handler names")
            << s({"data:onMetaData", "data:onPlayStatus", "data:onXMPData", "data:onCuePoint"})
            << play + "; client onMetaData 120; client onPlayStatus; client onXMPData";
        QTest::newRow("a closed player hears nothing more")
            << s({"close", "data:onMetaData", "ns:Play.Start", "ns:Play.Failed", "+30000"}) << play + "; CLOSE";
        // Without connect there is no stream and no connection in use, so the log stays empty and
        // joins to an empty string.
        QTest::newRow("seek, pause and resume without a stream do nothing")
            << QStringList{"pause", "seek:3", "resume", "playMovie"} << "";
    }

    void statusTable()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, expected);
        // Each player gets a fresh clock and rig, so timers or log entries left by the first run
        // cannot reach the second.
        for (const bool hls : {false, true}) {
            platform::ManualClock clock;
            Rig rig(hls);
            for (const QString& step : script)
                rig.step(step, clock);
            // Works on a copy because the placeholders are filled in differently for each player,
            // while the fetched text is needed again on the next pass.
            QString want = expected;
            want.replace("URL", hls ? QStringLiteral("(no server)") : kRtmpUrl);
            want.replace("NAME", hls ? kHlsUrl : QStringLiteral("live01"));
            // The RTMP player closes its server connection along with the stream. The HLS player
            // has no server and closes the stream only.
            want.replace("CLOSE", hls ? "s1 close" : "s1 close; nc close");
            QCOMPARE(rig.log->join("; "), want);
        }
    }

    // The position comes from the current stream, so before the first one is created the player
    // has to answer 0 instead of reading through a null pointer.
    void timeIsZeroWithoutStreamThenTheStreams()
    {
        platform::ManualClock clock;
        Rig rig(false);
        QCOMPARE(rig.player->time(), 0.0);
        rig.step("connect", clock);
        rig.step("nc:Success", clock);
        rig.nc->streams.last()->position = 42.5;
        QCOMPARE(rig.player->time(), 42.5);
        QCOMPARE(rig.player->Stream(), rig.nc->streams.last().data());
    }

    // The HLS player shows its picture in the rectangle given at construction; a written view
    // port moves it at once, a replay puts it back, and close takes it off the screen.
    void hlsViewPort()
    {
        platform::ManualClock clock;
        Rig rig(true);
        // Valid because Rig(true) constructs a StreamHelper. The view port calls are not reached
        // through the base pointer.
        auto* player = static_cast<StreamHelper*>(rig.player.get());
        // Construction alone leaves the plane untouched. The rectangle passed to the constructor
        // takes effect when the stream starts.
        QCOMPARE(rig.plane.viewPort(), QRectF());
        rig.step("connect", clock);
        rig.step("nc:Success", clock);
        QCOMPARE(rig.plane.viewPort(), QRectF(10, 20, 320, 180));
        QCOMPARE(rig.nc->streams.last()->output.data(), &rig.plane);

        player->setViewPort(QRectF(0, 0, 64, 36));
        QCOMPARE(rig.plane.viewPort(), QRectF(0, 0, 64, 36));
        QCOMPARE(player->viewPort(), QRectF(0, 0, 64, 36));

        // The view port is still the small 64 x 36 one when the stream fails. The replay 10 s
        // later starts a second stream and goes back to the rectangle from construction.
        rig.step("ns:Play.Failed", clock);
        rig.step("+10000", clock);
        QCOMPARE(rig.nc->streams.size(), 2);
        QCOMPARE(rig.plane.viewPort(), QRectF(10, 20, 320, 180));

        player->close();
        QVERIFY(rig.plane.viewPort().isEmpty());
        QVERIFY(!rig.log->contains("nc close")); // the connection to no server stays
    }

    // The RTMP counterpart of the view port test: closing must remove the last picture, which
    // would otherwise stay visible, and must also drop the connection.
    void rtmpCloseClearsTheSurface()
    {
        platform::ManualClock clock;
        Rig rig(false);
        rig.step("connect", clock);
        rig.step("nc:Success", clock);
        QCOMPARE(rig.nc->streams.last()->output.data(), &rig.surface);
        // The frame is put on the surface by hand, so that there is a picture for close to clear.
        // The hasFrame check before it proves the later one means something.
        QImage frame(16, 9, QImage::Format_RGB32);
        frame.fill(Qt::red);
        rig.surface.present(frame);
        QVERIFY(rig.surface.hasFrame());
        rig.player->close();
        QVERIFY(!rig.surface.hasFrame());
        QVERIFY(!rig.nc->isConnected);
    }
};

QTEST_MAIN(tst_StreamPlayers)
#include "tst_StreamPlayers.moc"
