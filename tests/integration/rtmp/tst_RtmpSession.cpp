#include "FakeRtmpPeer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/time/ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

using namespace platform::rtmp;

namespace {

QStringList codesOf(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(0).toMap().value("code").toString();
    return out;
}

struct Fixture
{
    FakeRtmpPeer peer;
    NetConnection nc;
    std::unique_ptr<NetStream> ns;
    QStringList codes;
    QList<QPair<int, qint64>> media;

    bool connect()
    {
        QSignalSpy spy(&nc, &NetConnection::netStatus);
        nc.connect(peer.url());
        return spy.wait(5000) && codesOf(spy) == QStringList{"NetConnection.Connect.Success"};
    }
    // A connected stream whose creation went through.
    bool stream()
    {
        if (!connect())
            return false;
        ns = std::make_unique<NetStream>(&nc);
        QObject::connect(ns.get(), &NetStream::netStatus, ns.get(),
                         [this](const QVariantMap& info) { codes << info.value("code").toString(); });
        QObject::connect(ns.get(), &NetStream::mediaMessage, ns.get(),
                         [this](int type, qint64 ts, const QByteArray&) { media.append({type, ts}); });
        return QTest::qWaitFor([&] { return codes.contains("NetStream.Connect.Success"); }, 5000);
    }
    // Waits until the peer has seen the command.
    bool peerGot(const QString& name, int count = 1)
    {
        return QTest::qWaitFor([&] { return peer.commandNames().count(name) >= count; }, 5000);
    }
    // A status from the server followed by a marker status, so that the test knows
    // everything before the marker has been handled.
    bool roundTrip()
    {
        const int before = codes.size();
        peer.status(1, "Test.Marker");
        return QTest::qWaitFor([&] { return codes.mid(before).contains("Test.Marker"); }, 5000);
    }
    QStringList codesSince(int from) const
    {
        QStringList out = codes.mid(from);
        out.removeAll("Test.Marker");
        return out;
    }
};

} // namespace

class tst_RtmpSession : public QObject
{
    Q_OBJECT

private slots:
    void connectCommandCarriesTheUsualFields_data();
    void connectCommandCarriesTheUsualFields();
    void rejectedConnection();
    void unansweredConnectFailsAfterThirtySeconds();
    void callResponders();
    void protocolControlIsAnswered();
    void brokenChunkStreamClosesTheConnection();
    void playSendsCommandsAndBufferLength();
    void bufferFullOnceBufferTimeIsCovered();
    void seekDropsOldMediaAndCompletes();
    void seekWhilePausedCompletesAtTheNotice();
    void lateNoticesKeepTheLastPauseRequest();
    void seekWithoutServerNoticeDoesNotStallTheStream();
    void bufferEmptyAtStreamEnd_data();
    void bufferEmptyAtStreamEnd();
    void aggregateMessagesAreSplit();
    void metaDataAndDataMessages();
    void closeEndsTheStream();
    void publishSendsMedia();
    void failedStreamCreation();
};

void tst_RtmpSession::connectCommandCarriesTheUsualFields_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("expectedApp");
    QTest::newRow("application") << "live" << "live";
    QTest::newRow("application and instance") << "lesson/room7" << "lesson/room7";
}

void tst_RtmpSession::connectCommandCarriesTheUsualFields()
{
    QFETCH(QString, app);
    QFETCH(QString, expectedApp);
    FakeRtmpPeer peer;
    NetConnection nc;
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    const QString url = peer.url(app);
    nc.connect(url, {QStringLiteral("extra"), 5.0});
    QVERIFY(spy.wait(5000));
    QCOMPARE(codesOf(spy), QStringList{"NetConnection.Connect.Success"});
    QCOMPARE(spy.first().at(0).toMap().value("level").toString(), QStringLiteral("status"));
    QVERIFY(nc.connected());
    QCOMPARE(nc.uri(), url);

    const auto commands = peer.commands();
    QVERIFY(!commands.isEmpty());
    const Command& c = commands.first();
    QCOMPARE(c.name, QStringLiteral("connect"));
    QCOMPARE(c.transactionId, 1.0);
    const QVariantMap o = c.args.value(0).toMap();
    QCOMPARE(o.value("app").toString(), expectedApp);
    QCOMPARE(o.value("tcUrl").toString(), url);
    QCOMPARE(o.value("objectEncoding").toDouble(), 3.0);
    QCOMPARE(o.value("fpad").toBool(), false);
    QVERIFY(o.value("flashVer").toString().size() > 3);
    for (const char* key : {"capabilities", "audioCodecs", "videoCodecs", "videoFunction"})
        QVERIFY2(o.value(key).toDouble() > 0, key);
    QCOMPARE(c.args.mid(1), (QVariantList{"extra", 5.0}));
}

