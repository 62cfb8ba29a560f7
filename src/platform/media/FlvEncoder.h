#pragma once

// Encodes published media as FLV tag bodies: Sorenson Spark video (FLV codec id 2) from
// pictures of any size, scaled to the capture size, and G.711 A-law audio (FLV codec
// id 7, 8 kHz mono) from 16-bit samples. One thread owns an encoder.

#include "platform/media/FfmpegUtil.h"

#include <QByteArray>
#include <QImage>

struct SwsContext;

namespace platform {

class FlvEncoder
{
public:
    FlvEncoder();
    ~FlvEncoder();
    FlvEncoder(const FlvEncoder&) = delete;
    FlvEncoder& operator=(const FlvEncoder&) = delete;

    // quality 1 (coarsest) to 100 (finest), as a camera's picture quality.
    bool openVideo(int width, int height, int fps, int keyFrameInterval, int quality);
    // The tag body of the next frame (empty when the encoder has none yet); the next
    // frame after restart() is a key frame and starts a new key frame interval.
    QByteArray encodeVideo(const QImage& picture, bool* keyFrame = nullptr);
    void restart() { m_frameIndex = 0; }

    bool openAudio();
    // Mono 16-bit samples at 8 kHz in, one tag body out.
    QByteArray encodeAudio(const QByteArray& samples);

    // The fixed quantiser (1 finest .. 31 coarsest) for a picture quality.
    static int qscaleForQuality(int quality);
    // The first byte of every A-law audio tag: codec 7, 16-bit, mono.
    static constexpr uchar kAlawTagHeader = 0x72;

private:
    CodecContextPtr m_video;
    CodecContextPtr m_audio;
    FramePtr m_frame;
    PacketPtr m_packet;
    SwsContext* m_sws = nullptr;
    QSize m_swsSource;
    int m_keyFrameInterval = 8;
    int m_qscale = 7;
    qint64 m_frameIndex = 0;
    qint64 m_pts = 0;
};

} // namespace platform
