// Random, cut-short and mutated AMF values and shared-object bodies: every input either
// decodes or fails with DecodeError; nothing crashes, hangs or reads past its bytes (the
// address sanitizer build runs this too).

#include "platform/rtmp/SharedObjectMessage.h"

#include <QRandomGenerator>
#include <QDateTime>
#include <QTest>

#include <cstring>
#include <memory>

using namespace platform::rtmp;

namespace {

// Picks the decoder under test. Its integer value is also added to the random seeds in mutations()
// and randomBytes(), so reordering the entries changes the inputs each target gets.
enum class Target { Amf0, Amf3, SoAmf0, SoAmf3 };

// Returns false only when something other than DecodeError escaped.
bool decodeSurvives(Target target, const QByteArray& bytes)
{
    // Decoded from a detached copy of exactly these bytes, so that the sanitizer sees a
    // read even one byte past them.
    const std::unique_ptr<char[]> exact(new char[size_t(bytes.size())]);
    // Empty input is valid here: new char[0] gives a non-null pointer and nothing is copied.
    // everyTruncation() relies on this with its first prefix.
    std::memcpy(exact.get(), bytes.constData(), size_t(bytes.size()));
    const QByteArrayView view(exact.get(), bytes.size());
    try {
        switch (target) {
        case Target::Amf0: {
            ByteReader in(view);
            amf0::decodeAll(in);
            break;
        }
        case Target::Amf3: {
            ByteReader in(view);
            // One decoder reads the whole input, because seed() writes both AMF3 values with one
            // encoder and the second refers back to entries of the first. The loop ends only if
            // each decode() consumes bytes or throws.
            amf3::Decoder d;
            while (!in.atEnd())
                d.decode(in);
            break;
        }
        case Target::SoAmf0:
            SharedObjectMessage::decode(view, ObjectEncoding::Amf0);
            break;
        case Target::SoAmf3:
            SharedObjectMessage::decode(view, ObjectEncoding::Amf3);
            break;
        }
    } catch (const DecodeError&) {
    } catch (...) {
        // Any other exception, such as std::bad_alloc from an oversized length, becomes a counted
        // failure instead of ending the test.
        return false;
    }
    return true;
}

// A value exercising every container and reference kind.
QVariant sampleValue()
{
    // The key "k" returns below as a plain list string, and inner and typed both stand twice in
    // the list, which gives AMF3 repeated strings and objects to refer to.
    QVariantMap inner{{"k", QStringLiteral("授業")}, {"n", 12}, {"d", 1.25}, {"b", true}};
    QVariantMap typed{{QString(kAmfClassKey), QStringLiteral("Pt")}, {"x", -5}, {"y", QVariant()}};
    // The repeated text has 50 characters of three UTF-8 bytes each, so 150 bytes. That is too
    // long for a one-byte AMF3 length, so truncation and mutation also hit a multi-byte one.
    return QVariantMap{
        {"list", QVariantList{inner, inner, typed, typed, QStringLiteral("k"), QByteArray("\x01\x02", 2)}},
        {"when", QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC)},
        {"null", QVariant::fromValue(nullptr)},
        {"text", QStringLiteral("こんにちは").repeated(10)},
    };
}

SharedObjectMessage sampleMessage()
{
    SharedObjectMessage m;
    m.name = QStringLiteral("lesson-1");
    m.version = 42;
    SoEvent change = SoEvent::of(SoEventType::Change);
    change.properties = {{"@Koushi1", QStringLiteral("#command:\"x\"")}, {"obj", sampleValue()}};
    SoEvent status = SoEvent::of(SoEventType::Status);
    status.code = "c";
    status.level = "warning";
    SoEvent send = SoEvent::of(SoEventType::SendMessage);
    send.values = {QStringLiteral("f"), sampleValue()};
    // Six events, a number seedDecodes() checks. The change event counts once although it carries
    // two properties; adjust the expected size there when adding an event.
    m.events = {SoEvent::of(SoEventType::UseSuccess), SoEvent::of(SoEventType::Clear), change,
                SoEvent::named(SoEventType::Success, "a"), status, send};
    return m;
}

QByteArray seed(Target target)
{
    ByteWriter out;
    switch (target) {
    case Target::Amf0:
        amf0::encode(out, sampleValue());
        // The second value goes through encodeAmf3, so the Amf0 target also covers AMF3 data
        // embedded in an AMF0 sequence.
        amf0::encodeAmf3(out, sampleValue());
        return out.take();
    case Target::Amf3: {
        amf3::Encoder e;
        e.encode(out, sampleValue());
        e.encode(out, sampleValue()); // second copy full of references
        return out.take();
    }
    case Target::SoAmf0:
        return sampleMessage().encode(ObjectEncoding::Amf0);
    case Target::SoAmf3:
        return sampleMessage().encode(ObjectEncoding::Amf3);
    }
    return {};
}

} // namespace

