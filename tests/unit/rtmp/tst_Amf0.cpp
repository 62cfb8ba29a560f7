/*
 * Checks the AMF0 reader and writer against hand-written bytes. Tables of rows feed the decode,
 * encode, malformed-input and round-trip tests, and separate tests cover sizes and depths too
 * large to write out as hex. Bytes go through decodeOne and values through encodeOne, which create
 * a new reader or writer on each call, so no row depends on another. Bad input and unsupported
 * values are expected to end in a DecodeError or EncodeError exception.
 */
#include "platform/rtmp/Amf.h"

#include "AmfTestValues.h"

#include <QSize>
#include <QTest>

using namespace platform::rtmp;
using amftest::hex;

namespace {

// Returns a QVariant rather than a QVariantMap, so that one map() can be a value inside another
// and fit a QVariant column. A repeated key keeps its last value.
QVariant map(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap m;
    for (const auto& [k, v] : items)
        m.insert(k, v);
    return m;
}

// The UTC spec matters because sameValue compares it too; a local time for the same instant would
// fail.
QVariant utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Marker, 32-bit length and the bytes: a long string or XML document built by hand.
QByteArray withLength32(quint8 marker, const QByteArray& bytes)
{
    QByteArray out(1, char(marker));
    const quint32 n = quint32(bytes.size());
    // Most significant byte first; each cast to char keeps the low 8 bits. A size of 70000 is
    // 0x11170 and goes out as 00 01 11 70.
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + bytes;
}

// Each level costs four bytes to open and three to close. Depth 2 gives 03 0001 61, 03 0001 61,
// 05, 0000 09, 0000 09. Building the bytes directly lets a test go deeper than the cap.
QByteArray nestedObjects(int depth)
{
    // {"a": {"a": ... null ...}}
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += hex("03 0001 61");
    out += hex("05");
    for (int i = 0; i < depth; ++i)
        out += hex("0000 09");
    return out;
}

// When left is given, it receives the number of unread bytes, so a caller can tell whether the
// decoder stopped early. It stays untouched if decode throws.
QVariant decodeOne(const QByteArray& bytes, qsizetype* left = nullptr)
{
    ByteReader in(bytes);
    QVariant v = amf0::decode(in);
    if (left)
        *left = in.remaining();
    return v;
}

QByteArray encodeOne(const QVariant& v)
{
    ByteWriter out;
    amf0::encode(out, v);
    return out.take();
}

} // namespace

// Qt Test runs a slot once for each row that its _data partner adds, and a failing row does not
// stop the rows after it.
class tst_Amf0 : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void decodeLongValues();
    void malformedInputFails_data();
    void malformedInputFails();
    void nestingCap();
    void referencesShareOneTablePerBody();
    void encode_data();
    void encode();
    void longStringSwitchesForm();
    void roundTrip_data();
    void roundTrip();
    void unencodableValueFails();
};

