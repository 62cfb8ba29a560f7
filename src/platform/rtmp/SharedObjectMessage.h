#pragma once

// Body of an RTMP shared-object message.
//
// Message type 19 carries it in AMF0, type 16 in AMF3 (the same numbering as command
// messages 20 / 17 and data messages 18 / 15). Layout:
//   [type 16 only: one encoding byte, 0x00]
//   name     UI16 length + UTF-8
//   version  UI32
//   flags    UI32 (non-zero: persistent), then UI32 reserved
//   events   { type UI8, data length UI32, data } up to the end of the body
// Event data:
//   request change, change : { name UI16+UTF-8, value } ... ; the value is AMF0 in type 19
//                            and the AVM+ switch marker 0x11 followed by AMF3 in type 16
//                            (either form is read in both)
//   success, remove, request remove : { name UI16+UTF-8 } ...
//   send message           : AMF values one after another (the handler name first)
//   status                 : code UI16+UTF-8, level UI16+UTF-8
//   use, release, clear, use success : empty
// Events of an unknown type are skipped on decode.

#include "platform/rtmp/Amf.h"
#include "platform/rtmp/RtmpConstants.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform::rtmp {

enum class SoEventType : quint8 {
    Use = 1,
    Release = 2,
    RequestChange = 3,
    Change = 4,
    Success = 5,
    SendMessage = 6,
    Status = 7,
    Clear = 8,
    Remove = 9,
    RequestRemove = 10,
    UseSuccess = 11,
};

struct SoProperty
{
    QString name;
    QVariant value;
    bool operator==(const SoProperty&) const = default;
};

// One event; which fields it uses depends on its type (see above).
struct SoEvent
{
    SoEventType type = SoEventType::Use;
    QList<SoProperty> properties; // request change, change
    QStringList names;            // success, remove, request remove
    QVariantList values;          // send message
    QString code;                 // status
    QString level;                // status

    static SoEvent of(SoEventType type) { return SoEvent{type, {}, {}, {}, {}, {}}; }
    static SoEvent change(SoEventType type, const QString& name, const QVariant& value)
    {
        return SoEvent{type, {SoProperty{name, value}}, {}, {}, {}, {}};
    }
    static SoEvent named(SoEventType type, const QString& name)
    {
        return SoEvent{type, {}, {name}, {}, {}, {}};
    }
};

struct SharedObjectMessage
{
    static constexpr quint32 kPersistentFlag = 2;

    QString name;
    quint32 version = 0;
    quint32 flags = 0;
    QList<SoEvent> events;

    bool persistent() const { return flags != 0; }

    // RTMP message type id for the encoding, and back.
    static quint8 typeId(ObjectEncoding encoding)
    {
        return encoding == ObjectEncoding::Amf3 ? MessageType::SharedObjectAmf3
                                                : MessageType::SharedObjectAmf0;
    }
    static bool isSharedObjectType(quint8 typeId)
    {
        return typeId == MessageType::SharedObjectAmf0 || typeId == MessageType::SharedObjectAmf3;
    }
    static ObjectEncoding encodingOf(quint8 typeId)
    {
        return typeId == MessageType::SharedObjectAmf3 ? ObjectEncoding::Amf3 : ObjectEncoding::Amf0;
    }

    // Throws DecodeError on a body that is cut short or malformed.
    static SharedObjectMessage decode(QByteArrayView body, ObjectEncoding encoding);
    // Throws EncodeError on a value AMF cannot carry or a name over 65535 bytes.
    QByteArray encode(ObjectEncoding encoding) const;
};

} // namespace platform::rtmp