// Lets Target serve as a test data column. The macro specialises a Qt template, so it has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Target)

class tst_AmfFuzz : public QObject
{
    Q_OBJECT

private slots:
    // Shared by the tests below through their own _data slots, since Qt Test finds a data function
    // by the test's name plus "_data". Slots with that ending are not run as tests themselves.
    void targets_data();
    void seedDecodes_data() { targets_data(); }
    void seedDecodes();
    void everyTruncation_data() { targets_data(); }
    void everyTruncation();
    void mutations_data() { targets_data(); }
    void mutations();
    void randomBytes_data() { targets_data(); }
    void randomBytes();
    void hostileLengths();
    void decodedValuesEncodeAgain();
};

void tst_AmfFuzz::targets_data()
{
    QTest::addColumn<Target>("target");
    QTest::newRow("amf0") << Target::Amf0;
    QTest::newRow("amf3") << Target::Amf3;
    QTest::newRow("shared object amf0") << Target::SoAmf0;
    QTest::newRow("shared object amf3") << Target::SoAmf3;
}

void tst_AmfFuzz::seedDecodes()
{
    // The mutations start from valid input; make sure it is.
    QFETCH(Target, target);
    const QByteArray bytes = seed(target);
    switch (target) {
    case Target::Amf0:
    case Target::Amf3:
        QVERIFY(decodeSurvives(target, bytes));
        break;
    case Target::SoAmf0:
        // Decoded directly, because decodeSurvives() throws the result away and the event count is
        // needed here.
        QCOMPARE(SharedObjectMessage::decode(bytes, ObjectEncoding::Amf0).events.size(), 6);
        break;
    case Target::SoAmf3:
        QCOMPARE(SharedObjectMessage::decode(bytes, ObjectEncoding::Amf3).events.size(), 6);
        break;
    }
}

void tst_AmfFuzz::everyTruncation()
{
    QFETCH(Target, target);
    const QByteArray bytes = seed(target);
    int failures = 0;
    // Takes each proper prefix, from empty up to one byte short. A cut that falls between two
    // values may decode cleanly, so success counts as survival just like DecodeError.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        if (!decodeSurvives(target, bytes.left(n)))
            ++failures;
    }
    QCOMPARE(failures, 0);
}

void tst_AmfFuzz::mutations()
{
    QFETCH(Target, target);
    const QByteArray base = seed(target);
    // A fixed seed for each target repeats the same inputs on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(0x5eed + int(target));
    int failures = 0;
    for (int round = 0; round < 4000; ++round) {
        // Starts again from the valid seed, so damage does not pile up over the rounds and a round
        // differs from it by one to six edits.
        QByteArray bytes = base;
        const int edits = 1 + int(rng.bounded(6));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(rng.bounded(quint32(bytes.size())));
            switch (rng.bounded(4)) {
            case 0: // flip one bit
                // Example: bit 3 flipped turns 0x0a into 0x02, which changes one type marker into
                // another.
                bytes[at] = char(bytes[at] ^ char(1 << rng.bounded(8)));
                break;
            case 1: // a byte that means "large" in most length forms
                bytes[at] = char(0xff);
                break;
            case 2: // drop a run
                // Removes one to eight bytes, fewer when the run reaches the end of the array.
                bytes.remove(at, qsizetype(rng.bounded(8)) + 1);
                break;
            default: // duplicate a run
                // mid() makes its own copy of up to 16 bytes before the insert shifts the array,
                // so the run ends up standing twice in a row.
                bytes.insert(at, bytes.mid(at, qsizetype(rng.bounded(16)) + 1));
                break;
            }
            // Leaves the edit loop, not a switch: the next edit picks a position below
            // bytes.size() and needs at least one byte.
            if (bytes.isEmpty())
                break;
        }
        if (!decodeSurvives(target, bytes))
            ++failures;
    }
    QCOMPARE(failures, 0);
}

