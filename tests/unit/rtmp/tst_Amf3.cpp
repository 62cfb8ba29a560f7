/*
 * Checks the AMF3 variable-length integers, decoder and encoder against hand-written bytes. AMF3
 * replaces repeated strings, objects and class traits with indexes into tables, so much of the
 * testing concerns which values take a slot and how long the tables last. decodeOne and encodeOne
 * create a new Decoder or Encoder on each call, so the indexes in a row count from 0 within that
 * row. tablesLastForOneDecoder instead keeps one decoder across calls and then resets it.
 */
#include "platform/rtmp/Amf.h"

#include "AmfTestValues.h"

#include <QSize>
#include <QTest>

using namespace platform::rtmp;
using amftest::hex;

namespace {

QVariant map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap m;
    for (const auto& [k, v] : items)
        m.insert(k, v);
    return m;
}

// Wraps the QVariantList in a QVariant, so a nested list() counts as one item of the outer list.
QVariant list(std::initializer_list<QVariant> items)
{
    return QVariantList(items);
}

QVariant utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The new Decoder starts with empty tables, so index 0 in a row means the first string, object or
// traits met in that row's own bytes.
QVariant decodeOne(const QByteArray& bytes, qsizetype* left = nullptr)
{
    ByteReader in(bytes);
    amf3::Decoder d;
    QVariant v = d.decode(in);
    if (left)
        *left = in.remaining();
    return v;
}

// A new Encoder has nothing to refer to, so the first use of a string is written in full and only
// later ones become references.
QByteArray encodeOne(const QVariant& v)
{
    ByteWriter out;
    amf3::Encoder e;
    e.encode(out, v);
    return out.take();
}

} // namespace

class tst_Amf3 : public QObject
{
    Q_OBJECT

private slots:
    void u29_data();
    void u29();
    void decode_data();
    void decode();
    void decodeLongString();
    void malformedInputFails_data();
    void malformedInputFails();
    void nestingCap();
    void referenceExpansionIsCapped();
    void tablesLastForOneDecoder();
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void unencodableValueFails();
};

// The first three bytes carry 7 bits each, with the high bit meaning that another byte follows; a
// fourth byte carries a full 8. So 81 00 is 1 << 7 = 0x80.
void tst_Amf3::u29_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("value");
    QTest::newRow("0") << hex("00") << 0u;
    QTest::newRow("largest 1 byte") << hex("7f") << 0x7Fu;
    QTest::newRow("smallest 2 bytes") << hex("81 00") << 0x80u;
    QTest::newRow("largest 2 bytes") << hex("ff 7f") << 0x3FFFu;
    QTest::newRow("smallest 3 bytes") << hex("81 80 00") << 0x4000u;
    QTest::newRow("largest 3 bytes") << hex("ff ff 7f") << 0x1FFFFFu;
    // In the four-byte form the second byte is shifted by 15 rather than 14, because the last byte
    // supplies 8 bits: c0 gives 0x40 << 15 = 0x200000.
    QTest::newRow("smallest 4 bytes") << hex("80 c0 80 00") << 0x200000u;
    QTest::newRow("4th byte uses all 8 bits") << hex("80 c0 80 ff") << 0x2000FFu;
    QTest::newRow("largest") << hex("ff ff ff ff") << 0x1FFFFFFFu;
}

// Each row runs in both directions, so the rows must hold the shortest form. A padded 80 00 would
// read as 0, but writeU29 would give back 00.
void tst_Amf3::u29()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, value);
    ByteReader in(bytes);
    QCOMPARE(amf3::readU29(in), value);
    QVERIFY(in.atEnd());
    ByteWriter out;
    amf3::writeU29(out, value);
    QCOMPARE(out.data().toHex(' '), bytes.toHex(' '));
}

