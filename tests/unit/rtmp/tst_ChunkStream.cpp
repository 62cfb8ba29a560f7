/*
 * Checks the RTMP chunk reader, chunk writer and handshake against hand-written wire bytes and
 * against each other. Inputs are spelled as text, turned into bytes and fed to a ChunkReader,
 * whose finished messages become short strings so that a whole sequence compares as one list.
 * Several inputs are read both in one piece and byte by byte, since the result must not depend on
 * how the data arrives. Writer output is read back by a ChunkReader, and the handshake test passes
 * the output of each side to the other in memory.
 */
#include "platform/rtmp/ByteBuffer.h"
#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/Handshake.h"
#include "platform/rtmp/RtmpConstants.h"

#include <QtTest>

using namespace platform::rtmp;

namespace {

// Hex with blanks for readability; "*N:c" inserts N copies of character c.
QByteArray bytes(const QString& spec)
{
    QByteArray out;
    for (const QString& part : spec.split(' ', Qt::SkipEmptyParts)) {
        if (part.startsWith('*')) {
            // For "*128:v" the colon is at index 4, so the count is the three characters after the
            // star and the fill is the one after the colon. A blank cannot be the fill, because
            // the text is split at blanks first.
            const auto colon = part.indexOf(':');
            out.append(QByteArray(part.mid(1, colon - 1).toInt(), part.at(colon + 1).toLatin1()));
        } else {
            out.append(QByteArray::fromHex(part.toLatin1()));
        }
    }
    return out;
}

QString describe(const Message& m)
{
    // Up to eight bytes are shown in hex; longer payloads as length and first character, such as
    // "200xv". Numbers come out in decimal, so a timestamp written 000010 in the input reads
    // "@16".
    QString payload = m.payload.size() <= 8 ? QString::fromLatin1(m.payload.toHex())
                                            : QStringLiteral("%1x%2").arg(m.payload.size()).arg(m.payload.at(0));
    // Marks a long payload whose bytes are not all equal, so bytes from another chunk stream or a
    // header taken for payload change the string.
    if (m.payload.size() > 8 && m.payload.count(m.payload.at(0)) != m.payload.size())
        payload += QStringLiteral("(mixed)");
    return QStringLiteral("cs%1 t%2 @%3 s%4 %5").arg(m.csid).arg(m.type).arg(m.timestamp).arg(m.streamId).arg(payload);
}

QStringList readAll(ChunkReader& reader)
{
    // Empties the queue in the order the reader delivers. It also works after a failed feed, which
    // protocolFaults() uses to count the messages finished before the fault.
    QStringList out;
    while (reader.hasMessage())
        out << describe(reader.takeMessage());
    return out;
}

QStringList readWhole(const QByteArray& input, bool* ok = nullptr)
{
    ChunkReader reader;
    const bool fed = reader.feed(input);
    if (ok)
        *ok = fed;
    return readAll(reader);
}

QStringList readBytewise(const QByteArray& input)
{
    ChunkReader reader;
    QStringList out;
    // The reader has to keep half-read headers and payloads between calls. Draining after each
    // byte takes a message out as soon as it is complete.
    for (char c : input) {
        reader.feed(&c, 1);
        out += readAll(reader);
    }
    return out;
}

Message msg(quint32 csid, quint8 type, quint32 ts, quint32 stream, QByteArray payload)
{
    Message m;
    m.csid = csid;
    m.type = type;
    m.timestamp = ts;
    m.streamId = stream;
    m.payload = std::move(payload);
    return m;
}

} // namespace

class tst_ChunkStream : public QObject
{
    Q_OBJECT

private slots:
    void headerFormats_data();
    void headerFormats();
    void chunkSizeChange();
    void refusedChunkSizes_data();
    void refusedChunkSizes();
    void abortDropsPartialMessage();
    void protocolFaults_data();
    void protocolFaults();
    void writerChoosesHeaderFormats_data();
    void writerChoosesHeaderFormats();
    void writerRoundTrip();
    void writerRefusesBadInput();
    void handshakeClientAndServer();
    void handshakeRefusesOtherVersion();
};

