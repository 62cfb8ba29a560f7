#pragma once

// Decodes the audio and video messages of an RTMP stream (FLV tag bodies) with FFmpeg.
// Video: Sorenson Spark, VP6 and H.264 (the AVC sequence header, then NAL units).
// Audio: MP3, Nellymoser, G.711 A-law and mu-law, raw PCM, Speex and AAC (after its
// sequence header). A decoder is (re)opened whenever the tag announces another codec or
// format. Malformed bodies are dropped; nothing here throws. Not thread-safe: one
// decoding thread owns it.

#include "platform/media/FfmpegUtil.h"

#include <functional>

namespace platform {

class FlvDecoder
{
public:
    using FrameSink = std::function<void(VideoFrame&&)>;
    using AudioSink = std::function<void(AudioChunk&&)>;

    FlvDecoder();
    ~FlvDecoder();
    FlvDecoder(const FlvDecoder&) = delete;
    FlvDecoder& operator=(const FlvDecoder&) = delete;

    void decodeVideo(qint64 timestampMs, const QByteArray& body, const FrameSink& out);
    void decodeAudio(qint64 timestampMs, const QByteArray& body, const AudioSink& out);
    // Drops what the decoders hold (after a seek); inter frames wait for the next key frame.
    void flush();

    // The FFmpeg name of the current codec ("h264", "flv1", "pcm_alaw", ...), empty before any.
    QString videoCodecName() const;
    QString audioCodecName() const;

private:
    struct Stream
    {
        CodecContextPtr context;
        int codecId = 0;     // AVCodecID
        int sampleRate = 0;  // audio only
        int channels = 0;
        QByteArray extradata;
    };

    bool open(Stream& stream, int codecId, const QByteArray& extradata, int sampleRate = 0, int channels = 0);
    // One tag body from byte at on as a packet; false when the codec refused it.
    bool send(AVCodecContext* context, const QByteArray& body, qsizetype at, qint64 pts, qint64 dts, bool key);
    void drainVideo(const FrameSink& out);
    void drainAudio(const AudioSink& out);

    Stream m_video;
    Stream m_audio;
    FramePtr m_frame;
    PacketPtr m_packet;
    SampleConverter m_samples;
    bool m_waitKeyFrame = true;
};

} // namespace platform