void tst_Amf3::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("undefined") << hex("00") << QVariant();
    QTest::newRow("null") << hex("01") << QVariant::fromValue(nullptr);
    QTest::newRow("false") << hex("02") << QVariant(false);
    QTest::newRow("true") << hex("03") << QVariant(true);
    QTest::newRow("integer 0") << hex("04 00") << QVariant(0);
    QTest::newRow("integer 1") << hex("04 01") << QVariant(1);
    QTest::newRow("integer 128") << hex("04 81 00") << QVariant(128);
    // Integers are 29-bit two's complement. ff ff ff ff reads as 0x1fffffff, and subtracting 2^29
    // gives -1.
    QTest::newRow("integer -1") << hex("04 ff ff ff ff") << QVariant(-1);
    QTest::newRow("integer -2") << hex("04 ff ff ff fe") << QVariant(-2);
    // bf ff ff ff is 0x0fffffff, or 268435455. The next pattern, c0 80 80 00, is 0x10000000; there
    // the sign bit is set and the value becomes -268435456.
    QTest::newRow("integer max") << hex("04 bf ff ff ff") << QVariant(amf3::kMaxInteger);
    QTest::newRow("integer min") << hex("04 c0 80 80 00") << QVariant(amf3::kMinInteger);
    QTest::newRow("double") << hex("05 3ff8000000000000") << QVariant(1.5);
    // The low bit of the header tells inline from reference, and the rest is a length or an index:
    // 07 is three inline bytes, while 06 00 further down is string 0.
    QTest::newRow("string") << hex("06 07 616263") << QVariant(QStringLiteral("abc"));
    QTest::newRow("empty string") << hex("06 01") << QVariant(QString(""));
    QTest::newRow("japanese string") << hex("06 0d e68e88 e6a5ad") << QVariant(QStringLiteral("授業"));
    // In the array header, 05 means two dense items. The 01 after it is an empty key, which ends
    // the associative part before the items start.
    QTest::newRow("string reference") << hex("09 05 01 06 07 616263 06 00")
                                      << list({QStringLiteral("abc"), QStringLiteral("abc")});
    // The empty string never enters the table: reference 0 is "ab".
    QTest::newRow("empty string not referenced")
        << hex("09 07 01 06 01 06 05 6162 06 00")
        << list({QString(""), QStringLiteral("ab"), QStringLiteral("ab")});
    // Header 0b is an inline object with inline traits, dynamic, with no sealed names. Its key k
    // takes string slot 0, since the empty class name takes none, and both 06 00 values refer to
    // that key.
    QTest::newRow("keys share the string table")
        << hex("09 05 01 0a 0b 01 03 6b 06 00 01 06 00")
        << list({map({{"k", QStringLiteral("k")}}), QStringLiteral("k")});
    QTest::newRow("date") << hex("08 01 426d1a94a2000000") << utc(1'000'000'000'000);
    QTest::newRow("dense array") << hex("09 05 01 04 01 04 02") << list({1, 2});
    QTest::newRow("empty array") << hex("09 01 01") << QVariant(QVariantList());
    // A name such as a cannot live in a list, so the result is a map and the dense item 7 gets the
    // key 0.
    QTest::newRow("array with associative part")
        << hex("09 03 03 61 04 05 01 04 07") << map({{"a", 5}, {"0", 7}});
    QTest::newRow("associative part keyed 0 to n-1 is a list")
        << hex("09 01 03 31 06 05 7532 03 30 06 05 7531 01") << list({QStringLiteral("u1"), QStringLiteral("u2")});
    // The dense part supplies index 0 and the key 1 supplies the next, so together they leave no
    // gap even though the associative item is sent first.
    QTest::newRow("dense items and associative ones that continue them make one list")
        << hex("09 03 03 31 04 02 01 04 01") << list({1, 2});
    QTest::newRow("associative list inside an object inside a list")
        << hex("09 03 01 0a 0b 01 03 6c 09 01 03 30 03 01 01") << list({map({{"l", list({true})}})});
    QTest::newRow("associative part with a gap stays a map")
        << hex("09 01 03 30 03 03 32 02 01") << map({{"0", true}, {"2", false}});
    QTest::newRow("associative part with a negative index stays a map")
        << hex("09 03 05 2d31 03 01 02") << map({{"-1", true}, {"0", false}});
    QTest::newRow("anonymous dynamic object") << hex("0a 0b 01 03 61 04 01 01") << map({{"a", 1}});
    // Header 13 is binary 10011: inline object, inline traits, not dynamic, one sealed name. The
    // names come first and the values follow, with no end marker.
    QTest::newRow("sealed typed object")
        << hex("0a 13 07 466f6f 03 78 04 05") << map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"x", 5}});
    // 1b adds the dynamic bit to 13, so after the sealed x come name and value pairs until the
    // empty name 01.
    QTest::newRow("sealed and dynamic members")
        << hex("0a 1b 07 426172 03 78 04 01 03 79 04 02 01")
        << map({{QString(kAmfClassKey), QStringLiteral("Bar")}, {"x", 1}, {"y", 2}});
    // In the second object, header 01 means an inline object using traits 0, so neither class nor
    // member name is repeated and only the value 04 06 follows.
    QTest::newRow("trait reference")
        << hex("09 05 01 0a 13 07 466f6f 03 78 04 05 0a 01 04 06")
        << list({map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"x", 5}}),
                 map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"x", 6}})});
    // Object index 0 is the array, 1 the object.
    QTest::newRow("object reference")
        << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 02") << list({map({{"a", 1}}), map({{"a", 1}})});
    QTest::newRow("array reference")
        << hex("09 05 01 09 03 01 03 09 02") << list({list({true}), list({true})});
    // Header 00 refers to object 0, which is still being read. Following it would never end, so
    // the member becomes undefined.
    QTest::newRow("self reference read as undefined")
        << hex("0a 0b 01 03 73 0a 00 01") << map({{"s", QVariant()}});
    // The array is object 0, the date 1 and the byte array 2, so 08 02 (index 1) must return the
    // date. A type that failed to take its slot would shift the indexes after it.
    QTest::newRow("dates and byte arrays take object slots")
        << hex("09 07 01 08 01 0000000000000000 0c 05 abcd 08 02")
        << list({utc(0), hex("abcd"), utc(0)});
    QTest::newRow("byte array") << hex("0c 07 010203") << QVariant(hex("010203"));
    QTest::newRow("xml") << hex("0b 09 3c612f3e") << QVariant(QStringLiteral("<a/>"));
    QTest::newRow("xml document") << hex("07 09 3c622f3e") << QVariant(QStringLiteral("<b/>"));
    // Vector items are bare 32-bit values without markers, after the count and a flag byte, so
    // ffffffff is -1 here.
    QTest::newRow("int vector") << hex("0d 05 00 00000001 ffffffff") << list({1, -1});
    // 4294967295 does not fit an int, so unsigned items are delivered as doubles.
    QTest::newRow("uint vector") << hex("0e 03 00 ffffffff") << list({4294967295.0});
    QTest::newRow("double vector") << hex("0f 03 01 3ff8000000000000") << list({1.5});
    // An object vector also carries a class name, here the empty 01, and its items are complete
    // values with their own markers.
    QTest::newRow("object vector") << hex("10 05 00 01 06 03 61 01") << list({QStringLiteral("a"), QVariant::fromValue(nullptr)});
    QTest::newRow("dictionary") << hex("11 03 00 06 03 6b 04 01") << map({{"k", 1}});
    // Header 07 marks an externalizable class, whose body layout depends on the class. Here it is
    // a single array value, and the decoder returns that array with no object around it.
    QTest::newRow("array collection unwraps")
        << hex("0a 07 43 666c65782e6d6573736167696e672e696f2e4172726179436f6c6c656374696f6e 09 03 01 04 09")
        << list({9});
}

