/*
 * Converts between AMF3 bytes and QVariant trees in both directions. Decoding goes through
 * value(), which reads a marker and hands composite forms to array(), object(), vector() and
 * dictionary(), and these call value() again for their contents. Strings, objects and traits enter
 * tables as they are first read, and later references are indexes into those tables, so entries
 * must be added in exactly the sender's order. The encoder keeps matching tables for strings and
 * traits, but writes a repeated object out in full. The tables last from one call to the next
 * until reset().
 */
#include "platform/rtmp/Amf.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace platform::rtmp {

namespace detail {

// Bool is left out on purpose: it has markers of its own and must not be written as a number.
bool isIntegralType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Turns a map into a list when its keys are exactly the decimal numbers 0 to n-1, and otherwise
// returns false with *list untouched. Keys "0", "1", "2" give three items; "0" and "2" fail, since
// 2 is not below the size of 2. Items are placed by index because the map sorts its keys as text,
// with "10" before "2".
bool asIndexList(const QVariantMap& map, QVariantList* list)
{
    const qsizetype n = map.size();
    if (n == 0)
        return false;
    QVariantList items(n);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        // Leading zeros are refused because "1" and "01" would both mean place 1, leaving another
        // place unfilled.
        if (key.isEmpty() || key.size() > 10 || (key.size() > 1 && key.front() == u'0'))
            return false;
        qsizetype index = 0;
        for (const QChar c : key) {
            if (c < u'0' || c > u'9')
                return false;
            index = index * 10 + (c.unicode() - u'0');
        }
        if (index >= n)
            return false;
        // Keys are distinct, so n of them below n fill every place once.
        items[index] = it.value();
    }
    *list = std::move(items);
    return true;
}

// NaN and infinities also give an invalid date, and the encoder writes an invalid date as NaN, so
// such a date survives a round trip. A fraction of a millisecond is cut off.
QDateTime dateFromMs(double ms)
{
    // Beyond this QDateTime cannot hold it; an invalid date keeps the rest readable.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

} // namespace detail

