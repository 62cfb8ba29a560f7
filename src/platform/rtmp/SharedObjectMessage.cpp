/*
 * Translates between the raw bytes of an RTMP shared-object body and a SharedObjectMessage.
 * Decoding reads the header fields, then cuts out each event's data by its length and gives
 * decodeEvent a reader over just that slice. Encoding runs the same steps backwards through
 * encodeEvent and fills in each length afterwards. The two switches group the event types alike
 * and must stay in step, or a message written here would not read back the same.
 */
#include "platform/rtmp/SharedObjectMessage.h"

namespace platform::rtmp {

namespace {

// Relies on the enum values running without gaps from Use to UseSuccess. A type added after
// UseSuccess is skipped by decode until this upper bound moves.
bool knownType(quint8 t)
{
    return t >= quint8(SoEventType::Use) && t <= quint8(SoEventType::UseSuccess);
}

// The reader holds one event's data, so atEnd() means the end of this event, not of the body. An
// event with no data gives empty lists. values is the running count that decode shares between all
// events.
SoEvent decodeEvent(SoEventType type, ByteReader& in, qsizetype* values)
{
    SoEvent e = SoEvent::of(type);
    switch (type) {
    case SoEventType::RequestChange:
    case SoEventType::Change:
        while (!in.atEnd()) {
            SoProperty p;
            p.name = amf0::readUtf8(in);
            // Either an AMF0 value or the AVM+ switch and an AMF3 value.
            p.value = amf0::decode(in, values);
            e.properties.append(std::move(p));
        }
        break;
    case SoEventType::Success:
    case SoEventType::Remove:
    case SoEventType::RequestRemove:
        while (!in.atEnd())
            e.names.append(amf0::readUtf8(in));
        break;
    case SoEventType::SendMessage:
        // The handler name is not split off; it stays as the first element of values.
        e.values = amf0::decodeAll(in, values);
        break;
    case SoEventType::Status:
        e.code = amf0::readUtf8(in);
        e.level = amf0::readUtf8(in);
        break;
    case SoEventType::Use:
    case SoEventType::Release:
    case SoEventType::Clear:
    case SoEventType::UseSuccess:
        break;
    }
    return e;
}

void encodeValue(ByteWriter& out, const QVariant& v, ObjectEncoding encoding)
{
    if (encoding == ObjectEncoding::Amf3)
        amf0::encodeAmf3(out, v);
    else
        amf0::encode(out, v);
}

void encodeEvent(ByteWriter& out, const SoEvent& e, ObjectEncoding encoding)
{
    switch (e.type) {
    case SoEventType::RequestChange:
    case SoEventType::Change:
        for (const SoProperty& p : e.properties) {
            amf0::writeUtf8(out, p.name);
            encodeValue(out, p.value, encoding);
        }
        break;
    case SoEventType::Success:
    case SoEventType::Remove:
    case SoEventType::RequestRemove:
        for (const QString& name : e.names)
            amf0::writeUtf8(out, name);
        break;
    case SoEventType::SendMessage:
        for (const QVariant& v : e.values)
            encodeValue(out, v, encoding);
        break;
    case SoEventType::Status:
        amf0::writeUtf8(out, e.code);
        amf0::writeUtf8(out, e.level);
        break;
    case SoEventType::Use:
    case SoEventType::Release:
    case SoEventType::Clear:
    case SoEventType::UseSuccess:
        break;
    }
}

} // namespace

SharedObjectMessage SharedObjectMessage::decode(QByteArrayView body, ObjectEncoding encoding)
{
    ByteReader in(body);
    if (encoding == ObjectEncoding::Amf3) {
        // This byte comes before the name and must be consumed first, otherwise the name's length
        // would be read one byte too early.
        const quint8 lead = in.u8();
        if (lead != 0)
            throw DecodeError("shared object: unknown encoding byte " + std::to_string(lead));
    }
    SharedObjectMessage m;
    m.name = amf0::readUtf8(in);
    m.version = in.u32();
    m.flags = in.u32();
    in.u32(); // reserved
    // One size limit for the whole body, however its values are split into events.
    qsizetype values = 0;
    while (!in.atEnd()) {
        const quint8 type = in.u8();
        const quint32 length = in.u32();
        // view() throws when the length runs past the body.
        ByteReader data(in.view(qsizetype(length)));
        // The data has already been taken from the body here, so skipping an unknown type leaves
        // the reader at the next event's type byte.
        if (!knownType(type))
            continue;
        m.events.append(decodeEvent(SoEventType(type), data, &values));
    }
    return m;
}

QByteArray SharedObjectMessage::encode(ObjectEncoding encoding) const
{
    ByteWriter out;
    if (encoding == ObjectEncoding::Amf3)
        out.u8(0);
    amf0::writeUtf8(out, name);
    out.u32(version);
    out.u32(flags);
    out.u32(0);
    for (const SoEvent& e : events) {
        out.u8(quint8(e.type));
        // The length is known only once the data is written, so a zero holds its place. For a
        // Success event naming "slot", the data is 2 + 4 = 6 bytes; the size has grown by 10 since
        // at, and taking off the 4 length bytes gives 6.
        const qsizetype at = out.size();
        out.u32(0);
        encodeEvent(out, e, encoding);
        const qsizetype length = out.size() - at - 4;
        if (length > qsizetype(0xFFFFFFFF))
            throw EncodeError("shared object: event too long");
        out.patchU32(at, quint32(length));
    }
    return out.take();
}

} // namespace platform::rtmp
