#pragma once

// Small owners of FFmpeg objects, the decoded frames and sound the players pass on, and
// the conversion of decoded audio to interleaved 16-bit samples.

#include "platform/media/VideoPicture.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwrContext;

namespace platform {

struct CodecContextDeleter { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameDeleter { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketDeleter { void operator()(AVPacket* p) const { av_packet_free(&p); } };
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

QString ffmpegError(int code);
// Damaged input from a server is normal for a decoder: FFmpeg's own messages about it are
// kept off the console (once per process).
void quietFfmpegLog();

// One decoded picture, timed in stream milliseconds.
struct VideoFrame
{
    qint64 ptsMs = 0;
    VideoPicture picture;
    quint64 generation = 0;
};

// Decoded audio as interleaved signed 16-bit samples.
struct AudioChunk
{
    qint64 ptsMs = 0;
    int sampleRate = 0;
    int channels = 0;
    QByteArray pcm;
    quint64 generation = 0;
};

// How long a chunk plays, in milliseconds (the weight of sound queues).
inline qint64 chunkDurationMs(const AudioChunk& chunk)
{
    if (chunk.sampleRate <= 0 || chunk.channels <= 0)
        return 0;
    return chunk.pcm.size() / (2 * chunk.channels) * 1000 / chunk.sampleRate;
}

// Decoded sound waits for the presenter rather than being dropped: room for this much.
// The largest picture decoded, in pixels (4096 x 4096): a stream declaring more is refused
// before its memory is taken.
constexpr qint64 kMaxVideoPixels = qint64(4096) * 4096;

constexpr qsizetype kAudioQueueCapacity = 4096;
constexpr qint64 kAudioQueueBudgetMs = 20000;

class SampleConverter
{
public:
    SampleConverter() = default;
    ~SampleConverter();
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;

    // Interleaved s16 at the frame's own rate, mono or stereo; false when not convertible.
    bool convert(const AVFrame* frame, AudioChunk* out);

private:
    SwrContext* m_swr = nullptr;
    int m_rate = 0;
    int m_format = -1;
    int m_inChannels = 0;
    int m_outChannels = 0;
};

} // namespace platform
