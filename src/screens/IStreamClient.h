#pragma once

#include <QVariantMap>

// The client of a stream player: the data messages of its streams arrive here by handler
// name. A player without a client drops them.
class IStreamClient
{
public:
    virtual ~IStreamClient() = default;
    virtual void onMetaData(const QVariantMap& info) { Q_UNUSED(info); }
    virtual void onPlayStatus(const QVariantMap& info) { Q_UNUSED(info); }
    virtual void onXMPData(const QVariantMap& info) { Q_UNUSED(info); }
};