// Each row starts with a one-byte marker. In 02 0003 616263 the marker 02 is followed by a 16-bit
// byte count of 3 and the UTF-8 bytes of abc.
void tst_Amf0::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVariant>("expected");

    // Numbers are big-endian IEEE doubles, so the expected values are written 0.0 or -2.0; an int
    // literal would fail the strict type check.
    QTest::newRow("number 0") << hex("00 0000000000000000") << QVariant(0.0);
    QTest::newRow("number 1.5") << hex("00 3ff8000000000000") << QVariant(1.5);
    QTest::newRow("number -2") << hex("00 c000000000000000") << QVariant(-2.0);
    QTest::newRow("boolean true") << hex("01 01") << QVariant(true);
    QTest::newRow("boolean false") << hex("01 00") << QVariant(false);
    QTest::newRow("boolean non-zero is true") << hex("01 05") << QVariant(true);
    QTest::newRow("string") << hex("02 0003 616263") << QVariant(QStringLiteral("abc"));
    QTest::newRow("empty string") << hex("02 0000") << QVariant(QString(""));
    // The length counts UTF-8 bytes, not characters: two characters of three bytes each make 0006.
    QTest::newRow("japanese string") << hex("02 0006 e68e88 e6a5ad") << QVariant(QStringLiteral("授業"));
    QTest::newRow("null") << hex("05") << QVariant::fromValue(nullptr);
    QTest::newRow("undefined") << hex("06") << QVariant();
    QTest::newRow("unsupported reads as undefined") << hex("0d") << QVariant();
    // Member names carry no marker, only a 16-bit length. An empty name, 0000, followed by 09
    // closes the object.
    QTest::newRow("object") << hex("03 0001 61 00 3ff0000000000000 0001 62 02 0001 78 0000 09")
                            << map({{"a", 1.0}, {"b", QStringLiteral("x")}});
    QTest::newRow("empty object") << hex("03 0000 09") << QVariant(QVariantMap());
    QTest::newRow("nested object")
        << hex("03 0001 6f 03 0001 6b 01 01 0000 09 0000 09") << map({{"o", map({{"k", true}})}});
    QTest::newRow("japanese key") << hex("03 0006 e68e88 e6a5ad 05 0000 09")
                                  << map({{QStringLiteral("授業"), QVariant::fromValue(nullptr)}});
    // Marker 08 has the same member layout as an object, with a 32-bit count placed before the
    // first name.
    QTest::newRow("ecma array") << hex("08 00000001 0001 61 02 0001 78 0000 09")
                                << map({{"a", QStringLiteral("x")}});
    // The count is a hint; the end marker decides.
    QTest::newRow("ecma array with a wrong count")
        << hex("08 00000007 0001 61 01 00 0001 62 01 01 0000 09") << map({{"a", false}, {"b", true}});
    // Servers send arrays back as ECMA arrays keyed "0", "1", ...: read as the list they are.
    QTest::newRow("ecma array keyed 0 to n-1 is a list")
        << hex("08 00000002 0001 31 02 0002 7532 0001 30 02 0002 7531 0000 09")
        << QVariant(QVariantList{QStringLiteral("u1"), QStringLiteral("u2")});
    // Key 10 is sent third and would also sort before key 2 as text. Its value 10.0 must still
    // land at index 10, so the eleven keys have to be ordered as numbers.
    QTest::newRow("ecma array of index keys in number order, not text order")
        << hex("08 0000000b 0001 30 00 0000000000000000 0001 31 00 3ff0000000000000 0002 3130 00 4024000000000000"
               " 0001 32 00 4000000000000000 0001 33 05 0001 34 05 0001 35 05 0001 36 05 0001 37 05 0001 38 05"
               " 0001 39 00 4022000000000000 0000 09")
        << QVariant(QVariantList{0.0, 1.0, 2.0, QVariant::fromValue(nullptr), QVariant::fromValue(nullptr),
                                 QVariant::fromValue(nullptr), QVariant::fromValue(nullptr),
                                 QVariant::fromValue(nullptr), QVariant::fromValue(nullptr), 9.0, 10.0});
    // The list rule applies at both array levels, while the object between them stays a map under
    // its key l.
    QTest::newRow("ecma array inside an object inside an ecma array")
        << hex("08 00000001 0001 30 03 0001 6c 08 00000001 0001 30 01 01 0000 09 0000 09 0000 09")
        << QVariant(QVariantList{map({{"l", QVariant(QVariantList{true})}})});
    QTest::newRow("ecma array with a gap stays a map")
        << hex("08 00000002 0001 30 01 01 0001 32 01 00 0000 09") << map({{"0", true}, {"2", false}});
    // The text 01 is not how index 1 is written, and turning it into a list position would lose
    // the key's spelling.
    QTest::newRow("ecma array with a padded index stays a map")
        << hex("08 00000002 0001 30 01 01 0002 3031 01 00 0000 09") << map({{"0", true}, {"01", false}});
    QTest::newRow("ecma array with one other key stays a map")
        << hex("08 00000002 0001 30 01 01 0001 61 01 00 0000 09") << map({{"0", true}, {"a", false}});
    QTest::newRow("empty ecma array stays a map") << hex("08 00000000 0000 09") << QVariant(QVariantMap());
    // The conversion to a list belongs to marker 08. Under marker 03 the same key 0 is an ordinary
    // member name.
    QTest::newRow("object keyed 0 to n-1 stays an object")
        << hex("03 0001 30 01 01 0000 09") << map({{"0", true}});
    QTest::newRow("strict array")
        << hex("0a 00000003 00 3ff0000000000000 02 0001 62 05")
        << QVariant(QVariantList{1.0, QStringLiteral("b"), QVariant::fromValue(nullptr)});
    QTest::newRow("empty strict array") << hex("0a 00000000") << QVariant(QVariantList());
    // A date is a double of milliseconds since the epoch followed by a 16-bit time zone. In the
    // next row the zone ff88 is -120 as a signed number, yet the result must be the same UTC
    // instant.
    QTest::newRow("date") << hex("0b 426d1a94a2000000 0000") << utc(1'000'000'000'000);
    QTest::newRow("date time zone ignored") << hex("0b 426d1a94a2000000 ff88") << utc(1'000'000'000'000);
    QTest::newRow("date epoch") << hex("0b 0000000000000000 0000") << utc(0);
    // The class name precedes the members on the wire and ends up in the map as one more entry,
    // under kAmfClassKey.
    QTest::newRow("typed object keeps class")
        << hex("10 0003 466f6f 0001 61 01 01 0000 09")
        << map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"a", true}});
    QTest::newRow("xml document") << hex("0f 00000004 3c612f3e") << QVariant(QStringLiteral("<a/>"));
    // Index 0 is the array itself, index 1 the object inside it.
    QTest::newRow("reference counts the enclosing array")
        << hex("0a 00000002 03 0001 61 01 01 0000 09 07 0001")
        << QVariant(QVariantList{map({{"a", true}}), map({{"a", true}})});
    // A reference to an object still open is a cycle: read as undefined, not followed.
    QTest::newRow("self reference") << hex("03 0001 73 07 0000 0000 09") << map({{"s", QVariant()}});
    // Marker 11 hands one value over to AMF3, which has a true integer type, so the expected value
    // is the int 5 and not 5.0.
    QTest::newRow("switch to amf3 integer") << hex("11 04 05") << QVariant(5);
    QTest::newRow("switch to amf3 string") << hex("11 06 07 616263") << QVariant(QStringLiteral("abc"));
    // After the AMF3 value 04 7f the reader must be back in AMF0 for the name b and its double; a
    // switch that lasted longer would misread them.
    QTest::newRow("switch inside object")
        << hex("03 0001 61 11 04 7f 0001 62 00 4000000000000000 0000 09") << map({{"a", 127}, {"b", 2.0}});
}

