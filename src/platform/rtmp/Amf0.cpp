/*
 * Turns AMF0 bytes into QVariant trees and back. Decoding is one recursive value() that picks a
 * form by marker byte; each object or array takes a slot in a reference table before its members
 * are read, so that later references find it by index. A value counter and a nesting depth follow
 * the recursion and pass on into the AMF3 decoder at a switch marker. Encoding recurses through
 * encodeValue() and writes objects inline, without references. Failures are thrown, and nothing
 * here rewinds the reader or writer.
 */
#include "platform/rtmp/Amf.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace platform::rtmp::amf0 {

namespace {

// Holds the reference table for one decode() or decodeAll() call. A throw leaves m_depth raised
// and slots unfinished, so an instance is not to be used again after one.
class Decoder
{
public:
    // With a caller's counter, m_values refers to it directly, so that counter must outlive the
    // decoder and adds up over several calls.
    explicit Decoder(qsizetype* values = nullptr) : m_values(values ? *values : m_ownValues) {}
    QVariant value(ByteReader& in);

private:
    struct Entry
    {
        QVariant value;
        // Values inside the container, without the container itself; each reference to it is
        // charged this much again.
        qsizetype weight = 0;
        bool done = false;
    };

    QVariantMap properties(ByteReader& in, QVariantMap map);
    // Called before any member is read, so slots are numbered in the order containers open: an
    // outer object gets 0, the first one inside it 1.
    qsizetype reserve()
    {
        m_refs.append(Entry{});
        return m_refs.size() - 1;
    }
    void finish(qsizetype slot, const QVariant& v, qsizetype weightBefore)
    {
        m_refs[slot] = Entry{v, m_values - weightBefore, true};
    }
    void count(qsizetype n = 1)
    {
        m_values += n;
        if (m_values > kAmfMaxValues)
            throw DecodeError("AMF0: too many values");
    }
    void enter()
    {
        if (++m_depth > kAmfMaxDepth)
            throw DecodeError("AMF0: nesting too deep");
    }

    QList<Entry> m_refs;
    int m_depth = 0;
    qsizetype m_ownValues = 0;
    qsizetype& m_values;
};

QVariantMap Decoder::properties(ByteReader& in, QVariantMap map)
{
    for (;;) {
        const QString key = readUtf8(in);
        // An empty name alone does not end the list, only the bytes 00 00 09 do, so a member with
        // an empty name is kept. A repeated name overwrites the earlier value.
        if (key.isEmpty() && in.peekU8() == ObjectEnd) {
            in.u8();
            return map;
        }
        map.insert(key, value(in));
    }
}

QVariant Decoder::value(ByteReader& in)
{
    count();
    const quint8 marker = in.u8();
    switch (marker) {
    case Number:
        return in.f64();
    case Boolean:
        return in.u8() != 0;
    case String:
        return readUtf8(in);
    case LongString:
    case XmlDocument: {
        const quint32 n = in.u32();
        return in.utf8(qsizetype(n));
    }
    case Null:
        return QVariant::fromValue(nullptr);
    case Undefined:
    case Unsupported:
        return QVariant();
    case Date: {
        const double ms = in.f64();
        in.s16(); // time zone: reserved, always 0 from current writers
        return detail::dateFromMs(ms);
    }
    case Object:
    case EcmaArray:
    case TypedObject: {
        enter();
        const qsizetype slot = reserve();
        const qsizetype before = m_values;
        QVariantMap map;
        if (marker == EcmaArray)
            in.u32(); // the count is a hint only; the end marker decides
        if (marker == TypedObject)
            map.insert(kAmfClassKey, readUtf8(in));
        map = properties(in, std::move(map));
        QVariantList list;
        // Keys "0" and "1" become a two-item list, while "0" and "2" stay a map. The slot stores
        // this final form, so a reference yields the same.
        const QVariant result = marker == EcmaArray && detail::asIndexList(map, &list) ? QVariant(list) : QVariant(map);
        finish(slot, result, before);
        --m_depth;
        return result;
    }
    case StrictArray: {
        enter();
        const qsizetype slot = reserve();
        const qsizetype before = m_values;
        const quint32 n = in.u32();
        // Every item takes at least one byte.
        if (qsizetype(n) > in.remaining())
            throw DecodeError("AMF0: strict array longer than the message");
        QVariantList list;
        // The check above bounds this allocation too: a count of 4 billion in a 20-byte body is
        // refused before it.
        list.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            list.append(value(in));
        finish(slot, list, before);
        --m_depth;
        return list;
    }
    case Reference: {
        const quint16 index = in.u16();
        if (index >= m_refs.size())
            throw DecodeError("AMF0: reference to an unknown object");
        const Entry& e = m_refs[index];
        if (!e.done)
            return QVariant();
        // An array of three numbers has weight 3, so a reference to it costs 1 for itself and 3
        // here, as much as the array did. Without this, references nested in arrays could multiply
        // the tree unseen by the limit.
        count(e.weight);
        return e.value;
    }
    case AvmPlus: {
        amf3::Decoder inner;
        // The depth goes in as a copy and the counter as a pointer, so AMF3 values use up the same
        // limit. AMF3 objects take no slot in m_refs.
        inner.setBudget(m_depth, &m_values);
        // The AMF3 decoder counts the value itself.
        --m_values;
        return inner.decode(in);
    }
    case MovieClip:
    case RecordSet:
    case ObjectEnd:
    default:
        throw DecodeError("AMF0: unexpected marker " + std::to_string(marker));
    }
}

void encodeValue(ByteWriter& out, const QVariant& v, int depth);

void encodeProperties(ByteWriter& out, const QVariantMap& map, int depth)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The class name was written ahead of the members, or is dropped when empty.
        if (it.key() == kAmfClassKey)
            continue;
        writeUtf8(out, it.key());
        encodeValue(out, it.value(), depth + 1);
    }
    // An empty name, then the end marker: the three bytes properties() stops at.
    out.u16(0);
    out.u8(ObjectEnd);
}

