#pragma once

// Bodies of command messages (types 20 and 17) and data messages (18 and 15): a name, for
// commands a transaction id, then AMF values. This side always writes AMF0 (type 20/18),
// which every server reads; both forms are read. Decoding throws DecodeError.

#include "platform/rtmp/ChunkStream.h"

#include <QString>
#include <QVariantList>

namespace platform::rtmp {

struct Command
{
    QString name;
    double transactionId = 0;
    QVariantList args; // the command object first, then the arguments
};

struct DataMessage
{
    QString handler;
    QVariantList args;
};

bool isCommandType(quint8 type);
bool isDataType(quint8 type);

Command decodeCommand(const Message& message);
QByteArray encodeCommand(const QString& name, double transactionId, const QVariantList& args);
DataMessage decodeData(const Message& message);
QByteArray encodeData(const QString& handler, const QVariantList& args);

// The AMF null that commands put where they have no command object.
QVariant amfNull();

} // namespace platform::rtmp
