#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>

// The sample web application's record of requests (its own port), read on a socket of
// its own without running the event loop, so no reply of the code under test is
// delivered meanwhile.
inline QJsonArray webAppRecord(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /__control/requests HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).array();
}

inline QList<QJsonObject> webAppRecordOf(int port, const QString& path)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : webAppRecord(port))
        if (v.toObject().value(QStringLiteral("path")).toString() == path)
            out << v.toObject();
    return out;
}