void tst_ChunkStream::headerFormats_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");

    // 03 holds format 0 in the top two bits and chunk stream 3 in the lower six. Then come a
    // three-byte timestamp (0x10 is 16), a three-byte length, the type (0x14 is 20) and the stream
    // id, which is little-endian: 01000000 is 1.
    QTest::newRow("type 0, one chunk")
        << bytes("03 000010 000003 14 01000000 aabbcc")
        << QStringList{"cs3 t20 @16 s1 aabbcc"};
    // 43 is format 1 on chunk stream 3. Its time field is a delta, 16 + 5 = 21, and the stream id
    // is carried over from the header before.
    QTest::newRow("type 1 takes the stream id, adds the delta")
        << bytes("03 000010 000002 08 01000000 aabb  43 000005 000001 09 cc")
        << QStringList{"cs3 t8 @16 s1 aabb", "cs3 t9 @21 s1 cc"};
    // 84 brings only a delta of 0x28, so 100 becomes 140. Each c4 has no header fields at all and
    // repeats the 40, giving 180 and 220.
    QTest::newRow("type 2 keeps length and type")
        << bytes("04 000064 000001 08 02000000 aa  84 000028 bb  c4 cc  c4 dd")
        << QStringList{"cs4 t8 @100 s2 aa", "cs4 t8 @140 s2 bb", "cs4 t8 @180 s2 cc", "cs4 t8 @220 s2 dd"};
    // With no delta seen yet, the absolute timestamp 100 serves as one: 100 + 100 = 200. The
    // writer must avoid format 3 where this would give the wrong time.
    QTest::newRow("type 3 after type 0 repeats the timestamp as delta")
        << bytes("05 000064 000001 09 00000000 aa  c5 bb")
        << QStringList{"cs5 t9 @100 s0 aa", "cs5 t9 @200 s0 bb"};
    // A length of 0 completes the message at its header, with no payload byte to trigger it. The
    // trailing blank in the expected text is the empty payload.
    QTest::newRow("zero-length message")
        << bytes("06 000000 000000 12 01000000  86 000001")
        << QStringList{"cs6 t18 @0 s1 ", "cs6 t18 @1 s1 "};
    // Zero in the lower six bits announces one more id byte, counted from 64: 64 + 6 = 70.
    QTest::newRow("two-byte chunk stream id")
        << bytes("00 06 000001 000001 14 00000000 ee")
        << QStringList{"cs70 t20 @1 s0 ee"};
    // One in the lower six bits announces two more id bytes, low byte first: 64 + 0x10 + 0x02 *
    // 256 = 592. The format 3 chunk repeats all three bytes.
    QTest::newRow("three-byte chunk stream id")
        << bytes("01 10 02 000001 000001 14 00000000 ee  c1 10 02 ff")
        << QStringList{"cs592 t20 @1 s0 ee", "cs592 t20 @2 s0 ff"};
    // 0xc8 is 200 bytes, split at the default chunk size of 128 into 128 + 72. Here c3 continues
    // the unfinished message instead of starting a new one.
    QTest::newRow("message over two chunks")
        << bytes("03 000000 0000c8 09 01000000 *128:v c3 *72:v")
        << QStringList{"cs3 t9 @0 s1 200xv"};
    // ffffff means that the real time follows in four bytes. The continuation carries them again,
    // and a reader that did not skip them would take them as payload.
    QTest::newRow("extended timestamp, repeated in the continuation chunk")
        << bytes("03 ffffff 0000c8 09 01000000 01000000 *128:v c3 01000000 *72:v")
        << QStringList{"cs3 t9 @16777216 s1 200xv"};
    // The extended field holds a delta here: 16 + 16777216 = 16777232, and the type 3 message adds
    // the same again.
    QTest::newRow("extended delta on type 1, type 3 message repeats it")
        << bytes("03 000010 000001 08 01000000 aa  43 ffffff 000001 08 01000000 bb  c3 01000000 cc")
        << QStringList{"cs3 t8 @16 s1 aa", "cs3 t8 @16777232 s1 bb", "cs3 t8 @33554448 s1 cc"};
    // 0xfffffff0 + 0x20 passes 2^32 by 16, so timestamps are added modulo 2^32.
    QTest::newRow("timestamp wraps at 2^32")
        << bytes("03 ffffff 000001 08 01000000 fffffff0 aa  83 000020 bb")
        << QStringList{"cs3 t8 @4294967280 s1 aa", "cs3 t8 @16 s1 bb"};
    // Each chunk stream keeps its own header state and partial payload, so the two messages may
    // alternate chunk by chunk.
    QTest::newRow("interleaved chunk streams")
        << bytes("04 000001 0000c8 08 01000000 *128:a  06 000002 0000c8 09 01000000 *128:b "
                 "c4 *72:a  c6 *72:b")
        << QStringList{"cs4 t8 @1 s1 200xa", "cs6 t9 @2 s1 200xb"};
    QTest::newRow("protocol control messages pass through")
        << bytes("02 000000 000004 05 00000000 004c4b40  02 000000 000006 04 00000000 0006 00000001")
        << QStringList{"cs2 t5 @0 s0 004c4b40", "cs2 t4 @0 s0 000600000001"};
}