void tst_Amf3::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    qsizetype left = -1;
    AMF_COMPARE(decodeOne(bytes, &left), expected);
    QCOMPARE(left, 0);
}

// One string form covers long text too: a U29 header leaves 28 bits for the length after the
// reference bit.
void tst_Amf3::decodeLongString()
{
    // 70000 bytes: U29 (70000 << 1 | 1) = 140001 = 88 c5 61.
    const QByteArray text(70000, 'z');
    AMF_COMPARE(decodeOne(hex("06 88 c5 61") + text), QString::fromLatin1(text));
    // 72000 bytes of Japanese: (72000 << 1 | 1) = 144001 = 0x23281 = 88 e5 01.
    const QString japanese = QString(QStringLiteral("授業終了")).repeated(6000);
    AMF_COMPARE(decodeOne(hex("06 88 e5 01") + japanese.toUtf8()), japanese);
}

void tst_Amf3::malformedInputFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty input") << QByteArray();
    QTest::newRow("unknown marker") << hex("12");
    QTest::newRow("integer cut short") << hex("04 ff");
    QTest::newRow("double cut short") << hex("05 3ff8");
    QTest::newRow("string length past the end") << hex("06 09 61");
    // 02 is index 1, and the decoder is new, so its string table is still empty.
    QTest::newRow("reference to unknown string") << hex("06 02");
    QTest::newRow("reference to unknown object") << hex("0a 02");
    // The low bits 01 in 05 select a traits reference, and the remaining bits give index 1, which
    // does not exist.
    QTest::newRow("reference to unknown traits") << hex("0a 05");
    QTest::newRow("reference to unknown array") << hex("09 00");
    // ff ff ff 01 reads as 0x1fffff01, a claim of 268435328 items. Reserving room for them before
    // looking at the remaining input would cost gigabytes.
    QTest::newRow("dense count past the end") << hex("09 ff ff ff 01 01");
    QTest::newRow("sealed count past the end") << hex("0a ff ff ff f3 01");
    QTest::newRow("object without end of members") << hex("0a 0b 01 03 61 01");
    // Nothing in the data gives the length of an externalizable body, so an unknown class can be
    // neither read nor skipped.
    QTest::newRow("unknown externalizable class") << hex("0a 07 03 5a 00");
    // A member name the encoder refuses is refused here too.
    QTest::newRow("sealed member with an empty name") << hex("0a 13 01 01 04 05");
    // Two sealed names, of which only the second is empty, so checking just the first would miss
    // it.
    QTest::newRow("sealed member with an empty name after a named one") << hex("0a 23 01 03 61 01 04 01 04 02");
    QTest::newRow("dictionary key that reads as an empty name") << hex("11 03 00 06 01 04 01");
    QTest::newRow("vector count past the end") << hex("0d ff ff ff 01 00 00000001");
    QTest::newRow("dictionary count past the end") << hex("11 ff ff ff 01 00 01 01");
    QTest::newRow("byte array past the end") << hex("0c 09 0102");
    QTest::newRow("date cut short") << hex("08 01 426d");
}