void encodeValue(ByteWriter& out, const QVariant& v, int depth)
{
    if (depth > kAmfMaxDepth)
        throw EncodeError("AMF0: nesting too deep");
    const int type = v.typeId();
    if (!v.isValid()) {
        out.u8(Undefined);
    } else if (type == QMetaType::Nullptr) {
        out.u8(Null);
    } else if (type == QMetaType::Bool) {
        out.u8(Boolean);
        out.u8(v.toBool() ? 1 : 0);
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        out.u8(Number);
        out.f64(v.toDouble());
    } else if (detail::isIntegralType(type)) {
        out.u8(Number);
        // Unsigned 64-bit values above the signed range would not fit toLongLong(). Beyond 2^53 a
        // double rounds integers of either kind.
        out.f64(type == QMetaType::ULongLong || type == QMetaType::ULong ? double(v.toULongLong())
                                                                         : double(v.toLongLong()));
    } else if (type == QMetaType::QString) {
        const QByteArray utf8 = v.toString().toUtf8();
        // The limit is on UTF-8 bytes, not characters: 40000 letters of two bytes each make 80000
        // and take the long form.
        if (utf8.size() > 0xFFFF) {
            if (utf8.size() > 0xFFFFFFFFLL)
                throw EncodeError("AMF0: string too long");
            out.u8(LongString);
            out.u32(quint32(utf8.size()));
        } else {
            out.u8(String);
            out.u16(quint16(utf8.size()));
        }
        out.bytes(utf8);
    } else if (type == QMetaType::QDateTime) {
        out.u8(Date);
        const QDateTime dt = v.toDateTime();
        // An invalid date still has to fill the eight bytes, so it goes out as NaN.
        out.f64(dt.isValid() ? double(dt.toMSecsSinceEpoch()) : std::nan(""));
        out.s16(0);
    } else if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        // Also turns a hash into a map, so its members are written in key order.
        QVariantMap map = v.toMap();
        const auto cls = map.constFind(kAmfClassKey);
        if (cls != map.cend() && !cls->toString().isEmpty()) {
            out.u8(TypedObject);
            writeUtf8(out, cls->toString());
        } else {
            out.u8(Object);
        }
        encodeProperties(out, map, depth);
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        out.u8(StrictArray);
        out.u32(quint32(list.size()));
        for (const QVariant& item : list)
            encodeValue(out, item, depth + 1);
    } else if (type == QMetaType::QByteArray) {
        // AMF0 has no byte array; the AMF3 one is reached through the switch.
        encodeAmf3(out, v);
    } else {
        throw EncodeError(std::string("AMF0: no form for ") + v.typeName());
    }
}

} // namespace

QString readUtf8(ByteReader& in)
{
    const quint16 n = in.u16();
    return in.utf8(n);
}

void writeUtf8(ByteWriter& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 0xFFFF)
        throw EncodeError("AMF0: name longer than 65535 bytes");
    out.u16(quint16(utf8.size()));
    out.bytes(utf8);
}

QVariant decode(ByteReader& in, qsizetype* valuesUsed)
{
    Decoder d(valuesUsed);
    return d.value(in);
}

QVariantList decodeAll(ByteReader& in, qsizetype* valuesUsed)
{
    // One reference table for the whole body, as one message shares it.
    Decoder d(valuesUsed);
    QVariantList values;
    while (!in.atEnd())
        values.append(d.value(in));
    return values;
}

void encode(ByteWriter& out, const QVariant& value)
{
    encodeValue(out, value, 0);
}

void encodeAmf3(ByteWriter& out, const QVariant& value)
{
    out.u8(AvmPlus);
    amf3::Encoder e;
    e.encode(out, value);
}

} // namespace platform::rtmp::amf0
