/*
 * Splits RTMP messages into chunks and puts them together again. The reader buffers incoming
 * bytes, parses one whole chunk at a time, gathers payloads per chunk stream and queues finished
 * messages for takeMessage(); Set Chunk Size and Abort act on the reader itself and are not
 * queued. The writer shortens each header against the previous one on the same chunk stream. Both
 * sides thus depend on remembered headers, so encoded bytes must be sent in the order they were
 * produced.
 */
#include "platform/rtmp/ChunkStream.h"

#include "platform/rtmp/ByteBuffer.h"
#include "platform/rtmp/RtmpConstants.h"

#include <algorithm>

namespace platform::rtmp {

namespace {

quint32 be(const uchar* p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

quint32 le32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Values 0 and 1 in the low six bits announce the two- and three-byte forms, which store csid -
// 64. The three-byte form puts the low byte first: 400 gives 336, written as 0x50 0x01, and
// parseChunk() gets back 64 + 80 + 256.
void appendBasicHeader(QByteArray& out, quint8 fmt, quint32 csid)
{
    if (csid < 64) {
        out.append(char((fmt << 6) | csid));
    } else if (csid < 320) {
        out.append(char(fmt << 6));
        out.append(char(csid - 64));
    } else {
        out.append(char((fmt << 6) | 1));
        out.append(char((csid - 64) & 0xff));
        out.append(char(((csid - 64) >> 8) & 0xff));
    }
}

void appendBE(QByteArray& out, quint32 v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

// ---- reading ----------------------------------------------------------------------

bool ChunkReader::feed(QByteArrayView bytes)
{
    // A failure is final: later bytes are neither stored nor counted.
    if (hasFailed())
        return false;
    m_bytesReceived += quint64(bytes.size());
    m_buffer.append(bytes);
    while (!hasFailed() && parseChunk()) {
    }
    // Keep the unparsed tail only.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    return !hasFailed();
}

// The queue must not be empty when this is called.
Message ChunkReader::takeMessage()
{
    Message m = std::move(m_ready.front());
    m_ready.pop_front();
    return m;
}

// Clearing m_streams destroys the stream states, so no reference to one may be used after this
// call. Messages already in m_ready stay available.
void ChunkReader::fail(const QString& error)
{
    m_error = error;
    m_buffer.clear();
    m_pos = 0;
    m_streams.clear();
}

// Returns false both when bytes are missing and after a failure; feed() tells them apart with
// hasFailed(). Until the chunk is complete no stream state changes, so the same chunk can be
// parsed again from its start when more bytes arrive.
bool ChunkReader::parseChunk()
{
    const auto* p = reinterpret_cast<const uchar*>(m_buffer.constData()) + m_pos;
    const qsizetype avail = m_buffer.size() - m_pos;
    if (avail < 1)
        return false;
    const quint8 fmt = p[0] >> 6;
    quint32 csid = p[0] & 0x3f;
    qsizetype at = 1;
    if (csid == 0) {
        if (avail < 2)
            return false;
        csid = 64 + p[1];
        at = 2;
    } else if (csid == 1) {
        if (avail < 3)
            return false;
        csid = 64 + p[1] + 256u * p[2];
        at = 3;
    }

    // Type 0 has a timestamp (3), length (3), type (1) and stream id (4); type 1 drops the stream
    // id, type 2 keeps the timestamp field alone and type 3 has nothing.
    static constexpr int kHeaderSize[4] = {11, 7, 3, 0};
    if (avail - at < kHeaderSize[fmt])
        return false;

    auto it = m_streams.find(csid);
    const bool known = it != m_streams.end() && it->hasHeader;
    if (fmt != 0 && !known) {
        fail(QStringLiteral("chunk stream %1 starts without a full header").arg(csid));
        return false;
    }
    // Set between the first and last chunk of a message. It decides whether a type-3 chunk
    // continues a message or starts a new one.
    const bool inProgress = known && it->inProgress;
    if (inProgress && fmt != 3) {
        fail(QStringLiteral("a new header interrupts an unfinished message on chunk stream %1")
                 .arg(csid));
        return false;
    }

    // Header fields, taken over from the previous header where this format omits them.
    quint32 field = 0;
    quint32 length = known ? it->length : 0;
    quint8 type = known ? it->type : 0;
    quint32 streamId = known ? it->streamId : 0;
    bool extended = known && it->extended;
    if (fmt <= 2) {
        field = be(p + at, 3);
        if (fmt <= 1) {
            length = be(p + at + 3, 3);
            type = p[at + 6];
            if (fmt == 0)
                streamId = le32(p + at + 7);
        }
        extended = field == kExtendedTimestampMarker;
    }
    at += kHeaderSize[fmt];
    if (extended) {
        if (avail - at < 4)
            return false;
        // Continuation chunks repeat the extended field; only a message start uses it.
        if (!inProgress)
            field = be(p + at, 4);
        at += 4;
    }

    // Tested before the payload is gathered, so an oversized message is refused at its first
    // header.
    if (length > m_maxMessageLength) {
        fail(QStringLiteral("message of %1 bytes on chunk stream %2 exceeds the limit")
                 .arg(length)
                 .arg(csid));
        return false;
    }

    // With a chunk size of 128, a message of 300 bytes arrives as 128, 128 and 44. Counting the
    // bytes really received keeps this right when the chunk size changes between two chunks of one
    // message.
    const qsizetype received = inProgress ? it->partial.size() : 0;
    const qsizetype body = std::min<qsizetype>(m_chunkSize, qsizetype(length) - received);
    if (avail - at < body)
        return false;

    // The whole chunk is here: commit.
    StreamState& s = known ? *it : m_streams[csid];
    if (!inProgress) {
        switch (fmt) {
        case 0:
            s.timestamp = field;
            // A type-3 message after a type-0 one repeats its timestamp as the delta.
            s.delta = field;
            break;
        case 1:
        case 2:
            s.delta = field;
            s.timestamp += field;
            break;
        default:
            // Without an extended field a type-3 header carries no number, so field is 0 and the
            // stored delta must be kept. Type 0 at 1000, type 1 with delta 20 and then a new
            // type-3 message give 1000, 1020 and 1040.
            if (extended)
                s.delta = field;
            s.timestamp += s.delta;
            break;
        }
        s.inProgress = true;
        s.partial.clear();
    }
    s.hasHeader = true;
    s.extended = extended;
    s.length = length;
    s.type = type;
    s.streamId = streamId;
    s.partial.append(reinterpret_cast<const char*>(p + at), body);
    // Moved on before complete() runs, because fail() in there resets m_pos to 0.
    m_pos += at + body;

    // An empty message also ends here, with its first chunk.
    if (quint32(s.partial.size()) == s.length)
        complete(csid, s);
    return !hasFailed();
}

void ChunkReader::complete(quint32 csid, StreamState& state)
{
    Message m;
    m.csid = csid;
    m.type = state.type;
    m.timestamp = state.timestamp;
    m.streamId = state.streamId;
    m.payload = std::exchange(state.partial, {});
    state.inProgress = false;

    if (m.type == MessageType::SetChunkSize) {
        if (m.payload.size() < 4) {
            fail(QStringLiteral("short Set Chunk Size message"));
            return;
        }
        const quint32 size = be(reinterpret_cast<const uchar*>(m.payload.constData()), 4) & 0x7fffffff;
        if (size < 1 || size > kMaxChunkSize) {
            fail(QStringLiteral("chunk size %1 refused").arg(size));
            return;
        }
        // Takes effect from the next chunk, even one already waiting in the buffer.
        m_chunkSize = size;
        return;
    }
    if (m.type == MessageType::Abort) {
        if (m.payload.size() < 4) {
            fail(QStringLiteral("short Abort message"));
            return;
        }
        const quint32 target = be(reinterpret_cast<const uchar*>(m.payload.constData()), 4);
        auto it = m_streams.find(target);
        if (it != m_streams.end()) {
            // The header stays remembered, so the stream may go on with a shortened header.
            it->inProgress = false;
            it->partial.clear();
        }
        return;
    }
    m_ready.push_back(std::move(m));
}

// ---- writing ----------------------------------------------------------------------

QByteArray ChunkWriter::encode(const Message& message)
{
    QByteArray out;
    encode(message, out);
    return out;
}

// Appends the message to out as a run of chunks. Both range checks come before any change, so a
// throw leaves out and the stream state as they were.
void ChunkWriter::encode(const Message& m, QByteArray& out)
{
    if (m.csid < kMinChunkStreamId || m.csid > kMaxChunkStreamId)
        throw EncodeError("chunk stream id out of range: " + std::to_string(m.csid));
    if (quint64(m.payload.size()) > 0xFFFFFFu)
        throw EncodeError("message too long for one RTMP message: "
                          + std::to_string(m.payload.size()));
    const quint32 length = quint32(m.payload.size());

    StreamState& s = m_streams[m.csid];
    quint8 fmt = 0;
    quint32 value = m.timestamp;
    // A delta is unsigned, so a timestamp that goes back needs a full header. For messages alike
    // in type, length and stream id at 1000, 1020 and 1040, the header types are 0, 2 and 3: right
    // after a full header the delta is spelled out, and then it repeats.
    if (s.hasHeader && s.streamId == m.streamId && m.timestamp >= s.timestamp) {
        const quint32 delta = m.timestamp - s.timestamp;
        value = delta;
        if (s.type != m.type || s.length != length)
            fmt = 1;
        else if (s.lastWasFull || delta != s.delta)
            fmt = 2;
        else
            fmt = 3;
        s.delta = delta;
    } else {
        s.delta = m.timestamp;
    }

    // A type-3 header has no timestamp field to show the marker, so the reader goes by the
    // previous header, and the writer must do the same.
    const bool extended = fmt == 3 ? s.extended : value >= kExtendedTimestampMarker;
    appendBasicHeader(out, fmt, m.csid);
    if (fmt <= 2) {
        appendBE(out, extended ? kExtendedTimestampMarker : value, 3);
        if (fmt <= 1) {
            appendBE(out, length, 3);
            out.append(char(m.type));
            if (fmt == 0) {
                for (int i = 0; i < 4; ++i)
                    out.append(char((m.streamId >> (8 * i)) & 0xff));
            }
        }
    }
    if (extended)
        appendBE(out, value, 4);

    s.hasHeader = true;
    s.lastWasFull = fmt == 0;
    s.extended = extended;
    s.timestamp = m.timestamp;
    s.length = length;
    s.type = m.type;
    s.streamId = m.streamId;

    qsizetype sent = 0;
    const char* data = m.payload.constData();
    // The test sits at the end so that an empty payload still yields one chunk with its header.
    for (;;) {
        const qsizetype piece = std::min<qsizetype>(m_chunkSize, length - sent);
        out.append(data + sent, piece);
        sent += piece;
        if (sent >= qsizetype(length))
            break;
        appendBasicHeader(out, 3, m.csid);
        // parseChunk() expects these four bytes on continuation chunks too and would otherwise
        // take payload for them.
        if (extended)
            appendBE(out, value, 4);
    }
}

// The message is encoded with the old size and the new one set afterwards, since the reader
// switches only once it has the whole message. The returned bytes must go out before anything
// encoded later.
QByteArray ChunkWriter::setChunkSize(quint32 size)
{
    if (size < 1 || size > kMaxChunkSize)
        throw EncodeError("chunk size out of range: " + std::to_string(size));
    Message m;
    m.csid = kCsidProtocolControl;
    m.type = MessageType::SetChunkSize;
    appendBE(m.payload, size, 4);
    QByteArray out = encode(m);
    m_chunkSize = size;
    return out;
}

// The remembered header for csid is left alone, just as the reader keeps its own when it drops the
// partial payload.
QByteArray ChunkWriter::abort(quint32 csid)
{
    Message m;
    m.csid = kCsidProtocolControl;
    m.type = MessageType::Abort;
    appendBE(m.payload, csid, 4);
    return encode(m);
}

} // namespace platform::rtmp
