#pragma once

// AMF0 and AMF3 values as QVariant.
//
// Decoded forms:
//   number / AMF3 double          -> double
//   AMF3 integer                  -> int
//   boolean / AMF3 true, false    -> bool
//   string, long string           -> QString
//   XML document / AMF3 XML       -> QString
//   object, ECMA array            -> QVariantMap
//   ECMA array keyed "0" to "n-1" -> QVariantList (n >= 1; servers send arrays back so)
//   typed object                  -> QVariantMap with the class name under kAmfClassKey
//   strict array / AMF3 dense array, AMF3 vectors -> QVariantList
//   AMF3 array with an associative part -> QVariantMap (dense items under "0", "1", ...),
//                                    a QVariantList when all keys together are "0" to "n-1"
//   AMF3 dictionary               -> QVariantMap (keys as text)
//   date                          -> QDateTime in UTC (time-zone field ignored)
//   null                          -> QVariant::fromValue(nullptr)
//   undefined, unsupported        -> QVariant()
//   AMF3 ByteArray                -> QByteArray
//
// Encoded forms: QVariant() -> undefined; nullptr -> null; bool; integral types -> AMF0
// number / AMF3 integer when it fits 29 bits (double otherwise); double, float -> number;
// QString -> string (AMF0 long string above 65535 UTF-8 bytes); QDateTime -> date;
// QVariantMap / QVariantHash -> anonymous object (typed when it holds kAmfClassKey);
// QVariantList / QStringList -> strict (dense) array; QByteArray -> AMF3 ByteArray (in
// AMF0 through the AMF3 switch). Anything else throws EncodeError.
//
// An object member or dictionary key with an empty name is a DecodeError in AMF3, as the
// encoder cannot write it (the empty name ends a member list there).
//
// References to an object still being decoded (cycles) decode as undefined: QVariant holds
// values, not graphs. Nesting is capped at kAmfMaxDepth and the number of values one
// decode may produce, references included, at kAmfMaxValues, so a small message cannot
// expand into a huge tree.

#include "platform/rtmp/ByteBuffer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace platform::rtmp {

// Key of a decoded typed object's map that holds its class name; a map holding it is
// encoded as a typed object of that class.
inline constexpr QLatin1String kAmfClassKey{"__class"};
inline constexpr int kAmfMaxDepth = 64;
inline constexpr qsizetype kAmfMaxValues = 4'000'000;

// The NetConnection objectEncoding values.
enum class ObjectEncoding : quint8 { Amf0 = 0, Amf3 = 3 };

namespace amf0 {

enum Marker : quint8 {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    MovieClip = 0x04,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    Unsupported = 0x0D,
    RecordSet = 0x0E,
    XmlDocument = 0x0F,
    TypedObject = 0x10,
    AvmPlus = 0x11, // the next value is AMF3
};

// One AMF0 value. Each value after an AVM+ switch is decoded with fresh AMF3 tables.
// Throws DecodeError. With valuesUsed, the size limit covers every value decoded against
// the same counter (the values of one message), not only this one.
QVariant decode(ByteReader& in, qsizetype* valuesUsed = nullptr);
// Values one after another up to the end (a command or data message body).
QVariantList decodeAll(ByteReader& in, qsizetype* valuesUsed = nullptr);

// One value as AMF0.
void encode(ByteWriter& out, const QVariant& value);
// One value as the AVM+ switch marker followed by the value in AMF3 (fresh tables).
void encodeAmf3(ByteWriter& out, const QVariant& value);

// A UTF-8 text with a 16-bit length and no marker (object keys, shared-object names).
QString readUtf8(ByteReader& in);
// Throws EncodeError above 65535 bytes.
void writeUtf8(ByteWriter& out, const QString& text);

} // namespace amf0

namespace amf3 {

enum Marker : quint8 {
    Undefined = 0x00,
    Null = 0x01,
    False = 0x02,
    True = 0x03,
    Integer = 0x04,
    Double = 0x05,
    String = 0x06,
    XmlDocument = 0x07,
    Date = 0x08,
    Array = 0x09,
    Object = 0x0A,
    Xml = 0x0B,
    ByteArray = 0x0C,
    VectorInt = 0x0D,
    VectorUint = 0x0E,
    VectorDouble = 0x0F,
    VectorObject = 0x10,
    Dictionary = 0x11,
};

inline constexpr qint32 kMinInteger = -(1 << 28);
inline constexpr qint32 kMaxInteger = (1 << 28) - 1;
inline constexpr quint32 kMaxU29 = (1u << 29) - 1;

// Variable-length unsigned 29-bit integer.
quint32 readU29(ByteReader& in);
void writeU29(ByteWriter& out, quint32 value); // throws EncodeError above kMaxU29

// Decodes AMF3 values sharing one set of string, object and trait reference tables, as
// one message does. Throws DecodeError.
class Decoder
{
public:
    QVariant decode(ByteReader& in);
    void reset();

    // Used by the AMF0 decoder so that nesting and size limits span both formats.
    void setBudget(int depth, qsizetype* values)
    {
        m_depth = depth;
        m_values = values;
    }

private:
    struct Traits
    {
        QString className;
        QStringList sealed;
        bool dynamic = false;
        bool externalizable = false;
    };
    struct Entry
    {
        QVariant value;
        qsizetype weight = 0; // values it holds, for the size limit of references
        bool done = false;
    };

    QVariant value(ByteReader& in);
    QString string(ByteReader& in);
    QVariant reference(quint32 index);
    qsizetype reserveObject();
    void finishObject(qsizetype slot, const QVariant& value, qsizetype weightBefore);
    QVariant array(ByteReader& in);
    QVariant object(ByteReader& in);
    QVariant vector(ByteReader& in, quint8 marker);
    QVariant dictionary(ByteReader& in);
    void count(qsizetype n = 1);
    void enter();
    void leave() { --m_depth; }

    QStringList m_strings;
    QList<Entry> m_objects;
    QList<Traits> m_traits;
    int m_depth = 0;
    qsizetype m_ownValues = 0;
    qsizetype* m_values = &m_ownValues;
};

// Encodes AMF3 values sharing one string and trait table. Objects are written inline
// (QVariant has no identity to refer to).
class Encoder
{
public:
    void encode(ByteWriter& out, const QVariant& value);
    void reset();

private:
    void value(ByteWriter& out, const QVariant& v, int depth);
    void string(ByteWriter& out, const QString& s);
    void object(ByteWriter& out, const QVariantMap& map, int depth);

    QHash<QString, int> m_strings;
    QHash<QString, int> m_traits; // class name of dynamic traits without sealed members
};

} // namespace amf3

namespace detail {
// Shared by both codecs.
bool isIntegralType(int metaTypeId);
// The items of a map whose keys are exactly "0" to "n-1" (decimal, no leading zeros),
// n >= 1, in index order; false for any other map.
bool asIndexList(const QVariantMap& map, QVariantList* list);
QDateTime dateFromMs(double ms);
} // namespace detail

} // namespace platform::rtmp
