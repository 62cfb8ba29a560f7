/*
 * Runs the student's lesson channel, CommandHelper, over real RTMP on loopback against a sample
 * service, and checks the order of lecturer texts, chat between students, recovery after lost
 * connections and a very large first synchronisation. Lecturer slots are written through the
 * service's control API, while each Student logs what its channel delivers in one list of events.
 * The tests compare that list with the slots and version the service holds. Where a test writes
 * chat, it first waits for "I" from both students, so that the line arrives as a live change and
 * not as part of the first synchronisation.
 */
#include "engine/CommandHelper.h"

#include "support/DevServer.h"

#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Names the shared object the channels open as well as the lesson the control API writes to; the
// two must agree or no write would reach a student.
const QString kLesson = QStringLiteral("lesson1");
// An upper limit only: the QTRY macros go on as soon as their condition holds.
constexpr int WaitMs = 20'000;

// The scripted lecturer writes through the sample service's control API; DevServer's
// request blocks without an event loop, so the channels see the writes only later.
bool lecturerWrites(DevServer& server, const QJsonObject& values)
{
    return server.writeSlots(kLesson, values) >= 0;
}

QJsonObject slotsOnServer(const DevServer& server)
{
    // A missing object or slot reads as empty, so a comparison with an expected text fails
    // cleanly.
    return server.sharedObject(kLesson).value("slots").toObject();
}

// Port 0 leaves the choice to the system, and tests read it back with port("RTMP"). A restart
// passes the earlier port instead, because the channels keep the URL they were made with.
std::unique_ptr<DevServer> startServer(int rtmpPort = 0)
{
    return std::make_unique<DevServer>(
        QString(), QStringList{QStringLiteral("--rtmp-port"), QString::number(rtmpPort)},
        QStringList{QStringLiteral("HTTP"), QStringLiteral("RTMP"), QStringLiteral("SO_CONTROL")});
}

QString chat(const QString& user, const QString& name, const QString& msg)
{
    // The user id fills three places: chat("u1", ...) gives recipient @Canvas_u1, sender u1 and
    // login Lu1. The values go in unescaped, so a quote in name or msg would break the text.
    return QStringLiteral(R"([#errorCode: 0, #recipients: ["@Canvas_%1"], #senderID: "%1", #subject: "Response data", )"
                          R"(#content: [#command: #showstudentsrespons, #data: [#name: "%2", #msg: "%3"], #loginId: "L%1"]])")
        .arg(user, name, msg);
}

// One student's channel on the real transport; what arrives goes to events as
// "C:" / "K:" + text and "I" after each first synchronisation.
struct Student {
    // Both callbacks capture this, so a Student has to stay where it was constructed; a moved one
    // would still log into the old object.
    Student(const QString& userId, int rtmpPort)
    {
        ICommandChannel::Params params;
        params.serverUrl = QStringLiteral("rtmp://127.0.0.1:%1/sorvanti").arg(rtmpPort);
        params.sharedObjectName = kLesson;
        // The same slot name chat() builds for this user, which lets a test look the written line
        // up on the server.
        params.ownSlot = QStringLiteral("@Canvas_") + userId;
        params.receive = [this](const QString& text, ICommandChannel::SlotKind kind) {
            events << (kind == ICommandChannel::SlotKind::Koushi ? QStringLiteral("K:") : QStringLiteral("C:")) + text;
        };
        params.afterInit = [this] { events << QStringLiteral("I"); };
        channel = std::make_unique<CommandHelper>(params);
    }

    // Leaves out chat and "I", so the order of lecturer texts can be compared whatever arrives in
    // between.
    QStringList lecturerTexts() const { return events.filter(QRegularExpression(QStringLiteral("^K:"))); }

    // Declared before channel and therefore destroyed after it: a callback during the channel's
    // destruction still finds the list.
    QStringList events;
    std::unique_ptr<CommandHelper> channel;
};

// A lecturer's stroke text of 40 points, as a long lesson holds thousands of them.
QString strokeText(int serial)
{
    QString points;
    for (int k = 0; k < 40; ++k)
        points += QStringLiteral("%1point(%2, %3)").arg(k ? ", " : "").arg(100 + (serial * 7 + k * 13) % 600).arg(100 + (serial * 3 + k * 11) % 400);
    return QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", #subject: \"Whiteboard data\", "
                          "#content: [#command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                          "#from: \"koushi\", #options: [#ink: 8, #color: rgb( 255, 0, 0)], #strokelist: [%1]]]]")
        .arg(points);
}