void tst_ChunkStream::headerFormats()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    bool ok = false;
    QCOMPARE(readWhole(input, &ok), expected);
    QVERIFY(ok);
    // Arriving one byte at a time changes nothing.
    QCOMPARE(readBytewise(input), expected);
}

void tst_ChunkStream::chunkSizeChange()
{
    // The new size applies from the next chunk on, also to a message that started before.
    const QByteArray input = bytes("03 000000 000190 09 01000000 *128:a "
                                   "02 000000 000004 01 00000000 00000100 "
                                   "c3 *256:a c3 *16:a");
    ChunkReader reader;
    QVERIFY(reader.feed(input));
    QCOMPARE(reader.chunkSize(), 256u);
    QCOMPARE(readAll(reader), QStringList{"cs3 t9 @0 s1 400xa"});

    // The top bit of the size field is reserved and ignored.
    ChunkReader high;
    QVERIFY(high.feed(bytes("02 000000 000004 01 00000000 80000200")));
    QCOMPARE(high.chunkSize(), 512u);
    QVERIFY(!high.hasMessage());
}

void tst_ChunkStream::refusedChunkSizes_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("zero") << bytes("00000000");
    QTest::newRow("just above 2^24") << bytes("01000001");
    QTest::newRow("largest 31-bit") << bytes("7fffffff");
    QTest::newRow("too short") << bytes("0001");
}

void tst_ChunkStream::refusedChunkSizes()
{
    QFETCH(QByteArray, field);
    ChunkReader reader;
    QByteArray input = bytes("02 000000");
    // Writes the real field size as the message length, so the "too short" row is a complete
    // message of two bytes and is refused for its content, not for missing data.
    input.append(char(0)).append(char(0)).append(char(field.size()));
    input.append(bytes("01 00000000")).append(field);
    // A good message right behind the refused one must not come out: the reader stops at the
    // fault.
    input.append(bytes("03 000000 000001 14 00000000 aa"));
    QVERIFY(!reader.feed(input));
    QVERIFY(!reader.errorString().isEmpty());
    QVERIFY(!reader.hasMessage());
    QCOMPARE(reader.chunkSize(), 128u);
    // Broken for good.
    QVERIFY(!reader.feed(bytes("03 000000 000001 14 00000000 aa")));
}

void tst_ChunkStream::abortDropsPartialMessage()
{
    // The abort message names chunk stream 4, on which 128 of 200 bytes have arrived. Without it
    // the full header that follows would be a fault, as the "interrupts an unfinished message" row
    // shows.
    const QByteArray input = bytes("04 000000 0000c8 09 01000000 *128:x "
                                   "02 000000 000004 02 00000000 00000004 "
                                   "04 000005 000002 08 01000000 abcd");
    bool ok = false;
    QCOMPARE(readWhole(input, &ok), QStringList{"cs4 t8 @5 s1 abcd"});
    QVERIFY(ok);
}

void tst_ChunkStream::protocolFaults_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("messagesBefore");

    QTest::newRow("type 1 on a new chunk stream") << bytes("43 000005 000001 09 cc") << 0;
    QTest::newRow("type 3 on a new chunk stream") << bytes("c7 cc") << 0;
    // The message finished before the fault stays available although feed() fails.
    QTest::newRow("type 2 after a good message on another stream")
        << bytes("03 000001 000001 14 00000000 aa  84 000001 bb") << 1;
    QTest::newRow("full header interrupts an unfinished message")
        << bytes("03 000000 0000c8 09 01000000 *128:a 03 000000 000001 09 01000000 bb") << 0;
    // 0x100001 is one more than the limit of 1 << 20 set in the test. No payload follows, so the
    // header alone has to be enough for the refusal.
    QTest::newRow("message longer than the limit") << bytes("03 000000 100001 09 01000000") << 0;
}

void tst_ChunkStream::protocolFaults()
{
    QFETCH(QByteArray, input);
    QFETCH(int, messagesBefore);
    ChunkReader reader;
    reader.setMaxMessageLength(1 << 20);
    QVERIFY(!reader.feed(input));
    QVERIFY(reader.hasFailed());
    QCOMPARE(readAll(reader).size(), messagesBefore);
}