void tst_AmfFuzz::randomBytes()
{
    QFETCH(Target, target);
    QRandomGenerator rng(0xf022 + int(target));
    int failures = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes(qsizetype(rng.bounded(200)), Qt::Uninitialized);
        // About a quarter of the bytes may take any value and the others stay within 0 to 0x13, a
        // range that holds the AMF0 and AMF3 type markers.
        for (char& c : bytes) {
            // Mostly small values, so that markers and short lengths come up often.
            c = char(rng.bounded(4) == 0 ? rng.bounded(256) : rng.bounded(0x14));
        }
        // Only this target gets a fixed zero first byte; the rest stays random. The length drawn
        // above can be 0, hence the check before indexing.
        if (target == Target::SoAmf3 && !bytes.isEmpty())
            bytes[0] = 0;
        if (!decodeSurvives(target, bytes))
            ++failures;
    }
    QCOMPARE(failures, 0);
}

void tst_AmfFuzz::hostileLengths()
{
    // Lengths and counts at their maximum with almost nothing behind them: no huge
    // allocation, a prompt DecodeError.
    const QList<QPair<Target, QByteArray>> cases = {
        {Target::Amf0, QByteArray::fromHex("0affffffff")},
        {Target::Amf0, QByteArray::fromHex("0cffffffff")},
        {Target::Amf0, QByteArray::fromHex("08ffffffff")},
        {Target::Amf0, QByteArray::fromHex("0fffffffff")},
        {Target::Amf3, QByteArray::fromHex("09ffffffff01")},
        {Target::Amf3, QByteArray::fromHex("06ffffffff")},
        {Target::Amf3, QByteArray::fromHex("0cffffffff")},
        {Target::Amf3, QByteArray::fromHex("0dffffffff00")},
        {Target::Amf3, QByteArray::fromHex("10ffffffff0001")},
        {Target::Amf3, QByteArray::fromHex("11ffffffff00")},
        {Target::Amf3, QByteArray::fromHex("0afffffff301")},
        {Target::SoAmf0, QByteArray::fromHex("ffff")},
        {Target::SoAmf0, QByteArray::fromHex("000000000000000000000000000004ffffffff")},
    };
    // Stricter than decodeSurvives(): a case that decodes successfully fails too. The default
    // branch decodes as AMF0, so a SoAmf3 row would need its own case.
    for (const auto& [target, bytes] : cases) {
        bool threw = false;
        try {
            switch (target) {
            case Target::Amf0: {
                ByteReader in(bytes);
                amf0::decode(in);
                break;
            }
            case Target::Amf3: {
                ByteReader in(bytes);
                amf3::Decoder().decode(in);
                break;
            }
            default:
                SharedObjectMessage::decode(bytes, ObjectEncoding::Amf0);
            }
        } catch (const DecodeError&) {
            threw = true;
        }
        // The cases have no row names, so the input in hex identifies the one that failed.
        QVERIFY2(threw, bytes.toHex().constData());
    }
}

// Decoder and encoder keep one rule: whatever AMF3 decodes, AMF3 encodes again.
void tst_AmfFuzz::decodedValuesEncodeAgain()
{
    const QByteArray base = seed(Target::Amf3);
    QRandomGenerator rng(0xe2c0);
    int decoded = 0;
    QStringList failures;
    // Stops after five failures to keep the joined message readable.
    for (int round = 0; round < 20000 && failures.size() < 5; ++round) {
        QByteArray bytes = base;
        // Even rounds overwrite one to four bytes of the seed and keep its length, so much of the
        // structure survives. Odd rounds cut it to 1 to 40 bytes and replace every one, leaving
        // nothing of the seed.
        if (round % 2 == 0) {
            for (int e = 1 + int(rng.bounded(4)); e > 0 && !bytes.isEmpty(); --e)
                bytes[qsizetype(rng.bounded(quint32(bytes.size())))] = char(rng.bounded(0x14));
        } else {
            bytes.resize(qsizetype(1 + rng.bounded(40)));
            for (char& c : bytes)
                c = char(rng.bounded(4) == 0 ? rng.bounded(256) : rng.bounded(0x14));
        }
        QVariant value;
        try {
            ByteReader in(bytes);
            // Reads only the first value, with a fresh decoder; bytes after it are ignored.
            value = amf3::Decoder().decode(in);
        } catch (const DecodeError&) {
            // Rejected input says nothing about the encoder, so it is not counted as decoded.
            continue;
        }
        ++decoded;
        try {
            ByteWriter out;
            amf3::Encoder().encode(out, value);
        } catch (const EncodeError& e) {
            failures << QString::fromLatin1(e.what()) + QStringLiteral(": ") + QString::fromLatin1(bytes.toHex());
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    // Guards against passing for lack of material: if nearly all inputs were rejected, the encoder
    // would hardly have been tried.
    QVERIFY(decoded > 1000);
}

QTEST_GUILESS_MAIN(tst_AmfFuzz)
#include "tst_AmfFuzz.moc"
