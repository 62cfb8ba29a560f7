#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

// What the command channel needs of the media server: one connection at a time and the
// lesson's remote shared object on it. Kept behind this seam so that the channel's rules
// can be exercised without a server.
class ICommandTransport
{
public:
    // Events of the current connection and shared object only; after close() or a new
    // connect() nothing of the earlier ones is delivered.
    struct Listener {
        std::function<void(const QString& code)> connectionStatus;   // "NetConnection.Connect.*"
        std::function<void(const QString& code)> sharedObjectStatus; // status codes of the object
        // One synchronisation: items {"code": "change"|"success"|..., "name": slot}.
        std::function<void(const QVariantList& changes)> sync;
    };

    using Factory = std::function<std::unique_ptr<ICommandTransport>()>;

    virtual ~ICommandTransport() = default;

    virtual void setListener(Listener listener) = 0;
    // Opens a new connection to url, closing any earlier one and its shared object.
    virtual void connect(const QString& url) = 0;
    // Opens the remote shared object of that name on the current connection's URI.
    virtual void openSharedObject(const QString& name) = 0;
    // Connects the same shared object on the same connection again.
    virtual void reconnectSharedObject() = 0;
    // Closes and forgets the shared object and the connection.
    virtual void close() = 0;

    virtual bool hasSharedObject() const = 0;
    // True once the shared object holds the server's view of the slots and can be written.
    virtual bool isSynchronised() const = 0;
    // The slots as last synchronised; empty without a shared object.
    virtual QVariantMap data() const = 0;
    // Sets the slot and has the server pass it on even when it equals the slot's value:
    // exactly one change request.
    virtual void write(const QString& slot, const QVariant& value) = 0;
};