void tst_Amf3::malformedInputFails()
{
    QFETCH(QByteArray, bytes);
    ByteReader in(bytes);
    amf3::Decoder d;
    QVERIFY_THROWS_EXCEPTION(DecodeError, d.decode(in));
}

void tst_Amf3::nestingCap()
{
    // An array ends by its item count, so no closing bytes are needed: depth 2 is 09 03 01, 09 03
    // 01, 01.
    const auto nested = [](int depth) {
        QByteArray bytes;
        for (int i = 0; i < depth; ++i)
            bytes += hex("09 03 01");
        return bytes + hex("01");
    };
    QVariant v = decodeOne(nested(kAmfMaxDepth));
    int depth = 0;
    // value(0) yields an invalid QVariant for an empty list, so a wrongly decoded level ends the
    // walk and not the program.
    for (; v.typeId() == QMetaType::QVariantList; ++depth)
        v = v.toList().value(0);
    QCOMPARE(depth, kAmfMaxDepth);
    // The first depth pins the exact limit. The second would run out of stack if the depth were
    // checked only after recursing.
    for (int tooDeep : {kAmfMaxDepth + 1, 300'000}) {
        ByteReader in(nested(tooDeep));
        amf3::Decoder d;
        QVERIFY_THROWS_EXCEPTION(DecodeError, d.decode(in));
    }
}

void tst_Amf3::referenceExpansionIsCapped()
{
    // [{}, [r1, r1], [r2, r2], ...]: each item doubles the one before through references;
    // 40 of them would stand for 2^40 values from a few hundred bytes.
    QByteArray bytes = hex("09 51 01 0a 0b 01 01 09 05 01 0a 02 0a 02");
    // Header 51 above promises 40 items (0x51 >> 1): the empty object, the first pair and the 38
    // arrays made here. The counts must stay in step, or the input would fail for being cut short
    // instead of for its expansion.
    for (int i = 3; i <= 40; ++i) {
        ByteWriter ref;
        // The outer array is object 0, so item i is object i and refers to i - 1. For i = 3 the
        // index 2 is written as 04.
        amf3::writeU29(ref, quint32(i - 1) << 1);
        bytes += hex("09 05 01 09") + ref.data() + hex("09") + ref.data();
    }
    ByteReader in(bytes);
    amf3::Decoder d;
    QVERIFY_THROWS_EXCEPTION(DecodeError, d.decode(in));

    // A few references stay fine: [{}, [r1, r1]].
    AMF_COMPARE(decodeOne(hex("09 05 01 0a 0b 01 01 09 05 01 0a 02 0a 02")),
                list({QVariantMap(), list({QVariantMap(), QVariantMap()})}));
}

void tst_Amf3::tablesLastForOneDecoder()
{
    // Two values read by one decoder: the second refers to the first's string.
    ByteReader in(hex("06 07 616263 06 00"));
    amf3::Decoder d;
    // Both lines read from the same input. They rely on AMF_COMPARE evaluating its argument once,
    // since each decode call moves the reader forward.
    AMF_COMPARE(d.decode(in), QStringLiteral("abc"));
    AMF_COMPARE(d.decode(in), QStringLiteral("abc"));
    // reset() must empty the tables: the same bytes 06 00 that resolved to abc a moment ago have
    // to throw now.
    d.reset();
    ByteReader again(hex("06 00"));
    QVERIFY_THROWS_EXCEPTION(DecodeError, d.decode(again));
}

void tst_Amf3::encode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("undefined") << QVariant() << hex("00");
    QTest::newRow("null") << QVariant::fromValue(nullptr) << hex("01");
    QTest::newRow("false") << QVariant(false) << hex("02");
    QTest::newRow("true") << QVariant(true) << hex("03");
    QTest::newRow("int 5") << QVariant(5) << hex("04 05");
    QTest::newRow("int -1") << QVariant(-1) << hex("04 ff ff ff ff");
    QTest::newRow("int max") << QVariant(amf3::kMaxInteger) << hex("04 bf ff ff ff");
    QTest::newRow("int min") << QVariant(amf3::kMinInteger) << hex("04 c0 80 80 00");
    // 1 << 28 is 268435456, one above kMaxInteger, so the writer falls back to a double. The next
    // row is one below kMinInteger.
    QTest::newRow("int past 29 bits is a double") << QVariant(1 << 28) << hex("05 41b0000000000000");
    QTest::newRow("int below 29 bits is a double") << QVariant(-(1 << 28) - 1) << hex("05 c1b0000001000000");
    QTest::newRow("long long past 29 bits") << QVariant(qlonglong(1) << 40) << hex("05 4270000000000000");
    // Has to be tested as unsigned: squeezed into an int, the value would turn into -1.
    QTest::newRow("unsigned max is a double") << QVariant(0xFFFFFFFFu) << hex("05 41efffffffe00000");
    QTest::newRow("double") << QVariant(1.5) << hex("05 3ff8000000000000");
    // Writing 2.0 as the shorter 04 02 would make it come back as an int, which the strict
    // comparison rejects.
    QTest::newRow("whole double stays double") << QVariant(2.0) << hex("05 4000000000000000");
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << hex("06 07 616263");
    QTest::newRow("empty string") << QVariant(QString("")) << hex("06 01");
    QTest::newRow("japanese") << QVariant(QStringLiteral("授業")) << hex("06 0d e68e88 e6a5ad");
    QTest::newRow("repeated string by reference")
        << list({QStringLiteral("abc"), QStringLiteral("abc")}) << hex("09 05 01 06 07 616263 06 00");
    QTest::newRow("object") << map({{"a", 1}}) << hex("0a 0b 01 03 61 04 01 01");
    // The second object shrinks to header 01 for traits 0 and key 00 for string 0, followed by its
    // own value and end marker.
    QTest::newRow("second object refers to traits and key")
        << list({map({{"a", 1}}), map({{"a", 2}})}) << hex("09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01");
    // Objects are written as dynamic even when they have a class name: 0b here, where the decode
    // table reads a sealed 13. Both forms give the same map, so decoding and encoding again need
    // not reproduce the input bytes.
    QTest::newRow("typed object")
        << map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"x", 5}}) << hex("0a 0b 07 466f6f 03 78 04 05 01");
    QTest::newRow("byte array") << QVariant(hex("010203")) << hex("0c 07 010203");
    QTest::newRow("date") << utc(1'000'000'000'000) << hex("08 01 426d1a94a2000000");
    QTest::newRow("string list") << QVariant(QStringList{"a"}) << hex("09 03 01 06 03 61");
}

