#pragma once

// A client's remote shared object on a NetConnection, Flash style:
//   auto* so = SharedObject::getRemote("lesson1", nc->uri(), false, owner);
//   QObject::connect(so, &SharedObject::sync, ..., [](const QVariantList& changeList) {
//       each item {"code": "change"|"success"|"reject"|"clear"|"delete", "name": slot}
//   });
//   so->connect(nc);                     // "use" once nc is connected
//   so->setProperty("slot", "text");     // request a change (skipped when equal)
//   so->setDirty("slot");                // send the current value all the same
//   so->close();                         // "release"
// One sync per server message that changed anything; status events come as netStatus.
// Values travel in the connection's object encoding (AMF3 by default).

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

namespace platform::rtmp {

class NetConnection;
struct SharedObjectMessage;

class SharedObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap data READ data NOTIFY dataChanged)

public:
    SharedObject(const QString& name, const QString& uri, bool persistent, QObject* parent = nullptr);
    ~SharedObject() override;

    static SharedObject* getRemote(const QString& name, const QString& uri, bool persistent,
                                   QObject* parent = nullptr);

    // Follows the connection: "use" is sent now when it is connected, else when it
    // connects. Another connection replaces the current one.
    void connect(NetConnection* connection);
    void close();

    QString name() const { return m_name; }
    QString uri() const { return m_uri; }
    bool persistent() const { return m_persistent; }
    // True between the server's use success and close or the connection's end.
    bool isConnected() const { return m_synchronised; }
    QVariantMap data() const { return m_data; }

    // Sets the local value and asks the server to change it; a value equal to the local
    // one is not sent. An invalid QVariant removes the slot. Hides QObject::setProperty.
    // While the object is not synchronised the request is held (the latest per slot, in
    // the order of the latest requests) and sent once the server's view has arrived: a
    // set when the slot does not hold that value there, a removal when the slot exists.
    void setProperty(const QString& name, const QVariant& value);
    // Sends the current value all the same (held like a set while not synchronised).
    void setDirty(const QString& name);
    // Calls a handler on every client of the object.
    void send(const QString& handler, const QVariantList& args = {});

signals:
    void sync(const QVariantList& changeList);
    void netStatus(const QVariantMap& info);
    void message(const QString& handler, const QVariantList& args);
    void dataChanged();

private:
    friend class NetConnection;

    void connectionOpened();
    void connectionClosed();
    void handleMessage(const SharedObjectMessage& message);
    void sendUse();
    void sendEvents(const QList<struct SoEvent>& events);
    void requestChange(const QString& name);
    void hold(const QString& name, const QVariant& value, bool force);
    // Sends the held requests over the server's view; true when the data changed.
    bool sendHeld();

    QString m_name;
    QString m_uri;
    bool m_persistent = false;
    QPointer<NetConnection> m_connection;
    bool m_synchronised = false;
    bool m_useSent = false;
    quint32 m_version = 0;
    QVariantMap m_data;
    QSet<QString> m_pending; // slots whose change this client asked for
    struct Held
    {
        QString name;
        QVariant value; // invalid: a removal
        bool force = false; // sent even when the server holds the value
    };
    QList<Held> m_held; // requests made while not synchronised, oldest first
};

} // namespace platform::rtmp