void tst_RtmpSession::rejectedConnection()
{
    FakeRtmpPeer peer;
    peer.acceptConnect = false;
    NetConnection nc;
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    nc.connect(peer.url());
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 5000);
    QCOMPARE(codesOf(spy), (QStringList{"NetConnection.Connect.Rejected", "NetConnection.Connect.Closed"}));
    const QVariantMap rejected = spy.first().at(0).toMap();
    QCOMPARE(rejected.value("level").toString(), QStringLiteral("error"));
    QCOMPARE(rejected.value("description").toString(), QStringLiteral("not allowed"));
    QVERIFY(!nc.connected());
}

void tst_RtmpSession::unansweredConnectFailsAfterThirtySeconds()
{
    // The handshake completes, then the server never answers "connect".
    platform::ManualClock clock;
    FakeRtmpPeer peer;
    peer.answerConnect = false;
    NetConnection nc;
    QSignalSpy spy(&nc, &NetConnection::netStatus);
    nc.connect(peer.url());
    QTRY_VERIFY_WITH_TIMEOUT(peer.commandNames().contains("connect"), 5000);
    clock.advance(29'999);
    QTest::qWait(100);
    QVERIFY(spy.isEmpty());
    QVERIFY(!peer.clientGone());

    clock.advance(1);
    QTRY_COMPARE_WITH_TIMEOUT(codesOf(spy), QStringList{"NetConnection.Connect.Failed"}, 5000);
    QCOMPARE(spy.first().at(0).toMap().value("level").toString(), QStringLiteral("error"));
    QVERIFY(!nc.connected());
    QTRY_VERIFY_WITH_TIMEOUT(peer.clientGone(), 5000);
    QCOMPARE(clock.pendingCount(), 0);
}

void tst_RtmpSession::callResponders()
{
    Fixture f;
    f.peer.onMessage = [&](const Message& m) {
        if (!isCommandType(m.type))
            return;
        const Command c = decodeCommand(m);
        if (c.name == "add")
            f.peer.command("_result", c.transactionId, {amfNull(), c.args.value(1).toDouble() + c.args.value(2).toDouble()});
        else if (c.name == "fail")
            f.peer.command("_error", c.transactionId, {amfNull(), QVariantMap{{"code", "NetConnection.Call.Failed"}, {"level", "error"}}});
    };
    QVERIFY(f.connect());
    QVariantList sum, failure;
    bool wrongHandler = false;
    f.nc.call("add", {[&](const QVariantList& v) { sum = v; }, [&](const QVariantList&) { wrongHandler = true; }}, {2.0, 3.0});
    f.nc.call("fail", {[&](const QVariantList&) { wrongHandler = true; }, [&](const QVariantList& v) { failure = v; }});
    QTRY_VERIFY_WITH_TIMEOUT(!sum.isEmpty() && !failure.isEmpty(), 5000);
    QCOMPARE(sum, QVariantList{5.0});
    QCOMPARE(failure.value(0).toMap().value("code").toString(), QStringLiteral("NetConnection.Call.Failed"));
    QVERIFY(!wrongHandler);

    // Without a connection the call fails locally, asynchronously.
    NetConnection idle;
    QVariantList local;
    idle.call("add", {{}, [&](const QVariantList& v) { local = v; }});
    QVERIFY(local.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!local.isEmpty(), 2000);
    QCOMPARE(local.value(0).toMap().value("code").toString(), QStringLiteral("NetConnection.Call.Failed"));
}

void tst_RtmpSession::protocolControlIsAnswered()
{
    Fixture f;
    QVERIFY(f.connect());
    f.peer.received.clear();
    f.peer.control(MessageType::SetPeerBandwidth, FakeRtmpPeer::be32(1234567) + QByteArray(1, 2));
    f.peer.userControl(UserControlEvent::PingRequest, FakeRtmpPeer::be32(0xCAFE));
    f.peer.control(MessageType::WindowAckSize, FakeRtmpPeer::be32(1000));
    // About 3000 bytes after the window size: acknowledged up to the bytes received.
    for (int i = 0; i < 30; ++i)
        f.peer.command("onBWDone", 0, {amfNull(), QString(80, 'x')});
    auto sequenceOf = [](const Message& ack) {
        const auto* p = reinterpret_cast<const uchar*>(ack.payload.constData());
        return ack.payload.size() < 4 ? 0u : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    };
    auto lastAck = [&] {
        const auto acks = f.peer.ofType(MessageType::Acknowledgement);
        return acks.isEmpty() ? 0u : sequenceOf(acks.last());
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastAck() > 3000, 5000);

    const auto windows = f.peer.ofType(MessageType::WindowAckSize);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first().payload, FakeRtmpPeer::be32(1234567));
    const auto pongs = f.peer.ofType(MessageType::UserControl);
    QCOMPARE(pongs.size(), 1);
    QCOMPARE(pongs.first().payload, QByteArray::fromHex("0007") + FakeRtmpPeer::be32(0xCAFE));
    quint32 lastSequence = 0;
    for (const Message& ack : f.peer.ofType(MessageType::Acknowledgement)) {
        QVERIFY(sequenceOf(ack) > lastSequence);
        lastSequence = sequenceOf(ack);
    }
    QVERIFY(f.nc.connected());
}

