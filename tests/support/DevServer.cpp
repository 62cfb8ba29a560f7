#include "DevServer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QUrl>
#include <QTcpSocket>

#include <csignal>
#include <sys/types.h>

namespace {
constexpr int StartTimeoutMs = 15'000;
constexpr int ControlTimeoutMs = 10'000;
} // namespace

DevServer::DevServer(const QString& dataRoot, const QStringList& extraArgs, const QStringList& waitFor)
{
    const QString binary = qEnvironmentVariable("SORVANTI_DEVSERVER");
    if (binary.isEmpty()) {
        m_error = QStringLiteral("SORVANTI_DEVSERVER is not set");
        return;
    }
    QStringList args{QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--root"),
                     dataRoot.isEmpty() ? sampleDataRoot() : dataRoot};
    args << extraArgs;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    m_process.start(binary, args);
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = QStringLiteral("devserver did not start: ") + m_process.errorString();
        return;
    }
    QDeadlineTimer deadline(StartTimeoutMs);
    const auto allUp = [&] {
        for (const QString& name : waitFor) {
            if (!m_ports.contains(name))
                return false;
        }
        return true;
    };
    while (!allUp()) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            m_error = QStringLiteral("devserver printed no port lines: ")
                + QString::fromLocal8Bit(m_process.readAllStandardError());
            m_process.kill();
            m_process.waitForFinished(StartTimeoutMs);
            return;
        }
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            const qsizetype eq = line.indexOf("_PORT=");
            if (eq > 0)
                m_ports.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 6).toInt());
        }
    }
    m_running = true;
}

DevServer::~DevServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing stdin is the server's signal to end; kill only when it does not.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5'000)) {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
}

void DevServer::freeze()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void DevServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5'000);
    m_running = false;
}

QString DevServer::url(const QString& path) const
{
    QString p = path;
    if (p.startsWith(u'/'))
        p.remove(0, 1);
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + p;
}

QString DevServer::sampleDataRoot()
{
    return qEnvironmentVariable("SORVANTI_SOURCE_DIR") + QStringLiteral("/tools/devserver/data");
}

bool DevServer::script(const QJsonObject& script)
{
    return control("POST", "/__control/script", QJsonDocument(script).toJson(QJsonDocument::Compact), nullptr) == 200;
}

bool DevServer::script(const QJsonArray& scripts)
{
    return control("POST", "/__control/script", QJsonDocument(scripts).toJson(QJsonDocument::Compact), nullptr) == 200;
}

QJsonArray DevServer::requests() const
{
    QByteArray body;
    if (control("GET", "/__control/requests", {}, &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).array();
}

QJsonArray DevServer::requestsTo(const QString& path) const
{
    QJsonArray matching;
    for (const QJsonValue& r : requests()) {
        if (r.toObject().value("path").toString() == path)
            matching.append(r);
    }
    return matching;
}

bool DevServer::reset()
{
    return control("POST", "/__control/reset", {}, nullptr) == 200;
}

qint64 DevServer::writeSlots(const QString& name, const QJsonObject& slotValues)
{
    QJsonObject reply;
    if (sharedObjectControl("POST", "/__control/so", {{"name", name}, {"slots", slotValues}}, &reply) != 200)
        return -1;
    return qint64(reply.value("version").toDouble(-1));
}

qint64 DevServer::removeSlots(const QString& name, const QStringList& slotNames)
{
    QJsonObject reply;
    if (sharedObjectControl("POST", "/__control/so", {{"name", name}, {"remove", QJsonArray::fromStringList(slotNames)}},
                            &reply)
        != 200)
        return -1;
    return qint64(reply.value("version").toDouble(-1));
}

QJsonObject DevServer::sharedObject(const QString& name) const
{
    QJsonObject reply;
    if (sharedObjectControl("GET", "/__control/so?name=" + QUrl::toPercentEncoding(name), {}, &reply) != 200)
        return {};
    return reply;
}

bool DevServer::dropMediaServer(int downMs)
{
    return sharedObjectControl("POST", "/__control/rtmp/drop", {{"downMs", downMs}}) == 200;
}

bool DevServer::hang(const QString& path, int ms, int times)
{
    return script(QJsonObject{{"path", path}, {"delayMs", ms}, {"serve", true}, {"times", times}});
}

bool DevServer::closeWebApp()
{
    return control("POST", "/__control/close", QByteArray(), nullptr, port(QStringLiteral("WEBAPP"))) == 200;
}

bool DevServer::webAppDown(int status)
{
    return control("POST", "/__control/down", QJsonDocument(QJsonObject{{"status", status}}).toJson(QJsonDocument::Compact),
                   nullptr, port(QStringLiteral("WEBAPP")))
        == 200;
}

bool DevServer::resetSharedObjects()
{
    return sharedObjectControl("POST", "/__control/so/reset") == 200;
}

int DevServer::sharedObjectControl(const QByteArray& method, const QByteArray& pathAndQuery, const QJsonObject& body,
                                   QJsonObject* reply) const
{
    const int soPort = port(QStringLiteral("SO_CONTROL"));
    if (soPort <= 0)
        return 0;
    QByteArray replyBody;
    const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    const int status = control(method, pathAndQuery, payload, &replyBody, soPort);
    if (reply)
        *reply = QJsonDocument::fromJson(replyBody).object();
    return status;
}

int DevServer::control(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                       QByteArray* replyBody, int port) const
{
    if (!m_running)
        return 0;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port > 0 ? port : this->port()));
    if (!socket.waitForConnected(ControlTimeoutMs))
        return 0;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    request += body;
    socket.write(request);
    if (!socket.waitForBytesWritten(ControlTimeoutMs))
        return 0;
    QByteArray reply;
    QDeadlineTimer deadline(ControlTimeoutMs);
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