void tst_ChunkStream::writerChoosesHeaderFormats_data()
{
    QTest::addColumn<QList<quint32>>("timestamps");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<quint32>>("streams");
    QTest::addColumn<QList<int>>("formats");

    // The lists run in parallel, one index for each message. The second message needs format 2
    // because its delta of 40 is new; the later ones repeat it and need no fields.
    QTest::newRow("steady stream: 0, 2, 3, 3")
        << QList<quint32>{0, 40, 80, 120} << QList<int>{10, 10, 10, 10} << QList<quint32>{1, 1, 1, 1}
        << QList<int>{0, 2, 3, 3};
    QTest::newRow("length change is type 1, then the same delta is type 3")
        << QList<quint32>{0, 40, 80} << QList<int>{10, 11, 11} << QList<quint32>{1, 1, 1}
        << QList<int>{0, 1, 3};
    QTest::newRow("timestamp going back is type 0")
        << QList<quint32>{100, 50} << QList<int>{10, 10} << QList<quint32>{1, 1} << QList<int>{0, 0};
    QTest::newRow("other message stream is type 0")
        << QList<quint32>{0, 40} << QList<int>{10, 10} << QList<quint32>{1, 2} << QList<int>{0, 0};
    // Format 3 straight after type 0 would be read as a delta of 30 and give 60. An explicit delta
    // of 0 has to be sent once before format 3 can repeat it.
    QTest::newRow("same timestamp after type 0 is type 2, not an ambiguous type 3")
        << QList<quint32>{30, 30, 30} << QList<int>{10, 10, 10} << QList<quint32>{1, 1, 1}
        << QList<int>{0, 2, 3};
}

void tst_ChunkStream::writerChoosesHeaderFormats()
{
    QFETCH(QList<quint32>, timestamps);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<quint32>, streams);
    QFETCH(QList<int>, formats);
    ChunkWriter writer;
    QByteArray all;
    for (int i = 0; i < timestamps.size(); ++i) {
        const QByteArray chunk = writer.encode(msg(6, MessageType::Audio, timestamps[i], streams[i],
                                                   QByteArray(lengths[i], 'p')));
        // The payloads fit in one chunk, so the first byte is the message's own header byte, with
        // the format in its top two bits.
        QCOMPARE(quint8(chunk.at(0)) >> 6, formats[i]);
        all += chunk;
    }
    ChunkReader reader;
    QVERIFY(reader.feed(all));
    for (int i = 0; i < timestamps.size(); ++i) {
        QVERIFY(reader.hasMessage());
        const Message m = reader.takeMessage();
        QCOMPARE(m.timestamp, timestamps[i]);
        QCOMPARE(m.streamId, streams[i]);
        QCOMPARE(m.payload.size(), lengths[i]);
    }
}

void tst_ChunkStream::writerRoundTrip()
{
    QList<Message> sent;
    // The pattern i * 7 repeats only after 256 bytes, so a lost, doubled or shifted chunk shows up
    // in the payload comparison.
    QByteArray mixed(1000, Qt::Uninitialized);
    for (int i = 0; i < mixed.size(); ++i)
        mixed[i] = char(i * 7);
    // On chunk stream 6 the deltas around the marker are 1, then 0x02000000 twice. The ids sit on
    // limits too: two bytes reach 64 + 255 = 319, so 320 is the first to need three, and 64 +
    // 65535 = 65599 is the last.
    sent << msg(3, MessageType::CommandAmf0, 0, 0, "connect")
         << msg(6, MessageType::Audio, 10, 1, mixed)
         << msg(7, MessageType::Video, 10, 1, mixed.left(300))
         << msg(6, MessageType::Audio, 0x00FFFFFF, 1, mixed.left(129))        // exactly the marker
         << msg(6, MessageType::Audio, 0x01000000, 1, mixed.left(300))        // small delta
         << msg(6, MessageType::Audio, 0x03000000, 1, mixed.left(300))        // extended delta
         << msg(6, MessageType::Audio, 0x05000000, 1, mixed.left(300))        // same extended delta
         << msg(6, MessageType::Audio, 5, 1, mixed.left(2))                   // back in time
         << msg(320, MessageType::DataAmf0, 7, 1, mixed.left(3))              // three-byte id
         << msg(65599, MessageType::DataAmf0, 8, 1, {});                      // largest id, empty
    ChunkWriter writer;
    QByteArray wire;
    // The size change goes into the stream just before message 5, whose 300 bytes then take four
    // chunks: 3 * 77 + 69. The returned bytes must be sent first, or the reader would still split
    // at 128.
    for (int i = 0; i < sent.size(); ++i) {
        if (i == 5)
            wire += writer.setChunkSize(77);
        writer.encode(sent[i], wire);
    }
    QStringList expected;
    for (const Message& m : sent)
        expected << describe(m);
    ChunkReader reader;
    QVERIFY(reader.feed(wire));
    QStringList got;
    QList<QByteArray> payloads;
    while (reader.hasMessage()) {
        const Message m = reader.takeMessage();
        got << describe(m);
        payloads << m.payload;
    }
    QCOMPARE(got, expected);
    // describe() shows long payloads only as length, first byte and "(mixed)", so the contents are
    // compared separately.
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(payloads[i], sent[i].payload);
    QCOMPARE(readBytewise(wire), expected);
}