void tst_RtmpSession::brokenChunkStreamClosesTheConnection()
{
    Fixture f;
    QVERIFY(f.connect());
    QSignalSpy spy(&f.nc, &NetConnection::netStatus);
    f.peer.raw(QByteArray::fromHex("47 000001 000001 14 aa")); // type 1 header on a new chunk stream
    QVERIFY(spy.wait(5000));
    QCOMPARE(codesOf(spy), QStringList{"NetConnection.Connect.Closed"});
    QVERIFY(!f.nc.connected());
}

void tst_RtmpSession::playSendsCommandsAndBufferLength()
{
    Fixture f;
    f.peer.streamId = 7;
    QVERIFY(f.connect());
    NetStream ns(&f.nc);
    ns.setBufferTime(2.5);
    ns.play("clip", 3, 10); // queued until the stream exists
    QVERIFY(f.peerGot("play"));
    QCOMPARE(ns.streamId(), 7u);
    Message play;
    for (const Message& m : f.peer.received)
        if (isCommandType(m.type) && decodeCommand(m).name == "play")
            play = m;
    QCOMPARE(play.streamId, 7u);
    const Command c = decodeCommand(play);
    QCOMPARE(c.args.mid(1), (QVariantList{"clip", 3.0, 10.0}));
    QVERIFY(c.args.value(0).typeId() == QMetaType::Nullptr);

    const auto controls = f.peer.ofType(MessageType::UserControl);
    QVERIFY(!controls.isEmpty());
    QCOMPARE(controls.last().payload, QByteArray::fromHex("0003") + FakeRtmpPeer::be32(7) + FakeRtmpPeer::be32(2500));

    ns.pause();
    ns.resume();
    ns.seek(4.25);
    QVERIFY(f.peerGot("seek"));
    QStringList sequence;
    QVariantList values;
    for (const Command& cmd : f.peer.commands()) {
        if (cmd.name == "pause" || cmd.name == "seek") {
            sequence << cmd.name;
            values << cmd.args.value(1);
        }
    }
    QCOMPARE(sequence, (QStringList{"pause", "pause", "seek"}));
    QCOMPARE(values, (QVariantList{true, false, 4250.0}));
}