namespace amf3 {

namespace {

// Externalizable classes whose external form is one AMF3 value; any other one has a
// private byte layout that cannot be skipped.
bool isProxyClass(const QString& name)
{
    return name == QLatin1String("flex.messaging.io.ArrayCollection")
        || name == QLatin1String("flex.messaging.io.ObjectProxy");
}

} // namespace

// Up to three bytes give seven bits each, with the high bit saying that more follow. A fourth byte
// gives all its eight bits, for 29 in total. Bytes 0x81 0x00 give (1 << 7) | 0 = 128.
quint32 readU29(ByteReader& in)
{
    quint32 v = 0;
    for (int i = 0; i < 3; ++i) {
        const quint8 b = in.u8();
        if (!(b & 0x80))
            return (v << 7) | b;
        v = (v << 7) | (b & 0x7f);
    }
    return (v << 8) | in.u8();
}

// Picks the shortest form that holds v and throws before writing anything if none does. 0x4000
// needs three bytes: 0x81 0x80 0x00.
void writeU29(ByteWriter& out, quint32 v)
{
    if (v > kMaxU29)
        throw EncodeError("AMF3: value over 29 bits");
    if (v < 0x80) {
        out.u8(quint8(v));
    } else if (v < 0x4000) {
        out.u8(quint8((v >> 7) | 0x80));
        out.u8(quint8(v & 0x7f));
    } else if (v < 0x200000) {
        out.u8(quint8((v >> 14) | 0x80));
        out.u8(quint8(((v >> 7) & 0x7f) | 0x80));
        out.u8(quint8(v & 0x7f));
    } else {
        // The last byte of the four-byte form carries eight bits, so the shifts are 22, 15 and 8
        // rather than multiples of seven. 0x200000 becomes 0x80 0xC0 0x80 0x00.
        out.u8(quint8((v >> 22) | 0x80));
        out.u8(quint8(((v >> 15) & 0x7f) | 0x80));
        out.u8(quint8(((v >> 8) & 0x7f) | 0x80));
        out.u8(quint8(v & 0xff));
    }
}

// ---- Decoder ----

void Decoder::reset()
{
    // These go together: a reference in the next input must not reach an entry left by the
    // previous one.
    m_strings.clear();
    m_objects.clear();
    m_traits.clear();
    // A decode that throws skips its pending leave() calls, so the depth has to be put back here.
    m_depth = 0;
    m_ownValues = 0;
    // The budget is counted through a pointer, which goes back to this decoder's own counter.
    m_values = &m_ownValues;
}

QVariant Decoder::decode(ByteReader& in)
{
    return value(in);
}

// Charges n values against the limit. It bounds the size of the result, which references can make
// far larger than the input.
void Decoder::count(qsizetype n)
{
    *m_values += n;
    if (*m_values > kAmfMaxValues)
        throw DecodeError("AMF3: too many values");
}

void Decoder::enter()
{
    if (++m_depth > kAmfMaxDepth)
        throw DecodeError("AMF3: nesting too deep");
}

// The low bit tells an inline string (1, with the byte length above it) from a table index (0). An
// empty string is not entered in the table; entering it would shift the later indexes away from
// the sender's.
QString Decoder::string(ByteReader& in)
{
    const quint32 u = readU29(in);
    if (!(u & 1)) {
        const quint32 index = u >> 1;
        if (index >= quint32(m_strings.size()))
            throw DecodeError("AMF3: reference to an unknown string");
        return m_strings[index];
    }
    const qsizetype n = qsizetype(u >> 1);
    if (n == 0)
        return QString(QLatin1String(""));
    QString s = in.utf8(n);
    m_strings.append(s);
    return s;
}

// Returns a finished object again and charges its full weight, since the result holds its contents
// once more. A vector of 1000 ints has weight 1000, and each reference to it adds another 1000.
QVariant Decoder::reference(quint32 index)
{
    if (index >= quint32(m_objects.size()))
        throw DecodeError("AMF3: reference to an unknown object");
    const Entry e = m_objects[index];
    // The object is still being read, so it refers to itself from inside. A QVariant tree cannot
    // hold a cycle, and the inner place gets an invalid value.
    if (!e.done)
        return QVariant();
    count(e.weight);
    return e.value;
}

// Takes the table slot before the contents are read, because indexes follow the order in which
// objects begin: an outer array gets its slot before an array inside it. finishObject() fills the
// slot later.
qsizetype Decoder::reserveObject()
{
    m_objects.append(Entry{});
    return m_objects.size() - 1;
}

// The slot is passed as an index because nested objects may grow m_objects and move its entries.
// Callers without nested values pass the current count, which makes the weight 0.
void Decoder::finishObject(qsizetype slot, const QVariant& v, qsizetype weightBefore)
{
    m_objects[slot] = Entry{v, *m_values - weightBefore, true};
}

QVariant Decoder::value(ByteReader& in)
{
    count();
    const quint8 marker = in.u8();
    switch (marker) {
    case Undefined:
        return QVariant();
    case Null:
        return QVariant::fromValue(nullptr);
    case False:
        return false;
    case True:
        return true;
    case Integer: {
        const quint32 u = readU29(in);
        // 29-bit two's complement.
        return int(u & 0x10000000 ? qint32(u) - (1 << 29) : qint32(u));
    }
    case Double:
        return in.f64();
    case String:
        return string(in);
    case XmlDocument:
    case Xml: {
        const quint32 u = readU29(in);
        if (!(u & 1))
            return reference(u >> 1);
        const qsizetype slot = reserveObject();
        const QString text = in.utf8(qsizetype(u >> 1));
        finishObject(slot, text, *m_values);
        return text;
    }
    case Date: {
        const quint32 u = readU29(in);
        if (!(u & 1))
            return reference(u >> 1);
        const qsizetype slot = reserveObject();
        const QDateTime dt = detail::dateFromMs(in.f64());
        finishObject(slot, dt, *m_values);
        return dt;
    }
    case ByteArray: {
        const quint32 u = readU29(in);
        if (!(u & 1))
            return reference(u >> 1);
        const qsizetype slot = reserveObject();
        const QByteArray bytes = in.bytes(qsizetype(u >> 1));
        finishObject(slot, bytes, *m_values);
        return bytes;
    }
    // From here on the called method reads the reference bit itself.
    case Array:
        return array(in);
    case Object:
        return object(in);
    case VectorInt:
    case VectorUint:
    case VectorDouble:
    case VectorObject:
        return vector(in, marker);
    case Dictionary:
        return dictionary(in);
    default:
        throw DecodeError("AMF3: unknown marker " + std::to_string(marker));
    }
}

// The wire order is the dense count, then named pairs up to an empty key, then the dense items.
// The result is a list if there are no named pairs, or if names and dense positions together form
// an unbroken run from 0. Otherwise it is a map, with dense items under their positions as keys.
QVariant Decoder::array(ByteReader& in)
{
    const quint32 u = readU29(in);
    if (!(u & 1))
        return reference(u >> 1);
    const qsizetype dense = qsizetype(u >> 1);
    enter();
    const qsizetype slot = reserveObject();
    const qsizetype before = *m_values;

    QVariantMap assoc;
    for (;;) {
        const QString key = string(in);
        if (key.isEmpty())
            break;
        assoc.insert(key, value(in));
    }
    // Every item takes at least one byte.
    if (dense > in.remaining())
        throw DecodeError("AMF3: array longer than the message");
    QVariant result;
    if (assoc.isEmpty()) {
        QVariantList list;
        list.reserve(dense);
        for (qsizetype i = 0; i < dense; ++i)
            list.append(value(in));
        result = list;
    } else {
        for (qsizetype i = 0; i < dense; ++i)
            assoc.insert(QString::number(i), value(in));
        QVariantList list;
        // Named pairs "0" and "1" with a dense count of 0 still come out as a list of two.
        if (detail::asIndexList(assoc, &list))
            result = list;
        else
            result = assoc;
    }
    finishObject(slot, result, before);
    leave();
    return result;
}

// The low bits of the header are flags: 1 for an inline object, 2 for inline traits, 4 for
// externalizable, 8 for dynamic. The sealed count starts at bit 4, so 0x13 means inline traits
// with one sealed member and no dynamic ones.
QVariant Decoder::object(ByteReader& in)
{
    const quint32 u = readU29(in);
    if (!(u & 1))
        return reference(u >> 1);

    // Held by value, since reading the members can append to m_traits and move its entries.
    Traits traits;
    if (!(u & 2)) {
        const quint32 index = u >> 2;
        if (index >= quint32(m_traits.size()))
            throw DecodeError("AMF3: reference to unknown traits");
        traits = m_traits[index];
    } else if (u & 4) {
        traits.externalizable = true;
        traits.className = string(in);
        m_traits.append(traits);
    } else {
        traits.dynamic = (u & 8) != 0;
        const quint32 sealed = u >> 4;
        traits.className = string(in);
        // Every name takes at least one byte.
        if (qsizetype(sealed) > in.remaining())
            throw DecodeError("AMF3: more sealed members than bytes");
        traits.sealed.reserve(sealed);
        for (quint32 i = 0; i < sealed; ++i) {
            traits.sealed.append(string(in));
            if (traits.sealed.last().isEmpty())
                throw DecodeError("AMF3: a member name is empty");
        }
        m_traits.append(traits);
    }

    enter();
    const qsizetype slot = reserveObject();
    const qsizetype before = *m_values;
    QVariant result;
    if (traits.externalizable) {
        if (!isProxyClass(traits.className))
            throw DecodeError("AMF3: externalizable class " + traits.className.toStdString());
        // The proxy and the value inside it each take a slot of their own if the inner one is an
        // object, so the slot reserved above is needed to keep later indexes right.
        result = value(in);
    } else {
        QVariantMap map;
        if (!traits.className.isEmpty())
            map.insert(kAmfClassKey, traits.className);
        // Checked again because traits taken by reference cost a few bytes however many names they
        // have, and each name still needs a value of at least one byte.
        if (traits.sealed.size() > in.remaining())
            throw DecodeError("AMF3: more sealed members than bytes");
        for (const QString& name : std::as_const(traits.sealed))
            map.insert(name, value(in));
        if (traits.dynamic) {
            for (;;) {
                const QString key = string(in);
                if (key.isEmpty())
                    break;
                map.insert(key, value(in));
            }
        }
        result = map;
    }
    finishObject(slot, result, before);
    leave();
    return result;
}

// Reads the int, uint, double and object vectors into a plain list. The fixed-length flag and the
// element type name are read past and not kept.
QVariant Decoder::vector(ByteReader& in, quint8 marker)
{
    const quint32 u = readU29(in);
    if (!(u & 1))
        return reference(u >> 1);
    const qsizetype n = qsizetype(u >> 1);
    in.u8(); // fixed-length flag
    const qsizetype itemSize = marker == VectorDouble ? 8 : marker == VectorObject ? 1 : 4;
    // Dividing the bytes left, rather than multiplying n, keeps the test free of overflow. It
    // comes before reserve(), so a false length cannot cause a large allocation.
    if (n > in.remaining() / itemSize)
        throw DecodeError("AMF3: vector longer than the message");
    enter();
    const qsizetype slot = reserveObject();
    const qsizetype before = *m_values;
    QVariantList list;
    list.reserve(n);
    if (marker == VectorObject) {
        // Read through string() even though it is dropped, because it may take an entry in the
        // string table.
        string(in); // element type name
        for (qsizetype i = 0; i < n; ++i)
            list.append(value(in));
    } else {
        // Numeric items do not pass through value(), so they are counted here in one go.
        count(n);
        for (qsizetype i = 0; i < n; ++i) {
            if (marker == VectorInt)
                list.append(int(in.s32()));
            else if (marker == VectorUint)
                list.append(double(in.u32()));
            else
                list.append(in.f64());
        }
    }
    finishObject(slot, list, before);
    leave();
    return list;
}

// Keys may be of any AMF3 type but become text here, so the integer 5 and the string "5" share an
// entry and the later one wins. A key with no text form, such as an array, ends the decode.
QVariant Decoder::dictionary(ByteReader& in)
{
    const quint32 u = readU29(in);
    if (!(u & 1))
        return reference(u >> 1);
    const qsizetype n = qsizetype(u >> 1);
    in.u8(); // weak-keys flag
    // Every key and every value takes at least one byte.
    if (n > in.remaining() / 2)
        throw DecodeError("AMF3: dictionary longer than the message");
    enter();
    const qsizetype slot = reserveObject();
    const qsizetype before = *m_values;
    QVariantMap map;
    for (qsizetype i = 0; i < n; ++i) {
        const QString key = value(in).toString();
        if (key.isEmpty())
            throw DecodeError("AMF3: a dictionary key reads as an empty name");
        map.insert(key, value(in));
    }
    finishObject(slot, map, before);
    leave();
    return map;
}

// ---- Encoder ----

void Encoder::reset()
{
    m_strings.clear();
    m_traits.clear();
}

void Encoder::encode(ByteWriter& out, const QVariant& v)
{
    value(out, v, 0);
}

// Writes a string without a marker, as used for values, member names and class names. The first
// "abc" goes out as 0x07 and three bytes, (3 << 1) | 1 being 7; if it took index 0, the next one
// is the single byte 0x00.
void Encoder::string(ByteWriter& out, const QString& s)
{
    if (s.isEmpty()) {
        out.u8(0x01);
        return;
    }
    const auto it = m_strings.constFind(s);
    if (it != m_strings.cend()) {
        writeU29(out, quint32(*it) << 1);
        return;
    }
    // The length on the wire counts UTF-8 bytes, not QString characters.
    const QByteArray utf8 = s.toUtf8();
    if (utf8.size() > qsizetype(kMaxU29 >> 1))
        throw EncodeError("AMF3: string too long");
    writeU29(out, (quint32(utf8.size()) << 1) | 1);
    out.bytes(utf8);
    // An index past this bound would not fit in a reference. Later strings are then written
    // inline, and the indexes already given out stay valid.
    if (m_strings.size() < qsizetype(kMaxU29 >> 1))
        m_strings.insert(s, int(m_strings.size()));
}

// Writes what follows the Object marker. All objects get the same kind of traits, dynamic with no
// sealed members, so the class name alone identifies an entry in m_traits. If the first object has
// no class, the next such one starts with (0 << 2) | 1 = 0x01.
void Encoder::object(ByteWriter& out, const QVariantMap& map, int depth)
{
    const QString className = map.value(kAmfClassKey).toString();
    const auto it = m_traits.constFind(className);
    if (it != m_traits.cend()) {
        writeU29(out, (quint32(*it) << 2) | 1);
    } else {
        // Inline traits, not externalizable, dynamic, no sealed members.
        writeU29(out, 0x0B);
        string(out, className);
        m_traits.insert(className, int(m_traits.size()));
    }
    for (auto m = map.cbegin(); m != map.cend(); ++m) {
        if (m.key() == kAmfClassKey)
            continue;
        // An empty name ends the member list, so written here it would cut the object short for
        // the reader.
        if (m.key().isEmpty())
            throw EncodeError("AMF3: a member name is empty");
        string(out, m.key());
        value(out, m.value(), depth + 1);
    }
    out.u8(0x01);
}

// Picks the form by the exact type held, not by what the value could convert to: the string "5"
// stays a string. Depth grows by one for each list or map entered.
void Encoder::value(ByteWriter& out, const QVariant& v, int depth)
{
    if (depth > kAmfMaxDepth)
        throw EncodeError("AMF3: nesting too deep");
    const int type = v.typeId();
    if (!v.isValid()) {
        out.u8(Undefined);
    } else if (type == QMetaType::Nullptr) {
        out.u8(Null);
    } else if (type == QMetaType::Bool) {
        out.u8(v.toBool() ? True : False);
    } else if (detail::isIntegralType(type)) {
        const bool isUnsigned = type == QMetaType::ULongLong || type == QMetaType::ULong
            || type == QMetaType::UInt;
        // Both readings are taken because an unsigned value above the signed 64-bit range would
        // turn negative as qlonglong and could pass for a small integer.
        const qulonglong uv = v.toULongLong();
        const qlonglong sv = v.toLongLong();
        if (isUnsigned ? uv <= qulonglong(kMaxInteger) : (sv >= kMinInteger && sv <= kMaxInteger)) {
            out.u8(Integer);
            // The mask keeps the low 29 bits of a negative number: -1 becomes 0x1FFFFFFF, which
            // the decoder turns back into -1.
            writeU29(out, quint32(isUnsigned ? qint64(uv) : sv) & kMaxU29);
        } else {
            out.u8(Double);
            // Integers outside the 29-bit range go out as doubles, which are exact up to 2^53 and
            // rounded beyond it.
            out.f64(isUnsigned ? double(uv) : double(sv));
        }
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        out.u8(Double);
        out.f64(v.toDouble());
    } else if (type == QMetaType::QString) {
        out.u8(String);
        string(out, v.toString());
    } else if (type == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        out.u8(Date);
        // Just the inline flag; the remaining bits carry nothing for a date.
        writeU29(out, 1);
        out.f64(dt.isValid() ? double(dt.toMSecsSinceEpoch()) : std::nan(""));
    } else if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        out.u8(Object);
        object(out, v.toMap(), depth);
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        if (list.size() > qsizetype(kMaxU29 >> 1))
            throw EncodeError("AMF3: array too long");
        out.u8(Array);
        writeU29(out, (quint32(list.size()) << 1) | 1);
        out.u8(0x01); // no associative part
        for (const QVariant& item : list)
            value(out, item, depth + 1);
    } else if (type == QMetaType::QByteArray) {
        const QByteArray bytes = v.toByteArray();
        if (bytes.size() > qsizetype(kMaxU29 >> 1))
            throw EncodeError("AMF3: byte array too long");
        out.u8(ByteArray);
        writeU29(out, (quint32(bytes.size()) << 1) | 1);
        out.bytes(bytes);
    } else {
        // Failing here keeps an unsupported type from being silently written as something else.
        throw EncodeError(std::string("AMF3: no form for ") + v.typeName());
    }
}

} // namespace amf3

} // namespace platform::rtmp