void tst_Amf0::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVariant, expected);
    qsizetype left = -1;
    AMF_COMPARE(decodeOne(bytes, &left), expected);
    // Catches a decoder that returns the right value but leaves bytes behind, such as an unread
    // end marker, which would then be taken for the start of the next value.
    QCOMPARE(left, 0);
}

void tst_Amf0::decodeLongValues()
{
    // A long string of 70000 bytes and an XML document past 64 KiB with Japanese text.
    const QByteArray text(70000, 'q');
    // 70000 bytes do not fit a 16-bit length, so this goes through marker 0c with its 32-bit one.
    AMF_COMPARE(decodeOne(withLength32(0x0c, text)), QString::fromLatin1(text));
    // The text has 24000 UTF-16 units but 72000 bytes, so mistaking the length field for a
    // character count would show up.
    const QString japanese = QString(QStringLiteral("授業終了")).repeated(6000); // 72000 bytes
    AMF_COMPARE(decodeOne(withLength32(0x0f, japanese.toUtf8())), japanese);
}

void tst_Amf0::malformedInputFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty input") << QByteArray();
    QTest::newRow("number cut short") << hex("00 3ff0");
    QTest::newRow("boolean without value") << hex("01");
    QTest::newRow("string length past the end") << hex("02 0005 6162");
    // The header claims 4294967295 bytes while one is present. A reader that allocated before
    // comparing the length with the remaining input would ask for about 4 GiB.
    QTest::newRow("long string length past the end") << hex("0c ffffffff 61");
    QTest::newRow("object without end") << hex("03 0001 61 05");
    QTest::newRow("object key cut short") << hex("03 0009 61");
    QTest::newRow("strict array count past the end") << hex("0a ffffffff 05");
    QTest::newRow("strict array items missing") << hex("0a 00000003 05 05");
    QTest::newRow("reference to nothing") << hex("07 0000");
    // At this point the table holds the array at index 0 and the empty object at index 1, so index
    // 5 has no target.
    QTest::newRow("reference past the table") << hex("0a 00000002 03 0000 09 07 0005");
    QTest::newRow("date without time zone") << hex("0b 426d1a94a2000000");
    QTest::newRow("movie clip is reserved") << hex("04");
    QTest::newRow("record set is reserved") << hex("0e");
    // 09 has a meaning only after an empty member name, so it cannot start a value.
    QTest::newRow("object end out of place") << hex("09");
    QTest::newRow("unknown marker") << hex("12");
    QTest::newRow("amf3 switch cut short") << hex("11");
    // The AMF3 header 09 announces 4 bytes (9 >> 1) and one follows. The failure inside the AMF3
    // part must surface as the same DecodeError.
    QTest::newRow("amf3 value malformed") << hex("11 06 09 61");
}