void tst_RtmpSession::bufferFullOnceBufferTimeIsCovered()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->setBufferTime(1.0);
    f.ns->play("live1", -1);
    QVERIFY(f.peerGot("play"));
    f.peer.status(1, "NetStream.Play.Start");
    f.peer.media(MessageType::Video, 100, "v");
    f.peer.media(MessageType::Audio, 600, "a");
    QVERIFY(f.roundTrip());
    QVERIFY(!f.codes.contains("NetStream.Buffer.Full"));
    f.peer.media(MessageType::Video, 1100, "v");
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codes.count("NetStream.Buffer.Full"), 1);
    QCOMPARE(f.ns->time(), 1.1);
    // Full is told once per start of data.
    f.peer.media(MessageType::Video, 2100, "v");
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codes.count("NetStream.Buffer.Full"), 1);
    QCOMPARE(f.media.size(), 4);
}

void tst_RtmpSession::seekDropsOldMediaAndCompletes()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->setBufferTime(0);
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.peer.status(1, "NetStream.Play.Start");
    f.peer.media(MessageType::Video, 1000, "v");
    QVERIFY(f.roundTrip());
    const int from = f.codes.size();
    f.media.clear();
    f.ns->seek(30);
    QVERIFY(f.peerGot("seek"));
    f.peer.media(MessageType::Video, 1040, "old"); // still in flight from before the seek
    f.peer.status(1, "NetStream.Seek.Notify");
    f.peer.media(MessageType::Video, 30000, "new");
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codesSince(from), (QStringList{"NetStream.SeekStart.Notify", "NetStream.Seek.Notify",
                                              "NetStream.Seek.Complete", "NetStream.Buffer.Full"}));
    QCOMPARE(f.media.size(), 1);
    QCOMPARE(f.media.first().second, 30000);
    QCOMPARE(f.ns->time(), 30.0);
}

void tst_RtmpSession::seekWhilePausedCompletesAtTheNotice()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.ns->pause();
    QVERIFY(f.peerGot("pause"));
    f.peer.status(1, "NetStream.Pause.Notify");
    QVERIFY(f.roundTrip());
    const int from = f.codes.size();
    f.ns->seek(12);
    QVERIFY(f.peerGot("seek"));
    f.peer.status(1, "NetStream.Seek.Notify");
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codesSince(from), (QStringList{"NetStream.SeekStart.Notify", "NetStream.Seek.Notify",
                                              "NetStream.Seek.Complete"}));
    QCOMPARE(f.ns->time(), 12.0);
}

// A pause and a resume, then a seek and its pause before the server has answered them all:
// the server's answers to the older requests arrive after the newer ones were made, and the
// stream stays paused as last asked, so the seek completes at its notice.
void tst_RtmpSession::lateNoticesKeepTheLastPauseRequest()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.ns->pause();
    f.ns->resume();
    QVERIFY(f.peerGot("pause", 2));
    QVERIFY(!f.ns->isPaused());
    f.peer.status(1, "NetStream.Pause.Notify");
    QVERIFY(f.roundTrip());
    QVERIFY(!f.ns->isPaused());
    const int from = f.codes.size();
    f.ns->seek(12);
    f.ns->pause();
    QVERIFY(f.peerGot("pause", 3));
    QVERIFY(f.ns->isPaused());
    f.peer.status(1, "NetStream.Unpause.Notify");
    f.peer.status(1, "NetStream.Seek.Notify");
    QVERIFY(f.roundTrip());
    QVERIFY(f.ns->isPaused());
    QCOMPARE(f.codesSince(from), (QStringList{"NetStream.SeekStart.Notify", "NetStream.Unpause.Notify",
                                              "NetStream.Seek.Notify", "NetStream.Seek.Complete"}));
    f.peer.status(1, "NetStream.Pause.Notify");
    QVERIFY(f.roundTrip());
    QVERIFY(f.ns->isPaused());
}

