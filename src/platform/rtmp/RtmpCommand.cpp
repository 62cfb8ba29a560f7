#include "platform/rtmp/RtmpCommand.h"

#include "platform/rtmp/Amf.h"
#include "platform/rtmp/RtmpConstants.h"

namespace platform::rtmp {

namespace {

// Type 17 and 15 bodies open with one format byte (0) before AMF0 values that may switch
// to AMF3 value by value.
QVariantList decodeValues(const Message& m, bool amf3Form)
{
    ByteReader in(QByteArrayView(m.payload));
    if (amf3Form && !in.atEnd() && in.peekU8() == 0)
        in.u8();
    return amf0::decodeAll(in);
}

} // namespace

bool isCommandType(quint8 type)
{
    return type == MessageType::CommandAmf0 || type == MessageType::CommandAmf3;
}

bool isDataType(quint8 type)
{
    return type == MessageType::DataAmf0 || type == MessageType::DataAmf3;
}

QVariant amfNull()
{
    return QVariant::fromValue(nullptr);
}

Command decodeCommand(const Message& m)
{
    QVariantList values = decodeValues(m, m.type == MessageType::CommandAmf3);
    if (values.isEmpty() || values.first().typeId() != QMetaType::QString)
        throw DecodeError("command without a name");
    Command c;
    c.name = values.takeFirst().toString();
    if (!values.isEmpty()) {
        const QVariant txn = values.takeFirst();
        c.transactionId = txn.canConvert<double>() ? txn.toDouble() : 0;
    }
    c.args = std::move(values);
    return c;
}

QByteArray encodeCommand(const QString& name, double transactionId, const QVariantList& args)
{
    ByteWriter out;
    amf0::encode(out, name);
    amf0::encode(out, transactionId);
    for (const QVariant& v : args)
        amf0::encode(out, v);
    return out.take();
}

DataMessage decodeData(const Message& m)
{
    QVariantList values = decodeValues(m, m.type == MessageType::DataAmf3);
    if (values.isEmpty() || values.first().typeId() != QMetaType::QString)
        throw DecodeError("data message without a handler name");
    DataMessage d;
    d.handler = values.takeFirst().toString();
    // A server relaying what a publisher set keeps the "@setDataFrame" wrapper.
    if (d.handler == QLatin1String("@setDataFrame") && !values.isEmpty()
        && values.first().typeId() == QMetaType::QString)
        d.handler = values.takeFirst().toString();
    d.args = std::move(values);
    return d;
}

QByteArray encodeData(const QString& handler, const QVariantList& args)
{
    ByteWriter out;
    amf0::encode(out, handler);
    for (const QVariant& v : args)
        amf0::encode(out, v);
    return out.take();
}

} // namespace platform::rtmp