void tst_Amf3::encode()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(encodeOne(value).toHex(' '), expected.toHex(' '));
}

void tst_Amf3::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    // The repeated {k: v} maps, with k also used as a key and a value outside them, make strings
    // and traits recur. The 1 may be an int here because AMF3 keeps integers apart from doubles.
    QTest::newRow("nested with repeats")
        << map({{"list", list({1, 2.5, map({{"k", QStringLiteral("v")}}), map({{"k", QStringLiteral("v")}})})},
                {QStringLiteral("名前"), QStringLiteral("こんにちは")},
                {"k", QStringLiteral("k")},
                {"n", QVariant::fromValue(nullptr)},
                {"u", QVariant()},
                {"when", utc(-86'400'000)},
                {"bytes", hex("00ff")}});
    QTest::newRow("text over 64 KiB") << QVariant(QString(QStringLiteral("授業")).repeated(20000));
    // The third object returns to class A after B and has y in place of x, so neither B's class
    // name nor the first object's member may leak into it.
    QTest::newRow("typed objects of two classes")
        << list({map({{QString(kAmfClassKey), QStringLiteral("A")}, {"x", 1}}),
                 map({{QString(kAmfClassKey), QStringLiteral("B")}, {"x", 2}}),
                 map({{QString(kAmfClassKey), QStringLiteral("A")}, {"y", 3}})});
}

void tst_Amf3::roundTrip()
{
    QFETCH(QVariant, value);
    AMF_COMPARE(decodeOne(encodeOne(value)), value);
}

// An empty member name marks the end of an object's members, so writing one would cut the object
// short when read back. A value above kMaxU29 needs more than the 29 bits the format has.
void tst_Amf3::unencodableValueFails()
{
    ByteWriter out;
    amf3::Encoder e;
    QVERIFY_THROWS_EXCEPTION(EncodeError, e.encode(out, QVariant(QSize(1, 2))));
    QVERIFY_THROWS_EXCEPTION(EncodeError, e.encode(out, map({{"", 1}})));
    QVERIFY_THROWS_EXCEPTION(EncodeError, amf3::writeU29(out, amf3::kMaxU29 + 1));
}

// Defines a main() of its own, so the AMF0 and AMF3 tests have to be built as separate programs.
QTEST_GUILESS_MAIN(tst_Amf3)
#include "tst_Amf3.moc"
