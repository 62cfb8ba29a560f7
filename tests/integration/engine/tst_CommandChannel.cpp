#include "engine/CommandHelper.h"

#include "support/DevServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

const QString kLesson = QStringLiteral("lesson1");
constexpr int WaitMs = 20'000;

// A blocking request to the shared-object control listener of the sample service: the
// scripted lecturer. It spins no event loop, so the channels see its writes only later.
int soControl(int port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
              QByteArray* replyBody = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(10'000))
        return 0;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket.write(request + body);
    if (!socket.waitForBytesWritten(10'000))
        return 0;
    QByteArray reply;
    QDeadlineTimer deadline(10'000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.") || headEnd < 0)
        return 0;
    if (replyBody)
        *replyBody = reply.mid(headEnd + 4);
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine.at(1).toInt() : 0;
}

bool lecturerWrites(const DevServer& server, const QJsonObject& values)
{
    const QJsonObject request{{"name", kLesson}, {"slots", values}};
    return soControl(server.port(QStringLiteral("SO_CONTROL")), "POST", "/__control/so",
                     QJsonDocument(request).toJson(QJsonDocument::Compact))
        == 200;
}

QJsonObject slotsOnServer(const DevServer& server)
{
    QByteArray body;
    if (soControl(server.port(QStringLiteral("SO_CONTROL")), "GET", "/__control/so?name=" + kLesson.toUtf8(), {}, &body)
        != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value("slots").toObject();
}

std::unique_ptr<DevServer> startServer(int rtmpPort = 0)
{
    return std::make_unique<DevServer>(
        QString(), QStringList{QStringLiteral("--rtmp-port"), QString::number(rtmpPort)},
        QStringList{QStringLiteral("HTTP"), QStringLiteral("RTMP"), QStringLiteral("SO_CONTROL")});
}

QString chat(const QString& user, const QString& name, const QString& msg)
{
    return QStringLiteral(R"([#errorCode: 0, #recipients: ["@Canvas_%1"], #senderID: "%1", #subject: "Response data", )"
                          R"(#content: [#command: #showstudentsrespons, #data: [#name: "%2", #msg: "%3"], #loginId: "L%1"]])")
        .arg(user, name, msg);
}

// One student's channel on the real transport; what arrives goes to events as
// "C:" / "K:" + text and "I" after each first synchronisation.
struct Student {
    Student(const QString& userId, int rtmpPort)
    {
        ICommandChannel::Params params;
        params.serverUrl = QStringLiteral("rtmp://127.0.0.1:%1/sorvanti").arg(rtmpPort);
        params.sharedObjectName = kLesson;
        params.ownSlot = QStringLiteral("@Canvas_") + userId;
        params.receive = [this](const QString& text, ICommandChannel::SlotKind kind) {
            events << (kind == ICommandChannel::SlotKind::Koushi ? QStringLiteral("K:") : QStringLiteral("C:")) + text;
        };
        params.afterInit = [this] { events << QStringLiteral("I"); };
        channel = std::make_unique<CommandHelper>(params);
    }

    QStringList lecturerTexts() const { return events.filter(QRegularExpression(QStringLiteral("^K:"))); }

    QStringList events;
    std::unique_ptr<CommandHelper> channel;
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
};

void tst_CommandChannel::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("SORVANTI_DEVSERVER"))
        QSKIP("SORVANTI_DEVSERVER is not set");
}

void tst_CommandChannel::lecturerSerialsArriveInOrder()
{
    const auto server = startServer();
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
    QVERIFY(lecturerWrites(*server, {{"LOGSTPOS", 2}, {"@Koushi1", "k1"}, {"@Koushi3", "k3"}, {"@Koushi2", "k2"}}));

    Student a(QStringLiteral("u1"), server->port(QStringLiteral("RTMP")));
    QTRY_COMPARE_WITH_TIMEOUT(a.events, (QStringList{"K:k2", "K:k3", "I"}), WaitMs);
    QVERIFY(!a.channel->initMode());

    // One server message that lists "@Koushi10" before "@Koushi9".
    QVERIFY(lecturerWrites(*server, {{"@Koushi10", "k10"}, {"@Koushi9", "k9"}}));
    QTRY_COMPARE_WITH_TIMEOUT(a.lecturerTexts(), (QStringList{"K:k2", "K:k3", "K:k9", "K:k10"}), WaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(a.events.contains("C:" + hello), WaitMs);

    // The same line written again passes the server but not the other student's filter.
    const QString bye = chat("u1", "Taro", "bye");
    a.channel->cmdSend(hello);
    a.channel->cmdSend(bye);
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
    QTRY_VERIFY_WITH_TIMEOUT(!a.channel->isSending() && !b.channel->isSending(), WaitMs);

    // Written while the server is gone: held, in order.
    const QString first = chat("u1", "Taro", "while away");
    const QString second = chat("u1", "Taro", "still away");
    a.channel->cmdSend(first);
    a.channel->cmdSend(second);
    QCOMPARE(a.channel->queuedCount(), 2);

    server = startServer(port);
    QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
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

QTEST_GUILESS_MAIN(tst_CommandChannel)
#include "tst_CommandChannel.moc"
