#pragma once

// The RTMP chunk stream: messages cut into chunks with the four header formats, in both
// directions, with no socket of its own. Usable by a client and by a server alike.
//
// Reading:  ChunkReader reader;
//           if (!reader.feed(bytes)) -> the peer broke the protocol, reader.errorString();
//           while (reader.hasMessage()) handle(reader.takeMessage());
//           Set Chunk Size and Abort are chunk-layer messages: the reader applies them at
//           the point in the byte stream where they arrive and does not hand them on.
// Writing:  ChunkWriter writer;
//           QByteArray bytes = writer.encode(message);   // chooses the header formats
//           bytes = writer.setChunkSize(4096);           // the message, then the new size
//           bytes = writer.abort(csid);
// Acknowledgement counting, window sizes and pings are left to the connection.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <deque>

namespace platform::rtmp {

struct Message
{
    quint32 csid = 0;      // chunk stream id, 2 .. 65599
    quint8 type = 0;       // MessageType
    quint32 timestamp = 0; // milliseconds, wraps at 2^32
    quint32 streamId = 0;  // message stream id
    QByteArray payload;
};

class ChunkReader
{
public:
    // False once the byte stream is broken (then for good); the messages completed before
    // the fault stay available.
    bool feed(QByteArrayView bytes);
    bool feed(const char* data, qsizetype size) { return feed(QByteArrayView(data, size)); }

    bool hasMessage() const { return !m_ready.empty(); }
    Message takeMessage();

    bool hasFailed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    quint32 chunkSize() const { return m_chunkSize; }
    void setMaxMessageLength(quint32 bytes) { m_maxMessageLength = bytes; }
    // Bytes received in total, for acknowledgements.
    quint64 bytesReceived() const { return m_bytesReceived; }

private:
    struct StreamState
    {
        bool hasHeader = false;
        bool extended = false; // the last full header carried an extended timestamp
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint8 type = 0;
        quint32 streamId = 0;
        bool inProgress = false;
        QByteArray partial;
    };

    // Parses one chunk at m_pos; returns false when more bytes are needed.
    bool parseChunk();
    void fail(const QString& error);
    void complete(quint32 csid, StreamState& state);

    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QHash<quint32, StreamState> m_streams;
    std::deque<Message> m_ready;
    quint32 m_chunkSize = 128;
    quint32 m_maxMessageLength = 16u * 1024 * 1024;
    quint64 m_bytesReceived = 0;
    QString m_error;
};

class ChunkWriter
{
public:
    // The chunks of one message. message.csid must lie in 2 .. 65599 and the payload
    // fit the 24-bit length field; otherwise EncodeError is thrown.
    QByteArray encode(const Message& message);
    void encode(const Message& message, QByteArray& out);
    // The Set Chunk Size message (sent with the old size) and the size for later messages.
    // Sizes outside 1 .. 2^24 throw EncodeError.
    QByteArray setChunkSize(quint32 size);
    // The Abort message for a chunk stream.
    QByteArray abort(quint32 csid);
    quint32 chunkSize() const { return m_chunkSize; }

private:
    struct StreamState
    {
        bool hasHeader = false;
        bool lastWasFull = false;
        bool extended = false;
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint8 type = 0;
        quint32 streamId = 0;
    };

    QHash<quint32, StreamState> m_streams;
    quint32 m_chunkSize = 128;
};

} // namespace platform::rtmp