qint64 versionOnServer(const DevServer& server)
{
    // -1 stands for a missing version, so it cannot be taken for a count of 0.
    return qint64(server.sharedObject(kLesson).value("version").toDouble(-1));
}

// A TCP relay on loopback between a client and the media server. It can hold back what
// the server sends (its answers are then lost) and cut every line, as a network would.
class Relay : public QObject
{
public:
    explicit Relay(quint16 target) : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* down = m_server.nextPendingConnection())
                join(down);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Aborting one socket also aborts its partner through the disconnected handlers. The listener
    // stays open, so a client can come back through the same port.
    void cut()
    {
        for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets)) {
            if (s)
                s->abort();
        }
        m_sockets.clear();
    }

    // Replies read while this is set are dropped, not kept for later; what the client sends still
    // passes.
    bool holdReplies = false;

private:
    void join(QTcpSocket* down)
    {
        auto* up = new QTcpSocket(this);
        // The server owns its pending connections; from here the relay owns both ends of the line.
        down->setParent(this);
        m_sockets << down << up;
        // Holds what the client sends before the onward connection is up, since its handshake may
        // come first. Both handlers share the buffer, and connected empties it in one go.
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(up, &QTcpSocket::connected, up, [up, pending] { up->write(std::exchange(*pending, {})); });
        QObject::connect(down, &QTcpSocket::readyRead, down, [down, up, pending] {
            const QByteArray bytes = down->readAll();
            if (up->state() == QAbstractSocket::ConnectedState)
                up->write(bytes);
            else
                pending->append(bytes);
        });
        QObject::connect(up, &QTcpSocket::readyRead, up, [this, down, up] {
            const QByteArray bytes = up->readAll();
            if (!holdReplies)
                down->write(bytes);
        });
        // The two handlers do not call each other endlessly, because abort() on a socket already
        // closed does nothing.
        QObject::connect(down, &QTcpSocket::disconnected, up, [up] { up->abort(); });
        QObject::connect(up, &QTcpSocket::disconnected, down, [down] { down->abort(); });
        up->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace

class tst_CommandChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lecturerSerialsArriveInOrder();
    void chatReachesTheOtherStudent();
    void restartedServerLosesNothing();
    void writeOnTheWireWhenTheServerDiesArrivesOnce();
    void writeWhoseAnswerWasLostIsNotWrittenAgain();
    void lessonLongerThanOneMessageArrivesWhole();
};

void tst_CommandChannel::initTestCase()
{
    // A skip in initTestCase skips every test of the class.
    if (qEnvironmentVariableIsEmpty("SORVANTI_DEVSERVER"))
        QSKIP("SORVANTI_DEVSERVER is not set");
}

void tst_CommandChannel::lecturerSerialsArriveInOrder()
{
    const auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    // LOGSTPOS 2 makes serial 2 the first one wanted, so k1 is never delivered, and the slots
    // written as 1, 3, 2 arrive as k2, k3.
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 2}, {"@Koushi1", "k1"}, {"@Koushi3", "k3"}, {"@Koushi2", "k2"}}));

    Student a(QStringLiteral("u1"), server->port(QStringLiteral("RTMP")));
    QTRY_COMPARE_WITH_TIMEOUT(a.events, (QStringList{"K:k2", "K:k3", "I"}), WaitMs);
    QVERIFY(!a.channel->initMode());

    // One server message that lists "@Koushi10" before "@Koushi9".
    QVERIFY(lecturerWrites(*server, {{"@Koushi10", "k10"}, {"@Koushi9", "k9"}}));
    // Serials 4 to 8 do not exist; the channel passes over the gap and does not wait for them.
    QTRY_COMPARE_WITH_TIMEOUT(a.lecturerTexts(), (QStringList{"K:k2", "K:k3", "K:k9", "K:k10"}), WaitMs);
    // By now 11 is the next serial, so the text in slot 4 is dropped and k11 is taken, which
    // leaves 12 as the next.
    QVERIFY(lecturerWrites(*server, {{"@Koushi4", "late"}, {"@Koushi11", "k11"}}));
    QTRY_COMPARE_WITH_TIMEOUT(a.lecturerTexts(), (QStringList{"K:k2", "K:k3", "K:k9", "K:k10", "K:k11"}), WaitMs);
    QCOMPARE(a.channel->nextSerial(), 12);
}

