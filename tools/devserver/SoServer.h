#pragma once

// Remote shared objects of the sample media server. Every client that uses an object of
// a name sees the same slots. On use a client gets its full state in one message (use
// success, clear, a change for every slot); a change request is stored, answered with
// "success" to the writer and passed to every other user as "change"; a remove request
// likewise, as "remove". Each stored change counts the object's version up.
//
// Objects are not persistent (the flags say so) but live as long as the server: a client
// that comes back, or a test that wrote slots before any client came, finds them.
//
// Control API for tests (JSON, served over HTTP, see RtmpServerControl):
//   POST /__control/so        {name, slot, value} | {name, slots: {slot: value, ...}} |
//                             {name, remove: [slot, ...]} -> {"version": n}
//                             Writes as another client would: every user gets the change
//                             (several slots: one message). JSON integers that fit 29
//                             bits travel as AMF3 integers, other numbers as doubles.
//   GET  /__control/so?name=N -> {name, version, users, slots: {...}, writes: [...]}
//                             writes: every slot a client wrote, in order, as
//                             {client, slot, value}; client counts the connections.
//   POST /__control/so/reset  forgets every object's slots; users get a clear.

#include "platform/rtmp/SharedObjectMessage.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One connected client as the shared objects see it.
class SoClient
{
public:
    virtual ~SoClient() = default;
    virtual void sendSharedObject(const platform::rtmp::SharedObjectMessage& message) = 0;
};

class SoServer : public QObject
{
    Q_OBJECT

public:
    struct ControlReply
    {
        int status = 200;
        QByteArray body;
    };

    using QObject::QObject;

    // A shared-object message received from a client.
    void handle(SoClient* client, const platform::rtmp::SharedObjectMessage& message);
    // The client's connection ended: it uses nothing any more.
    void clientGone(SoClient* client);

    // Writes slots as a client that uses no object would.
    quint32 write(const QString& name, const QList<platform::rtmp::SoProperty>& changes);
    quint32 remove(const QString& name, const QStringList& slotNames);
    void reset();

    QVariantMap slotsOf(const QString& name) const;
    quint32 version(const QString& name) const;
    int userCount(const QString& name) const;

    // The control API above; call on the object's thread.
    ControlReply control(const QByteArray& method, const QByteArray& path, const QByteArray& query,
                         const QByteArray& body);

private:
    struct Object
    {
        QVariantMap data;
        quint32 version = 0;
        QList<SoClient*> users;
        QJsonArray writes;
    };

    void send(SoClient* client, const QString& name, const QList<platform::rtmp::SoEvent>& events);
    ControlReply controlWrite(const QByteArray& body);

    QHash<QString, Object> m_objects;
    // Each connection's number in the write record, from 1 in the order they first write.
    QHash<SoClient*, int> m_clientNumbers;
    int m_lastClientNumber = 0;
};