void tst_ChunkStream::writerRefusesBadInput()
{
    ChunkWriter writer;
    // Ids 0 and 1 are taken by the longer header forms, so 2 is the smallest usable one; 65600 is
    // one past the largest.
    QVERIFY_THROWS_EXCEPTION(EncodeError, writer.encode(msg(1, 8, 0, 0, "x")));
    QVERIFY_THROWS_EXCEPTION(EncodeError, writer.encode(msg(65600, 8, 0, 0, "x")));
    QVERIFY_THROWS_EXCEPTION(EncodeError, writer.setChunkSize(0));
    QVERIFY_THROWS_EXCEPTION(EncodeError, writer.setChunkSize(kMaxChunkSize + 1));
    // A refused size must leave the old one in force, or writer and reader would split
    // differently.
    QCOMPARE(writer.chunkSize(), 128u);
}

void tst_ChunkStream::handshakeClientAndServer()
{
    Handshake client(Handshake::Role::Client);
    Handshake server(Handshake::Role::Server);
    const QByteArray c01 = client.start();
    QCOMPARE(c01.size(), 1 + kHandshakePacketSize);
    QCOMPARE(quint8(c01.at(0)), kRtmpVersion);

    // The server's answer arrives in pieces, followed by the first chunk bytes.
    QByteArray s012;
    // feed() returns the number of bytes it consumed. The server takes a partial C1 but answers
    // only once the packet is whole.
    QCOMPARE(server.feed(c01.constData(), 700, s012), 700);
    QVERIFY(s012.isEmpty());
    QCOMPARE(server.feed(c01.constData() + 700, c01.size() - 700, s012), c01.size() - 700);
    QCOMPARE(s012.size(), 1 + 2 * kHandshakePacketSize);
    QCOMPARE(s012.mid(1 + kHandshakePacketSize), c01.mid(1)); // S2 echoes C1
    QVERIFY(!server.isDone());

    QByteArray c2;
    const QByteArray withTail = s012 + bytes("03 000000");
    // Only the handshake bytes are consumed. The caller must pass the remaining three to the chunk
    // reader, or the first chunk header would be lost.
    QCOMPARE(client.feed(withTail.constData(), withTail.size(), c2), s012.size());
    QVERIFY(client.isDone());
    QCOMPARE(c2, s012.mid(1, kHandshakePacketSize)); // C2 echoes S1

    QByteArray none;
    const QByteArray c2tail = c2 + "xy";
    QCOMPARE(server.feed(c2tail.constData(), c2tail.size(), none), c2.size());
    QVERIFY(server.isDone());
    QVERIFY(none.isEmpty());
    // A finished handshake consumes nothing more, so later bytes stay with the caller.
    QCOMPARE(server.feed("z", 1, none), 0);
}

void tst_ChunkStream::handshakeRefusesOtherVersion()
{
    Handshake client(Handshake::Role::Client);
    client.start();
    // The answer has its full length, so the failure comes from the version byte and not from
    // missing data.
    QByteArray answer(1 + 2 * kHandshakePacketSize, '\0');
    answer[0] = 6; // an encrypted handshake
    QByteArray out;
    client.feed(answer.constData(), answer.size(), out);
    QVERIFY(client.hasFailed());
    QVERIFY(!client.isDone());
    QVERIFY(out.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ChunkStream)
#include "tst_ChunkStream.moc"