void tst_CommandChannel::chatReachesTheOtherStudent()
{
    const auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 0}}));
    const int port = server->port(QStringLiteral("RTMP"));

    Student a(QStringLiteral("u1"), port);
    Student b(QStringLiteral("u2"), port);
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("I") && b.events.contains("I"), WaitMs);

    const QString hello = chat("u1", "Taro", "hello, all");
    a.channel->cmdSend(hello);
    QTRY_VERIFY_WITH_TIMEOUT(b.events.contains("C:" + hello), WaitMs);
    // The writer gets its own line back as well.
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("C:" + hello), WaitMs);

    // The same line written again passes the server but not the other student's filter.
    const QString bye = chat("u1", "Taro", "bye");
    a.channel->cmdSend(hello);
    a.channel->cmdSend(bye);
    // bye serves as a marker: it was written after the repeated hello, so once it is here a second
    // hello would already be in the list.
    QTRY_VERIFY_WITH_TIMEOUT(b.events.contains("C:" + bye), WaitMs);
    QCOMPARE(b.events, (QStringList{"I", "C:" + hello, "C:" + bye}));
    QCOMPARE(slotsOnServer(*server).value("@Canvas_u1").toString(), bye);
}

void tst_CommandChannel::restartedServerLosesNothing()
{
    auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    const int port = server->port(QStringLiteral("RTMP"));
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 0}, {"@Koushi0", "k0"}}));

    Student a(QStringLiteral("u1"), port);
    Student b(QStringLiteral("u2"), port);
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("I") && b.events.contains("I"), WaitMs);

    server.reset();
    // Both channels must have noticed the loss first; a line sent earlier could go out on the
    // dying connection and not into the queue.
    QTRY_VERIFY_WITH_TIMEOUT(!a.channel->isSending() && !b.channel->isSending(), WaitMs);

    // Written while the server is gone: held, in order.
    const QString first = chat("u1", "Taro", "while away");
    const QString second = chat("u1", "Taro", "still away");
    a.channel->cmdSend(first);
    a.channel->cmdSend(second);
    QCOMPARE(a.channel->queuedCount(), 2);

    server = startServer(port);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    // Written without LOGSTPOS, so the channels have to continue at serial 1 from their own count.
    QVERIFY(lecturerWrites(*server, {{"@Koushi1", "k1"}}));

    QTRY_VERIFY_WITH_TIMEOUT(b.events.contains("C:" + second) && b.events.contains("K:k1"), WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("K:k1"), WaitMs);
    QCOMPARE(a.channel->queuedCount(), 0);
    QVERIFY(a.channel->isSending());
    QVERIFY(b.channel->isSending());
    // The next expected serial outlived the connection: k0 came once, k1 once.
    QCOMPARE(b.lecturerTexts(), (QStringList{"K:k0", "K:k1"}));
    QCOMPARE(a.lecturerTexts(), (QStringList{"K:k0", "K:k1"}));
    QCOMPARE(slotsOnServer(*server).value("@Canvas_u1").toString(), second);
}

void tst_CommandChannel::writeOnTheWireWhenTheServerDiesArrivesOnce()
{
    auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    const int port = server->port(QStringLiteral("RTMP"));
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 0}}));
    Student a(QStringLiteral("u1"), port);
    Student b(QStringLiteral("u2"), port);
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("I") && b.events.contains("I"), WaitMs);

    // Written to the socket of a server that reads no more, and then dies.
    server->freeze();
    const QString line = chat("u1", "Taro", "sent as the server died");
    a.channel->cmdSend(line);
    // The line has left the queue for the socket, yet stays unconfirmed until the server answers.
    QCOMPARE(a.channel->queuedCount(), 0);
    QCOMPARE(a.channel->unconfirmedCount(), 1);
    // Runs the event loop so that the bytes really leave before the server is killed.
    QTest::qWait(200);
    server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!a.channel->isSending(), WaitMs);

    server = startServer(port);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(b.events.contains("C:" + line), WaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(a.channel->unconfirmedCount(), 0, WaitMs);
    QCOMPARE(slotsOnServer(*server).value("@Canvas_u1").toString(), line);
    // Once: the restarted server counts one write before the next one.
    const QString next = chat("u1", "Taro", "next");
    a.channel->cmdSend(next);
    QTRY_COMPARE_WITH_TIMEOUT(slotsOnServer(*server).value("@Canvas_u1").toString(), next, WaitMs);
    // One for the line and one for next; a line written twice would make it 3.
    QCOMPARE(versionOnServer(*server), 2);
    QCOMPARE(b.events.count("C:" + line), 1);
}

