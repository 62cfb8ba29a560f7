#pragma once

#include "engine/ICommandTransport.h"

#include <QObject>
#include <QPointer>

namespace platform::rtmp {
class NetConnection;
class SharedObject;
} // namespace platform::rtmp

// The command channel's transport over the RTMP client: a fresh NetConnection for each
// connect() and a non-persistent remote shared object on it, both in AMF3.
class RtmpCommandTransport : public QObject, public ICommandTransport
{
    Q_OBJECT
public:
    explicit RtmpCommandTransport(QObject* parent = nullptr);
    ~RtmpCommandTransport() override;

    static ICommandTransport::Factory factory();

    void setListener(Listener listener) override;
    void connect(const QString& url) override;
    void openSharedObject(const QString& name) override;
    void reconnectSharedObject() override;
    void close() override;

    bool hasSharedObject() const override;
    bool isSynchronised() const override;
    QVariantMap data() const override;
    void write(const QString& slot, const QVariant& value) override;

private:
    void closeSharedObject();

    Listener m_listener;
    QPointer<platform::rtmp::NetConnection> m_connection;
    QPointer<platform::rtmp::SharedObject> m_sharedObject;
};
