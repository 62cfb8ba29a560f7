// Payload throughput of the chunk-stream reader over a loopback TCP connection: a writer
// thread sends pre-encoded chunks, the reader reassembles the messages. Reported as bytes
// per second of message payload (the benchmark's "bytes_per_second").

#include "platform/rtmp/ChunkStream.h"
#include "platform/rtmp/RtmpConstants.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace platform::rtmp;

namespace {

// Two connected TCP sockets in one process, both closed by the destructor.
struct LoopbackPair
{
    int reader = -1;
    int writer = -1;

    LoopbackPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays 0, so the system picks a free one; getsockname then writes it into addr
        // for the connect below.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        writer = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // One thread can do both ends, because the kernel completes the connection into the listen
        // queue before accept is called. The listener can go afterwards; the accepted socket lives
        // on.
        reader = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~LoopbackPair()
    {
        ::close(reader);
        ::close(writer);
    }
};

// Media-like traffic: video and audio messages interleaved on two chunk streams.
QByteArray encodeTraffic(quint32 chunkSize, int messages, int videoSize, qint64* payloadBytes)
{
    ChunkWriter writer;
    // The message that announces the chunk size comes first on the wire, so the reader knows the
    // size before the first media chunk.
    QByteArray wire = writer.setChunkSize(chunkSize);
    *payloadBytes = 0;
    const QByteArray video(videoSize, 'v');
    const QByteArray audio(400, 'a');
    for (int i = 0; i < messages; ++i) {
        Message m;
        m.streamId = 1;
        m.timestamp = quint32(i * 40);
        // Even messages are video, odd ones audio. With 512 messages and 32 KiB of video that is
        // 256 * 32,768 + 256 * 400 = 8,491,008 bytes of payload.
        const bool isVideo = i % 2 == 0;
        m.csid = isVideo ? kCsidVideo : kCsidAudio;
        m.type = isVideo ? MessageType::Video : MessageType::Audio;
        m.payload = isVideo ? video : audio;
        *payloadBytes += m.payload.size();
        writer.encode(m, wire);
    }
    return wire;
}

void BM_ChunkReaderLoopback(benchmark::State& state)
{
    const quint32 chunkSize = quint32(state.range(0));
    qint64 payloadPerRound = 0;
    const QByteArray wire = encodeTraffic(chunkSize, 512, 32 * 1024, &payloadPerRound);
    LoopbackPair pair;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;

    for (auto _ : state) {
        // Sending needs its own thread: the wire holds over 8 MB, more than socket buffers usually
        // take, so a send from this thread would block with nobody reading.
        std::thread sender([&] {
            qsizetype sent = 0;
            while (sent < wire.size()) {
                const ssize_t n = ::send(pair.writer, wire.constData() + sent, size_t(wire.size() - sent), 0);
                if (n <= 0)
                    return;
                // send may take only part of the data, so the next call goes on from where it
                // stopped.
                sent += n;
            }
        });
        // Each round replays the wire from its start, chunk size message included, so it begins
        // with a new reader.
        ChunkReader reader;
        qint64 got = 0;
        // Counts payload and not wire bytes. The last message ends the wire, so when the count is
        // reached nothing is left in the socket for the next round.
        while (got < payloadPerRound) {
            const ssize_t n = ::recv(pair.reader, buffer.data(), size_t(buffer.size()), 0);
            if (n <= 0 || !reader.feed(buffer.constData(), n)) {
                state.SkipWithError("loopback read failed");
                break;
            }
            while (reader.hasMessage())
                got += reader.takeMessage().payload.size();
        }
        // Joined also after a failed read: destroying a thread that is still joinable would end
        // the program.
        sender.join();
        total += got;
    }
    state.SetBytesProcessed(total);
}

// The reader alone on bytes already in memory, for comparison.
void BM_ChunkReaderInMemory(benchmark::State& state)
{
    qint64 payloadPerRound = 0;
    const QByteArray wire = encodeTraffic(quint32(state.range(0)), 512, 32 * 1024, &payloadPerRound);
    for (auto _ : state) {
        ChunkReader reader;
        qint64 got = 0;
        // Feeds slices of 64 KiB, the last one shorter, and takes finished messages out after each
        // slice.
        for (qsizetype at = 0; at < wire.size(); at += 64 * 1024) {
            reader.feed(wire.constData() + at, std::min<qsizetype>(64 * 1024, wire.size() - at));
            while (reader.hasMessage())
                got += reader.takeMessage().payload.size();
        }
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * payloadPerRound);
}

} // namespace

// The argument is the chunk size: a video message of 32 KiB makes 256 chunks at 128 bytes and 8 at
// 4096. Real time counts here because the sender thread and the waits in recv are missing from
// this thread's CPU time.
BENCHMARK(BM_ChunkReaderLoopback)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChunkReaderInMemory)->Arg(128)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
