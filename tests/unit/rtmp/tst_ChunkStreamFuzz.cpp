/*
 * Puts random, cut and damaged input through the RTMP chunk reader, to check that it gives back
 * only what was sent and keeps to its message size limit. Streams are either plain random bytes or
 * come from validStream(), where the writer encodes known messages. run() hands them to a fresh
 * reader in pieces and drains it after each piece; the tests judge the Outcome by samePrefix() or
 * by payload size. One generator with a fixed seed drives each test, contents and splits alike, so
 * an added draw changes what follows it.
 */
#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/RtmpConstants.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace platform::rtmp;

namespace {

// One refused piece sets failed for good; messages taken before or after it are kept as well.
struct Outcome
{
    QList<Message> messages;
    bool failed = false;
};

// Feeds the bytes in random-sized pieces and collects everything the reader gives.
Outcome run(const QByteArray& input, QRandomGenerator& rng, quint32 maxLength = kMaxMessageLength)
{
    ChunkReader reader;
    reader.setMaxMessageLength(maxLength);
    Outcome out;
    qsizetype at = 0;
    while (at < input.size()) {
        // Pieces are 1 to 300 bytes, capped at what is left, so headers and payloads get split at
        // arbitrary places.
        const qsizetype piece = std::min<qsizetype>(1 + rng.bounded(300), input.size() - at);
        // Each piece in a buffer of its own size, freed after the call: the sanitizer then
        // sees a read past the piece or a pointer kept into it.
        const std::unique_ptr<char[]> exact(new char[size_t(piece)]);
        std::memcpy(exact.get(), input.constData() + at, size_t(piece));
        if (!reader.feed(exact.get(), piece))
            out.failed = true;
        at += piece;
        while (reader.hasMessage())
            out.messages << reader.takeMessage();
    }
    return out;
}

// A valid stream with every header format, chunk size changes, extended timestamps and
// an abort, made by the writer.
QByteArray validStream(QRandomGenerator& rng, QList<Message>* sent)
{
    ChunkWriter writer;
    QByteArray wire;
    quint32 ts[3] = {0, 0, 0};
    for (int i = 0; i < 60; ++i) {
        if (rng.bounded(10) == 0)
            wire += writer.setChunkSize(1 + rng.bounded(600));
        Message m;
        const int lane = rng.bounded(3);
        // Chunk stream id 400 is above 319 and needs the three-byte basic header; 3 and 4 fit in
        // the one-byte form.
        m.csid = lane == 2 ? 400 : quint32(3 + lane);
        m.type = quint8(lane == 0 ? MessageType::Audio : lane == 1 ? MessageType::Video : MessageType::DataAmf0);
        // 0x01000000 is one more than a 24-bit timestamp field holds, so such a jump forces the
        // extended timestamp. Sixty of them still fit in 32 bits.
        ts[lane] += rng.bounded(3) == 0 ? 0x01000000 : rng.bounded(50);
        m.timestamp = ts[lane];
        m.streamId = 1;
        m.payload = QByteArray(rng.bounded(900), char('a' + lane));
        writer.encode(m, wire);
        sent->append(m);
    }
    return wire;
}

// An empty list is a valid prefix. streamId is not compared.
bool samePrefix(const QList<Message>& got, const QList<Message>& sent)
{
    if (got.size() > sent.size())
        return false;
    for (int i = 0; i < got.size(); ++i) {
        if (got[i].csid != sent[i].csid || got[i].type != sent[i].type
            || got[i].timestamp != sent[i].timestamp || got[i].payload != sent[i].payload)
            return false;
    }
    return true;
}

} // namespace

class tst_ChunkStreamFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomBytes();
    void truncatedStreamsGiveAPrefix();
    void mutatedStreams();
};

void tst_ChunkStreamFuzz::randomBytes()
{
    QRandomGenerator rng(20261227);
    for (int round = 0; round < 3000; ++round) {
        QByteArray input(rng.bounded(2000), Qt::Uninitialized);
        for (char& c : input)
            c = char(rng.bounded(256));
        const Outcome out = run(input, rng, 1 << 16);
        for (const Message& m : out.messages)
            QVERIFY(m.payload.size() <= (1 << 16));
    }
}

void tst_ChunkStreamFuzz::truncatedStreamsGiveAPrefix()
{
    QRandomGenerator rng(7);
    QList<Message> sent;
    const QByteArray wire = validStream(rng, &sent);
    const Outcome whole = run(wire, rng);
    QVERIFY(!whole.failed);
    QCOMPARE(whole.messages.size(), sent.size());
    QVERIFY(samePrefix(whole.messages, sent));
    // The cut stays below the full size, so at least the last byte is missing. That must look like
    // a stream still waiting for data, not like an error, and the last message can't be complete.
    for (qsizetype cut = 0; cut < wire.size(); cut += 1 + rng.bounded(40)) {
        const Outcome out = run(wire.left(cut), rng);
        QVERIFY2(!out.failed, qPrintable(QString::number(cut)));
        QVERIFY2(samePrefix(out.messages, sent), qPrintable(QString::number(cut)));
        QVERIFY(out.messages.size() < sent.size());
    }
}

void tst_ChunkStreamFuzz::mutatedStreams()
{
    QRandomGenerator rng(11);
    for (int round = 0; round < 400; ++round) {
        QList<Message> sent;
        QByteArray wire = validStream(rng, &sent);
        const int flips = 1 + rng.bounded(8);
        // Two flips may hit the same byte or write the value already there, so a round can end up
        // undamaged; only the size limit is checked.
        for (int i = 0; i < flips; ++i)
            wire[rng.bounded(wire.size())] = char(rng.bounded(256));
        if (rng.bounded(2))
            wire.truncate(rng.bounded(wire.size()));
        const Outcome out = run(wire, rng, 1 << 20);
        for (const Message& m : out.messages)
            QVERIFY(m.payload.size() <= (1 << 20));
    }
}

QTEST_GUILESS_MAIN(tst_ChunkStreamFuzz)
#include "tst_ChunkStreamFuzz.moc"
