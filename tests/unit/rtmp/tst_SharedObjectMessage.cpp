/*
 * Checks shared object messages against hand-written bytes, in AMF0 and in AMF3. Decode rows turn
 * a hex body into a message and compare it as one line of text from describe(); encode rows go the
 * other way, one event at a time, and compare bytes. Round trips cover what is awkward to write by
 * hand, such as strings beyond 64 KiB, and a further test checks the limit on values multiplied
 * through references. An event is a type byte, a four-byte length and that many bytes of content,
 * which is the key to reading the hex rows.
 */
#include "platform/rtmp/SharedObjectMessage.h"

#include "AmfTestValues.h"

#include <QTest>

using namespace platform::rtmp;
using amftest::hex;

// The encoding is a test data column and encode_data() carries an SoEvent inside a QVariant, so
// both types have to be known to the meta-type system.
Q_DECLARE_METATYPE(platform::rtmp::ObjectEncoding)
Q_DECLARE_METATYPE(platform::rtmp::SoEvent)

namespace {

// Name "so", version 5, not persistent, reserved word.
const char* kHeader = "0002 736f 00000005 00000000 00000000";

// Events rendered as text so that a table row can state what it expects in one line.
QString describe(const SharedObjectMessage& m)
{
    // The text starts with name, version and flags, then has one part per event, joined by " | ".
    // A message without events is just "so v5 f0".
    QStringList parts;
    parts << QStringLiteral("%1 v%2 f%3").arg(m.name).arg(m.version).arg(m.flags);
    for (const SoEvent& e : m.events) {
        // The type is printed as its wire number, so "4 a=QString(x)" in a row is the event whose
        // type byte is 04.
        QString s = QString::number(int(e.type));
        for (const SoProperty& p : e.properties)
            s += QLatin1Char(' ') + p.name + QLatin1Char('=') + amftest::describe(p.value);
        for (const QString& n : e.names)
            s += QLatin1Char(' ') + n;
        for (const QVariant& v : e.values)
            s += QLatin1Char(' ') + amftest::describe(v);
        // Code and level are printed for a status only; otherwise each other event would end in a
        // bare "/".
        if (e.type == SoEventType::Status)
            s += QLatin1Char(' ') + e.code + QLatin1Char('/') + e.level;
        parts << s;
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class tst_SharedObjectMessage : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void malformedBodyFails_data();
    void malformedBodyFails();
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void largeSyncRoundTrip();
    void expansionLimitCoversWholeBody();
    void typeIds();
};

void tst_SharedObjectMessage::decode_data()
{
    QTest::addColumn<ObjectEncoding>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const auto amf0 = ObjectEncoding::Amf0;
    const auto amf3 = ObjectEncoding::Amf3;
    const QByteArray h = hex(kHeader);

    QTest::newRow("amf0 header only") << amf0 << h << "so v5 f0";
    QTest::newRow("amf0 persistent flag") << amf0 << hex("0002 736f 00000001 00000002 00000000")
                                          << "so v1 f2";
    // The length 7 is 3 bytes for the slot name (0001 61) and 4 for the value (02 0001 78). A
    // wrong length in a new row would shift the reading of what follows.
    QTest::newRow("amf0 change")
        << amf0 << h + hex("04 00000007 0001 61 02 0001 78") << "so v5 f0 | 4 a=QString(x)";
    // One event may carry several slots back to back: 7 bytes for "a" and 12 for "b" (3 for the
    // name, 9 for the number) give 0x13.
    QTest::newRow("amf0 change of two slots")
        << amf0 << h + hex("04 00000013 0001 61 02 0001 78 0001 62 00 3ff0000000000000")
        << "so v5 f0 | 4 a=QString(x) b=double(1)";
    QTest::newRow("amf0 use success, clear, change of every slot")
        << amf0 << h + hex("0b 00000000 08 00000000 04 00000008 0002 4031 02 0001 78 04 0000000d 0002 4032 00 4000000000000000")
        << "so v5 f0 | 11 | 8 | 4 @1=QString(x) | 4 @2=double(2)";
    QTest::newRow("amf0 success and remove")
        << amf0 << h + hex("05 00000003 0001 61 09 00000003 0001 62") << "so v5 f0 | 5 a | 9 b";
    QTest::newRow("amf0 status")
        << amf0 << h + hex("07 0000000a 0001 63 0005 6572726f72") << "so v5 f0 | 7 c/error";
    // The content is a plain run of values without a slot name: 6 bytes for "foo" and 9 for the
    // number give 0x0f.
    QTest::newRow("amf0 send message")
        << amf0 << h + hex("06 0000000f 02 0003 666f6f 00 3ff0000000000000")
        << "so v5 f0 | 6 QString(foo) double(1)";
    // Type 0x20 is unknown, but its length of 2 tells the decoder how far to skip. The event
    // leaves no trace in the text.
    QTest::newRow("unknown event skipped, next kept")
        << amf0 << h + hex("20 00000002 abcd 05 00000003 0001 61") << "so v5 f0 | 5 a";
    // Marker 11 switches from AMF0 to AMF3 for this one value; 04 05 is then the integer 5.
    QTest::newRow("amf0 body with an amf3 value")
        << amf0 << h + hex("04 00000006 0001 61 11 04 05") << "so v5 f0 | 4 a=int(5)";
    // String lengths count UTF-8 bytes, not characters: two characters of three bytes each give
    // 0006.
    QTest::newRow("amf0 japanese slot and text")
        << amf0 << h + hex("04 00000011 0006 e68e88e6a5ad 02 0006 e68e88e6a5ad")
        << QStringLiteral("so v5 f0 | 4 授業=QString(授業)");
    // An AMF3 body is the same layout behind one extra 00 byte. In 06 03 78 the 03 means an inline
    // string of length 1, since the lowest bit marks inline data.
    QTest::newRow("amf3 use success and change")
        << amf3 << hex("00") + h + hex("0b 00000000 04 00000007 0001 61 11 06 03 78")
        << "so v5 f0 | 11 | 4 a=QString(x)";
    QTest::newRow("amf3 change with integer and object")
        << amf3 << hex("00") + h + hex("04 00000011 0001 61 11 04 7f 0001 62 11 0a 0b 01 03 6b 03 01")
        << "so v5 f0 | 4 a=int(127) b={k:bool(true)}";
    // Each value starts its own AMF3 tables: the second "k" is written out again.
    QTest::newRow("amf3 values do not share string tables")
        << amf3 << hex("00") + h + hex("04 0000000e 0001 61 11 06 03 6b 0001 62 11 06 03 6b")
        << "so v5 f0 | 4 a=QString(k) b=QString(k)";
    // Values in an AMF3 body may still be plain AMF0: without marker 11 the value is read as such.
    QTest::newRow("amf3 body with a plain amf0 value")
        << amf3 << hex("00") + h + hex("04 00000007 0001 61 02 0001 78") << "so v5 f0 | 4 a=QString(x)";
    QTest::newRow("amf3 success") << amf3 << hex("00") + h + hex("05 00000003 0001 61") << "so v5 f0 | 5 a";
}

void tst_SharedObjectMessage::decode()
{
    QFETCH(ObjectEncoding, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(describe(SharedObjectMessage::decode(body, encoding)), expected);
}

void tst_SharedObjectMessage::malformedBodyFails_data()
{
    QTest::addColumn<ObjectEncoding>("encoding");
    QTest::addColumn<QByteArray>("body");
    const auto amf0 = ObjectEncoding::Amf0;
    const auto amf3 = ObjectEncoding::Amf3;
    const QByteArray h = hex(kHeader);
    QTest::newRow("empty") << amf0 << QByteArray();
    QTest::newRow("name past the end") << amf0 << hex("0009 736f");
    QTest::newRow("header cut short") << amf0 << hex("0002 736f 00000005 0000");
    // The event claims 256 bytes where 4 follow.
    QTest::newRow("event length past the end") << amf0 << h + hex("04 00000100 0001 61 05");
    QTest::newRow("event length cut short") << amf0 << h + hex("04 0000");
    // The value would fit the body but not the event's own length.
    QTest::newRow("value runs past its event") << amf0 << h + hex("04 00000005 0001 61 02 0004 61626364");
    // The length of 3 is used up by the slot name, so nothing is left for the value.
    QTest::newRow("change without value") << amf0 << h + hex("04 00000003 0001 61");
    QTest::newRow("status without level") << amf0 << h + hex("07 00000003 0001 63");
    QTest::newRow("bad amf value") << amf0 << h + hex("04 00000004 0001 61 12");
    // The header's own first byte is 00 and passes for the encoding byte. The name length is then
    // read from 02 73 as 627, far past the end, and that makes the decode fail.
    QTest::newRow("amf3 without encoding byte") << amf3 << h;
    QTest::newRow("amf3 unknown encoding byte") << amf3 << hex("05") + h;
    // The string header 09 announces 4 inline bytes, but the event ends there.
    QTest::newRow("amf3 bad value") << amf3 << hex("00") + h + hex("04 00000006 0001 61 11 06 09");
}

void tst_SharedObjectMessage::malformedBodyFails()
{
    QFETCH(ObjectEncoding, encoding);
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(DecodeError, SharedObjectMessage::decode(body, encoding));
}

void tst_SharedObjectMessage::encode_data()
{
    QTest::addColumn<ObjectEncoding>("encoding");
    QTest::addColumn<QVariant>("event"); // a single SoEvent
    QTest::addColumn<QByteArray>("expected");
    const auto amf0 = ObjectEncoding::Amf0;
    const auto amf3 = ObjectEncoding::Amf3;
    const auto row = [](const SoEvent& e) { return QVariant::fromValue(e); };
    const QByteArray h = hex(kHeader);

    // An event without content still has its length field, with the value 0.
    QTest::newRow("amf0 use") << amf0 << row(SoEvent::of(SoEventType::Use)) << h + hex("01 00000000");
    QTest::newRow("amf3 use") << amf3 << row(SoEvent::of(SoEventType::Use)) << hex("00") + h + hex("01 00000000");
    QTest::newRow("amf0 request change")
        << amf0 << row(SoEvent::change(SoEventType::RequestChange, "a", QStringLiteral("x")))
        << h + hex("03 00000007 0001 61 02 0001 78");
    // Compared with the AMF0 row, the body gains the leading 00 and the value is written behind
    // marker 11. The event length stays 7, because 11 06 03 78 is as long as 02 0001 78.
    QTest::newRow("amf3 request change")
        << amf3 << row(SoEvent::change(SoEventType::RequestChange, "a", QStringLiteral("x")))
        << hex("00") + h + hex("03 00000007 0001 61 11 06 03 78");
    QTest::newRow("amf3 change of an integer")
        << amf3 << row(SoEvent::change(SoEventType::Change, "n", 3)) << hex("00") + h + hex("04 00000006 0001 6e 11 04 03");
    QTest::newRow("amf0 request remove")
        << amf0 << row(SoEvent::named(SoEventType::RequestRemove, "a")) << h + hex("0a 00000003 0001 61");
    QTest::newRow("amf0 success") << amf0 << row(SoEvent::named(SoEventType::Success, "a")) << h + hex("05 00000003 0001 61");
    SoEvent status = SoEvent::of(SoEventType::Status);
    status.code = "c";
    status.level = "error";
    QTest::newRow("amf0 status") << amf0 << row(status) << h + hex("07 0000000a 0001 63 0005 6572726f72");
    SoEvent send = SoEvent::of(SoEventType::SendMessage);
    send.values = {QStringLiteral("foo"), 1.0};
    QTest::newRow("amf0 send message") << amf0 << row(send) << h + hex("06 0000000f 02 0003 666f6f 00 3ff0000000000000");
}

void tst_SharedObjectMessage::encode()
{
    QFETCH(ObjectEncoding, encoding);
    QFETCH(QVariant, event);
    QFETCH(QByteArray, expected);
    // The flags are not set here, while the expected header ends in zeros: a new message has to
    // start out with flags 0.
    SharedObjectMessage m;
    m.name = "so";
    m.version = 5;
    m.events = {event.value<SoEvent>()};
    // Hex text makes a failed comparison readable; raw bytes would not be.
    QCOMPARE(m.encode(encoding).toHex(' '), expected.toHex(' '));
}

void tst_SharedObjectMessage::roundTrip_data()
{
    QTest::addColumn<ObjectEncoding>("encoding");
    QTest::newRow("amf0") << ObjectEncoding::Amf0;
    QTest::newRow("amf3") << ObjectEncoding::Amf3;
}

void tst_SharedObjectMessage::roundTrip()
{
    QFETCH(ObjectEncoding, encoding);
    SharedObjectMessage m;
    m.name = QStringLiteral("授業123");
    // The top bit is set, so a version that passed through a signed 32-bit number would show.
    m.version = 0xFFFFFFFE;
    m.flags = SharedObjectMessage::kPersistentFlag;
    SoEvent change = SoEvent::of(SoEventType::Change);
    // The 70000 characters exceed the 65535 bytes that a 16-bit string length can state. The list
    // repeats "a", which AMF3 can write as a reference to the earlier string.
    change.properties = {{QStringLiteral("@Koushi1"), QStringLiteral("授業終了")},
                         {QStringLiteral("big"), QString(70000, QLatin1Char('x'))},
                         {QStringLiteral("list"), QVariantList{QStringLiteral("a"), QStringLiteral("a")}}};
    SoEvent status = SoEvent::of(SoEventType::Status);
    status.code = "SharedObject.BadPersistence";
    status.level = "error";
    SoEvent send = SoEvent::of(SoEventType::SendMessage);
    send.values = {QStringLiteral("handler"), QVariantMap{{"k", QStringLiteral("v")}}};
    SoEvent success = SoEvent::of(SoEventType::Success);
    success.names = {"a", "b"};
    m.events = {SoEvent::of(SoEventType::UseSuccess), SoEvent::of(SoEventType::Clear), change,
                success, status, send, SoEvent::named(SoEventType::Remove, "gone"),
                SoEvent::named(SoEventType::RequestRemove, "gone"), SoEvent::of(SoEventType::Release),
                SoEvent::change(SoEventType::RequestChange, "n", QVariant::fromValue(nullptr))};
    const SharedObjectMessage back = SharedObjectMessage::decode(m.encode(encoding), encoding);
    QCOMPARE(describe(back), describe(m));
    QVERIFY(back.persistent());
    // A Success event with two names has to come back as one event, not as two.
    QCOMPARE(back.events.size(), m.events.size());
}

void tst_SharedObjectMessage::largeSyncRoundTrip()
{
    // A first synchronisation of many slots, values past 64 KiB included.
    SharedObjectMessage m;
    m.name = "lesson";
    m.events = {SoEvent::of(SoEventType::UseSuccess), SoEvent::of(SoEventType::Clear)};
    SoEvent change = SoEvent::of(SoEventType::Change);
    for (int i = 0; i < 500; ++i)
        change.properties.append({QStringLiteral("@Koushi%1").arg(i), QStringLiteral("授業%1").arg(i)});
    // Two characters repeated 40000 times are 240000 bytes in UTF-8, again past a 16-bit length.
    change.properties.append({QStringLiteral("huge"), QString(QStringLiteral("板書")).repeated(40000)});
    m.events.append(change);
    for (auto enc : {ObjectEncoding::Amf0, ObjectEncoding::Amf3}) {
        const SharedObjectMessage back = SharedObjectMessage::decode(m.encode(enc), enc);
        // All 501 slots stay together in one change event. The next check compares the properties
        // themselves, order included.
        QCOMPARE(back.events.size(), 3);
        QCOMPARE(back.events[2].properties, change.properties);
    }
}

void tst_SharedObjectMessage::expansionLimitCoversWholeBody()
{
    // One change event whose AMF3 value, [{}, [r1, r1], [r2, r2], ... 20 items], stands for
    // about 2 million values through references; two such events pass the limit together
    // though each is within it.
    ByteWriter value;
    // 29 announces 20 inline items (20 * 2 + 1). In the reference table the outer array is 0, the
    // empty object 1 and the first pair 2, so 0a 02 means object 1.
    value.bytes(hex("11 09 29 01 0a 0b 01 01 09 05 01 0a 02 0a 02"));
    // Item i holds item i - 1 twice, and a reference is the index shifted left with the lowest bit
    // clear: i = 3 writes 04. Each item stands for 2^i - 1 values, the twentieth for 1048575, yet
    // the whole value takes only 141 bytes.
    for (quint8 i = 3; i <= 20; ++i) {
        const char ref = char((i - 1) << 1);
        value.bytes(hex("09 05 01 09"));
        value.u8(quint8(ref));
        value.u8(0x09);
        value.u8(quint8(ref));
    }
    const auto body = [&](int events) {
        ByteWriter out;
        out.bytes(hex(kHeader));
        for (int e = 0; e < events; ++e) {
            out.u8(quint8(SoEventType::Change));
            // The 3 is the slot name "a": two length bytes and one character.
            out.u32(quint32(3 + value.size()));
            out.bytes(hex("0001 61"));
            out.bytes(value.data());
        }
        return out.take();
    };
    QCOMPARE(SharedObjectMessage::decode(body(1), ObjectEncoding::Amf0).events.size(), 1);
    // Only the running total tells this body from the accepted one, so a count restarted for each
    // event would let it pass.
    QVERIFY_THROWS_EXCEPTION(DecodeError, SharedObjectMessage::decode(body(2), ObjectEncoding::Amf0));
}

void tst_SharedObjectMessage::typeIds()
{
    QCOMPARE(SharedObjectMessage::typeId(ObjectEncoding::Amf0), quint8(19));
    QCOMPARE(SharedObjectMessage::typeId(ObjectEncoding::Amf3), quint8(16));
    QCOMPARE(SharedObjectMessage::encodingOf(16), ObjectEncoding::Amf3);
    QCOMPARE(SharedObjectMessage::encodingOf(19), ObjectEncoding::Amf0);
    // In RTMP, type 17 is the AMF3 command message: a neighbour of 16, but no shared object.
    QVERIFY(!SharedObjectMessage::isSharedObjectType(17));
}

QTEST_GUILESS_MAIN(tst_SharedObjectMessage)
#include "tst_SharedObjectMessage.moc"