void tst_RtmpSession::seekWithoutServerNoticeDoesNotStallTheStream()
{
    platform::ManualClock clock;
    Fixture f;
    QVERIFY(f.stream());
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.ns->seek(3);
    QVERIFY(f.peerGot("seek"));
    f.peer.media(MessageType::Video, 100, "dropped while the seek is pending");
    QVERIFY(f.roundTrip());
    QVERIFY(f.media.isEmpty());
    clock.advance(4999);
    f.peer.media(MessageType::Video, 140, "still pending");
    QVERIFY(f.roundTrip());
    QVERIFY(f.media.isEmpty());
    clock.advance(1);
    f.peer.media(MessageType::Video, 180, "flows again");
    QVERIFY(f.roundTrip());
    QCOMPARE(f.media.size(), 1);
}

void tst_RtmpSession::bufferEmptyAtStreamEnd_data()
{
    QTest::addColumn<bool>("pauseFirst");
    QTest::addColumn<bool>("byPlayStop");
    QTest::addColumn<bool>("empty");
    QTest::newRow("stream end while playing") << false << false << true;
    QTest::newRow("play stop while playing") << false << true << true;
    QTest::newRow("stream end while paused") << true << false << false;
}

void tst_RtmpSession::bufferEmptyAtStreamEnd()
{
    QFETCH(bool, pauseFirst);
    QFETCH(bool, byPlayStop);
    QFETCH(bool, empty);
    Fixture f;
    QVERIFY(f.stream());
    f.ns->setBufferTime(0);
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.peer.status(1, "NetStream.Play.Start");
    f.peer.media(MessageType::Audio, 10, "a");
    QVERIFY(f.roundTrip());
    QVERIFY(f.codes.contains("NetStream.Buffer.Full"));
    if (pauseFirst) {
        f.ns->pause();
        QVERIFY(f.peerGot("pause"));
    }
    if (byPlayStop)
        f.peer.status(1, "NetStream.Play.Stop");
    else
        f.peer.userControl(UserControlEvent::StreamEof, FakeRtmpPeer::be32(1));
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codes.count("NetStream.Buffer.Empty"), empty ? 1 : 0);
    // Another end notice while empty tells nothing new.
    f.peer.userControl(UserControlEvent::StreamEof, FakeRtmpPeer::be32(1));
    QVERIFY(f.roundTrip());
    QCOMPARE(f.codes.count("NetStream.Buffer.Empty"), empty ? 1 : 0);
}

void tst_RtmpSession::aggregateMessagesAreSplit()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    QByteArray body;
    auto tag = [&](quint8 type, quint32 ts, const QByteArray& data) {
        body.append(char(type));
        body.append(char(data.size() >> 16)).append(char(data.size() >> 8)).append(char(data.size()));
        body.append(char(ts >> 16)).append(char(ts >> 8)).append(char(ts)).append(char(ts >> 24));
        body.append(QByteArray(3, 0)).append(data).append(FakeRtmpPeer::be32(11 + data.size()));
    };
    tag(MessageType::Audio, 5000, "aa");
    tag(MessageType::Video, 5040, "vvv");
    tag(MessageType::Video, 5080, QByteArray(100, 'v')); // cut short below
    body.chop(60);
    Message m;
    m.csid = 4;
    m.type = MessageType::Aggregate;
    m.timestamp = 200;
    m.streamId = 1;
    m.payload = body;
    f.peer.send(m);
    QVERIFY(f.roundTrip());
    QCOMPARE(f.media, (QList<QPair<int, qint64>>{{MessageType::Audio, 200}, {MessageType::Video, 240}}));
}