void tst_Amf0::malformedInputFails()
{
    QFETCH(QByteArray, bytes);
    ByteReader in(bytes);
    // Only the exception type is checked, not its text. A normal return or another type of
    // exception fails the row.
    QVERIFY_THROWS_EXCEPTION(DecodeError, amf0::decode(in));
}

void tst_Amf0::nestingCap()
{
    QVariant v = decodeOne(nestedObjects(kAmfMaxDepth));
    int depth = 0;
    // Walks back down the decoded value, one level for each map, until the innermost null ends the
    // loop. Reaching exactly kAmfMaxDepth shows that the deepest permitted input is kept whole.
    for (; v.typeId() == QMetaType::QVariantMap; ++depth)
        v = v.toMap().value("a");
    QCOMPARE(depth, kAmfMaxDepth);
    {
        ByteReader in(nestedObjects(kAmfMaxDepth + 1));
        QVERIFY_THROWS_EXCEPTION(DecodeError, amf0::decode(in));
    }
    {
        // Far past the cap: must fail cleanly, not exhaust the stack.
        ByteReader in(nestedObjects(200'000));
        QVERIFY_THROWS_EXCEPTION(DecodeError, amf0::decode(in));
    }
    {
        // Arrays nested through the AMF3 switch count against the same cap.
        QByteArray bytes;
        // 40 AMF0 arrays, the switch, then 40 AMF3 arrays. This proves a shared count only while
        // kAmfMaxDepth is at least 40 and below 80, so that neither half exceeds it alone; the
        // loop counts have to follow if the cap moves out of that range.
        for (int i = 0; i < 40; ++i)
            bytes += hex("0a 00000001");
        bytes += hex("11");
        for (int i = 0; i < 40; ++i)
            bytes += hex("09 03 01");
        bytes += hex("01");
        ByteReader in(bytes);
        QVERIFY_THROWS_EXCEPTION(DecodeError, amf0::decode(in));
    }
}

void tst_Amf0::referencesShareOneTablePerBody()
{
    // A command body: "_result", 1, {a: true}, reference to that object.
    const QByteArray body =
        hex("02 0007 5f726573756c74 00 3ff0000000000000 03 0001 61 01 01 0000 09 07 0000");
    ByteReader in(body);
    // decodeAll reads values until the input ends, with one reference table for them together.
    // Strings and numbers take no slot, so the object is index 0 although it is the third value.
    // With a new table for each value, 07 0000 would have no target and throw.
    const QVariantList values = amf0::decodeAll(in);
    // Must come before the indexing below: QCOMPARE returns on a mismatch, so values[3] is reached
    // only when it exists.
    QCOMPARE(values.size(), 4);
    AMF_COMPARE(values[0], QStringLiteral("_result"));
    AMF_COMPARE(values[3], map({{"a", true}}));
    QVERIFY(in.atEnd());
}

void tst_Amf0::encode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("double") << QVariant(1.5) << hex("00 3ff8000000000000");
    // Integers go out as AMF0 doubles: 7 becomes 401c000000000000. They would therefore decode as
    // double, not int.
    QTest::newRow("int is a number") << QVariant(7) << hex("00 401c000000000000");
    QTest::newRow("long long is a number") << QVariant(qlonglong(-2)) << hex("00 c000000000000000");
    QTest::newRow("true") << QVariant(true) << hex("01 01");
    QTest::newRow("false") << QVariant(false) << hex("01 00");
    QTest::newRow("string") << QVariant(QStringLiteral("abc")) << hex("02 0003 616263");
    QTest::newRow("japanese string") << QVariant(QStringLiteral("授業")) << hex("02 0006 e68e88 e6a5ad");
    QTest::newRow("null") << QVariant::fromValue(nullptr) << hex("05");
    QTest::newRow("undefined") << QVariant() << hex("06");
    // The expected bytes are in key order because QVariantMap iterates that way, whatever order
    // map() was given.
    QTest::newRow("object") << map({{"a", 1.0}, {"b", QStringLiteral("x")}})
                            << hex("03 0001 61 00 3ff0000000000000 0001 62 02 0001 78 0000 09");
    // The kAmfClassKey entry selects marker 10 and supplies the class name; it is not repeated
    // among the members.
    QTest::newRow("typed object") << map({{QString(kAmfClassKey), QStringLiteral("Foo")}, {"a", true}})
                                  << hex("10 0003 466f6f 0001 61 01 01 0000 09");
    QTest::newRow("list") << QVariant(QVariantList{1.0, QStringLiteral("b")})
                          << hex("0a 00000002 00 3ff0000000000000 02 0001 62");
    QTest::newRow("string list") << QVariant(QStringList{"b"}) << hex("0a 00000001 02 0001 62");
    QTest::newRow("date") << utc(1'000'000'000'000) << hex("0b 426d1a94a2000000 0000");
    // The value is written in AMF3 form behind marker 11: marker 0c, then the header 07, which is
    // (3 << 1) | 1 for three bytes.
    QTest::newRow("byte array through the switch") << QVariant(hex("010203")) << hex("11 0c 07 010203");
}

void tst_Amf0::encode()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    // Comparing spaced hex text instead of raw bytes makes a mismatch readable in the log.
    QCOMPARE(encodeOne(value).toHex(' '), expected.toHex(' '));
}