void tst_CommandChannel::writeWhoseAnswerWasLostIsNotWrittenAgain()
{
    const auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    const int port = server->port(QStringLiteral("RTMP"));
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 0}}));
    // Only a goes through the relay. b is connected directly and can show that the server took the
    // line while a hears nothing.
    Relay relay{quint16(port)};
    Student a(QStringLiteral("u1"), relay.port());
    Student b(QStringLiteral("u2"), port);
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("I") && b.events.contains("I"), WaitMs);

    // The server stores the line, but its answer never reaches the writer.
    relay.holdReplies = true;
    const QString line = chat("u1", "Taro", "answer lost");
    a.channel->cmdSend(line);
    QTRY_VERIFY_WITH_TIMEOUT(b.events.contains("C:" + line), WaitMs);
    // Read only after b has the line, so the version already includes that write.
    const qint64 version = versionOnServer(*server);
    QCOMPARE(a.channel->unconfirmedCount(), 1);

    // Replies must flow again before the cut, or the answers to the new connection would be lost
    // too.
    relay.holdReplies = false;
    relay.cut();
    // The second "I" marks the end of the synchronisation after the reconnect, which by itself
    // must settle the unconfirmed line.
    QTRY_COMPARE_WITH_TIMEOUT(a.events.count("I"), 2, WaitMs);
    QCOMPARE(a.channel->unconfirmedCount(), 0);
    const QString next = chat("u1", "Taro", "next");
    a.channel->cmdSend(next);
    QTRY_COMPARE_WITH_TIMEOUT(slotsOnServer(*server).value("@Canvas_u1").toString(), next, WaitMs);
    // Only next was added; writing the line again would have raised the version by 2.
    QCOMPARE(versionOnServer(*server), version + 1);
    QCOMPARE(b.events.count("C:" + line), 1);
}

// Sockets and channels need an event loop but no GUI. The moc output is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_CommandChannel)
#include "tst_CommandChannel.moc"

// A lesson whose slots together outgrow one RTMP message (its length has 24 bits): the
// student still gets every lecturer text, in serial order, and the first synchronisation ends.
void tst_CommandChannel::lessonLongerThanOneMessageArrivesWhole()
{
    constexpr int kTexts = 20000;
    const auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    // QJsonObject sorts its keys as text, "@Koushi10" before "@Koushi2", so serial order at the
    // student has to come from the channel.
    QJsonObject texts{{"LOGSTPOS", 1}, {"STARTWBNO", 3}};
    QStringList expected;
    qint64 bytes = 0;
    for (int serial = 1; serial <= kTexts; ++serial) {
        const QString text = strokeText(serial);
        texts.insert(QStringLiteral("@Koushi%1").arg(serial), text);
        expected << QStringLiteral("K:") + text;
        // The texts are plain ASCII, so characters count as bytes.
        bytes += text.size();
    }
    // Each text has about 940 characters, so 20000 of them make some 18.8 million bytes, over the
    // 16,777,215 that 24 bits can express. Shorter or fewer texts could let the test miss its
    // case.
    QVERIFY2(bytes > 0xFFFFFF, "the texts fit one message");
    QVERIFY(lecturerWrites(*server, texts));

    Student a(QStringLiteral("u1"), server->port(QStringLiteral("RTMP")));
    // Waits for the count first and compares the whole list once afterwards; the limit is longer
    // than WaitMs because of the amount of data.
    QTRY_VERIFY_WITH_TIMEOUT(a.lecturerTexts().size() == kTexts, 60000);
    QVERIFY(a.lecturerTexts() == expected);
    QVERIFY(a.events.contains(QStringLiteral("I")));
    QVERIFY(!a.channel->initMode());
    QCOMPARE(a.channel->nextSerial(), kTexts + 1);
}