void tst_RtmpSession::metaDataAndDataMessages()
{
    Fixture f;
    QVERIFY(f.stream());
    QVariantMap meta;
    QStringList handlers;
    QObject::connect(f.ns.get(), &NetStream::metaDataReceived, f.ns.get(), [&](const QVariantMap& m) { meta = m; });
    QObject::connect(f.ns.get(), &NetStream::dataMessage, f.ns.get(),
                     [&](const QString& h, const QVariantList&) { handlers << h; });
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.peer.data("onMetaData", {QVariantMap{{"duration", 42.5}, {"width", 320.0}}});
    f.peer.data("@setDataFrame", {"onMetaData", QVariantMap{{"duration", 43.0}}});
    f.peer.data("onPlayStatus", {QVariantMap{{"code", "NetStream.Play.Complete"}}});
    // A malformed data message is dropped without harm.
    Message bad;
    bad.csid = 5;
    bad.type = MessageType::DataAmf0;
    bad.streamId = 1;
    bad.payload = QByteArray::fromHex("0200ff61");
    f.peer.send(bad);
    QVERIFY(f.roundTrip());
    QCOMPARE(handlers, (QStringList{"onMetaData", "onMetaData", "onPlayStatus"}));
    QCOMPARE(meta.value("duration").toDouble(), 43.0);
    QCOMPARE(f.ns->metaData(), meta);
    QVERIFY(f.nc.connected());
}

void tst_RtmpSession::closeEndsTheStream()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->play("clip", 0);
    QVERIFY(f.peerGot("play"));
    f.ns->close();
    QVERIFY(f.peerGot("deleteStream"));
    const auto commands = f.peer.commands();
    QCOMPARE(commands.at(commands.size() - 2).name, QStringLiteral("closeStream"));
    QCOMPARE(commands.last().args.value(1).toDouble(), 1.0);
    // Nothing reaches a closed stream.
    f.peer.media(MessageType::Video, 10, "v");
    f.peer.status(1, "NetStream.Play.Start");
    QSignalSpy nc(&f.nc, &NetConnection::netStatus);
    f.peer.command("onStatus", 0, {amfNull(), QVariantMap{{"code", "Marker"}, {"level", "status"}}});
    QVERIFY(nc.wait(5000));
    QVERIFY(f.media.isEmpty());
    QVERIFY(!f.codes.contains("NetStream.Play.Start"));
}

void tst_RtmpSession::publishSendsMedia()
{
    Fixture f;
    QVERIFY(f.stream());
    f.ns->sendVideo(0, "dropped: not publishing yet");
    f.ns->publish("mine");
    QVERIFY(f.peerGot("publish"));
    QCOMPARE(f.peer.commands().last().args.mid(1), (QVariantList{"mine", "live"}));
    f.ns->sendMetaData({{"width", 120.0}});
    f.ns->sendVideo(0, QByteArray(5000, 'v'));
    f.ns->sendAudio(20, "aa");
    f.ns->sendVideo(125, "v2");
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.ofType(MessageType::Video).size() == 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.ofType(MessageType::Audio).size() == 1, 5000);
    const auto video = f.peer.ofType(MessageType::Video);
    QCOMPARE(video.at(0).payload, QByteArray(5000, 'v'));
    QCOMPARE(video.at(0).streamId, 1u);
    QCOMPARE(video.at(1).timestamp, 125u);
    QCOMPARE(f.peer.ofType(MessageType::Audio).first().timestamp, 20u);
    const auto data = f.peer.ofType(MessageType::DataAmf0);
    QCOMPARE(data.size(), 1);
    const DataMessage d = decodeData(data.first());
    QCOMPARE(d.handler, QStringLiteral("onMetaData"));
    QCOMPARE(d.args.value(0).toMap().value("width").toDouble(), 120.0);
}

void tst_RtmpSession::failedStreamCreation()
{
    Fixture f;
    f.peer.streamId = 0; // not a stream id
    QVERIFY(f.connect());
    NetStream ns(&f.nc);
    QSignalSpy spy(&ns, &NetStream::netStatus);
    ns.play("x");
    QVERIFY(spy.wait(5000));
    QCOMPARE(codesOf(spy), QStringList{"NetStream.Connect.Failed"});
    QVERIFY(!f.peer.commandNames().contains("play"));

    // A stream made on a closed connection fails at once (asynchronously).
    NetConnection idle;
    NetStream orphan(&idle);
    QSignalSpy orphanSpy(&orphan, &NetStream::netStatus);
    QVERIFY(orphanSpy.wait(2000));
    QCOMPARE(codesOf(orphanSpy), QStringList{"NetStream.Connect.Failed"});
}

QTEST_GUILESS_MAIN(tst_RtmpSession)
#include "tst_RtmpSession.moc"