void tst_Amf0::longStringSwitchesForm()
{
    // 65535 bytes is the most a 16-bit length can hold, so marker 02 must still be used; one byte
    // more needs marker 0c. Only the marker and length are compared.
    const QString atLimit(0xFFFF, QLatin1Char('a'));
    QCOMPARE(encodeOne(atLimit).left(3), hex("02 ffff"));
    const QString over(0x10000, QLatin1Char('a'));
    QCOMPARE(encodeOne(over).left(5), hex("0c 00010000"));
    // 21846 three-byte characters are 65538 bytes though only 21846 UTF-16 units.
    const QString japanese(21846, QChar(0x6388));
    QCOMPARE(encodeOne(japanese).left(5), hex("0c 00010002"));
}

void tst_Amf0::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    // Numbers here are doubles on purpose, since an int would come back as a double and fail. The
    // date is one day before the epoch, which covers a negative millisecond count.
    QTest::newRow("nested")
        << map({{"list", QVariantList{1.0, map({{"x", QVariant::fromValue(nullptr)}}), QVariantList{}}},
                {QStringLiteral("名前"), QStringLiteral("こんにちは")},
                {"u", QVariant()},
                {"when", utc(-86'400'000)}});
    // 40000 characters of three bytes make 120000 bytes, so both directions have to use the 32-bit
    // length.
    QTest::newRow("long japanese") << QVariant(QString(QStringLiteral("授業")).repeated(20000));
    QTest::newRow("typed object inside list")
        << QVariant(QVariantList{map({{QString(kAmfClassKey), QStringLiteral("Pt")}, {"x", 3.0}})});
    // The explicit size is needed because the literal starts with a zero byte; without it the
    // array would be empty.
    QTest::newRow("byte array") << QVariant(QByteArray("\x00\xff\x10", 3));
}

void tst_Amf0::roundTrip()
{
    QFETCH(QVariant, value);
    AMF_COMPARE(decodeOne(encodeOne(value)), value);
}

// QSize has no AMF0 form here. Member names have a 16-bit length and no long variant, so a
// 65536-byte name must throw, both from writeUtf8 directly and from inside encode. What the writer
// holds after a throw is not checked.
void tst_Amf0::unencodableValueFails()
{
    ByteWriter out;
    QVERIFY_THROWS_EXCEPTION(EncodeError, amf0::encode(out, QVariant(QSize(1, 2))));
    QVERIFY_THROWS_EXCEPTION(EncodeError, amf0::writeUtf8(out, QString(0x10000, QLatin1Char('k'))));
    QVERIFY_THROWS_EXCEPTION(EncodeError, amf0::encode(out, map({{QString(0x10000, QLatin1Char('k')), 1}})));
}

// Supplies main() with a QCoreApplication and no GUI. The moc output is included after it because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_Amf0)
#include "tst_Amf0.moc"
