#include "platform/device/InvokeChannel.h"

#include "platform/time/Guard.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

namespace platform {

namespace {

// Frame: quint32 byte length, then a QStringList in Qt 6.4 stream format. The receiver
// answers one byte 'k' once it has taken the arguments, so the sender may exit.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;
constexpr char kAck = 'k';
// Room for a path in a local socket address (108 bytes with its end), with some to spare
// for a suffix that a caller adds.
constexpr qsizetype kMaxSocketPath = 80;

QByteArray frameOf(const QStringList& arguments)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << arguments;
    }
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << quint32(body.size());
    frame.append(body);
    return frame;
}

} // namespace

QString InvokeChannel::defaultServerName()
{
    const QByteArray user = qgetenv("USER") + ":" + qgetenv("HOME");
    const QString name = QStringLiteral("sorvanti-invoke-")
                         + QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha1).toHex().left(16));
    // The session's private runtime folder, where one exists, rather than the shared
    // temporary folder: a socket left by a killed run goes with the session. A path too
    // long for a local socket address falls back to the plain name.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString path = QDir(runtime).filePath(name);
        if (path.toUtf8().size() < kMaxSocketPath)
            return path;
    }
    return name;
}

InvokeChannel::InvokeChannel(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

InvokeChannel::~InvokeChannel()
{
    if (m_server)
        m_server->close();
}

InvokeChannel::Role InvokeChannel::start(const QStringList& arguments, int handoverTimeoutMs)
{
    // Two tries: a launch racing another one may find the name taken just after its
    // hand-over attempt failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (handOver(arguments, handoverTimeoutMs)) {
            m_role = Role::Secondary;
            return m_role;
        }
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(m_serverName)) {
            m_server = server;
            connect(server, &QLocalServer::newConnection, this, [this] { guarded([&] { onNewConnection(); }); });
            m_role = Role::Primary;
            receive(arguments);
            return m_role;
        }
        const bool inUse = server->serverError() == QAbstractSocket::AddressInUseError;
        delete server;
        if (inUse && attempt == 0) {
            // Nobody answered on the name, so its socket file is left from a crashed run,
            // unless another launch took it meanwhile: try handing over once more first.
            if (handOver(arguments, handoverTimeoutMs)) {
                m_role = Role::Secondary;
                return m_role;
            }
            QLocalServer::removeServer(m_serverName);
        }
    }
    m_role = Role::Failed;
    receive(arguments);
    return m_role;
}

bool InvokeChannel::handOver(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(frameOf(arguments));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == kAck;
}

void InvokeChannel::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { guarded([&] { readFrom(socket); }); });
        readFrom(socket);
    }
}

void InvokeChannel::readFrom(QLocalSocket* socket)
{
    if (socket->property("done").toBool() || socket->bytesAvailable() < 4)
        return;
    QDataStream in(socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    quint32 size = 0;
    in >> size;
    if (size > kMaxFrameBytes) {
        in.abortTransaction();
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(size)) {
        in.rollbackTransaction();
        return;
    }
    in.commitTransaction();
    const QByteArray body = socket->read(size);
    QDataStream bodyIn(body);
    bodyIn.setVersion(kStreamVersion);
    QStringList arguments;
    bodyIn >> arguments;
    if (bodyIn.status() != QDataStream::Ok || !bodyIn.atEnd()) {
        socket->abort();
        return;
    }
    socket->setProperty("done", true);
    socket->putChar(kAck);
    socket->flush();
    receive(arguments);
}

void InvokeChannel::receive(const QStringList& arguments)
{
    m_pending.append(arguments);
    scheduleDelivery();
}

void InvokeChannel::setHandler(std::function<void(const QStringList&)> handler)
{
    m_handler = std::move(handler);
    scheduleDelivery();
}

void InvokeChannel::scheduleDelivery()
{
    if (!m_handler || m_pending.isEmpty() || m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void InvokeChannel::deliver()
{
    m_deliveryQueued = false;
    // One invoke per event-loop turn keeps each handler run a separate event.
    if (!m_handler || m_pending.isEmpty())
        return;
    const QStringList arguments = m_pending.takeFirst();
    guarded([&] { m_handler(arguments); });
    scheduleDelivery();
}

} // namespace platform
