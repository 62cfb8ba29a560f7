/*
 * Feeds pictures and 16-bit samples through two FFmpeg encoders, one for each kind of media, that
 * share one reusable frame and packet. An encode call gives an empty body until the matching open
 * call has succeeded. Each call fills the shared frame, sends it, drains the packets that come
 * back and puts a one-byte FLV header before the data. Key frames follow a frame counter that
 * restart() sets back, while timestamps run on.
 */
#include "platform/media/FlvEncoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace platform {

namespace {

constexpr uchar kVideoSpark = 2;
constexpr uchar kFrameKey = 1;
constexpr uchar kFrameInter = 2;

} // namespace

FlvEncoder::FlvEncoder() : m_frame(av_frame_alloc()), m_packet(av_packet_alloc()) {}

FlvEncoder::~FlvEncoder()
{
    sws_freeContext(m_sws);
}

// Maps the range linearly and backwards: 1 gives 31, 100 gives 1, and 50 gives 31 - 49 * 30 / 99 =
// 16.15, rounded to 16. Values outside the range are clamped first.
int FlvEncoder::qscaleForQuality(int quality)
{
    const int q = std::clamp(quality, 1, 100);
    return int(std::lround(31.0 - double(q - 1) * 30.0 / 99.0));
}

// The old encoder goes first, so a refused size or a failed open leaves video closed and
// encodeVideo() returns empty bodies.
bool FlvEncoder::openVideo(int width, int height, int fps, int keyFrameInterval, int quality)
{
    m_video.reset();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || fps <= 0 || fps > 120)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec)
        return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return false;
    // The picture format wants even sides.
    c->width = width + (width & 1);
    // Adding the lowest bit rounds up: 121 becomes 122, 120 stays.
    c->height = height + (height & 1);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    // encodeVideo() takes a remainder by this value, so it must not be zero.
    m_keyFrameInterval = std::max(1, keyFrameInterval);
    c->gop_size = m_keyFrameInterval;
    // Without B-frames no picture has to wait for a later one, and packets come out in display
    // order.
    c->max_b_frames = 0;
    m_qscale = qscaleForQuality(quality);
    // With this flag the encoder holds the quantiser given in global_quality, in lambda units,
    // instead of aiming at a bit rate.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * m_qscale;
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return false;
    m_video = std::move(c);
    m_frameIndex = 0;
    m_pts = 0;
    return true;
}

QByteArray FlvEncoder::encodeVideo(const QImage& picture, bool* keyFrame)
{
    if (!m_video || picture.isNull())
        return {};
    // Both 32-bit formats have the pixel layout the scaler is set up for and go in unconverted;
    // alpha has no place in YUV420P.
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    // The scaler is kept between frames and rebuilt when the picture size changes.
    if (!m_sws || m_swsSource != rgb.size()) {
        sws_freeContext(m_sws);
        m_swsSource = rgb.size();
        m_sws = sws_getContext(rgb.width(), rgb.height(), AV_PIX_FMT_RGB32, m_video->width, m_video->height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws)
            return {};
    }
    // Clears what the last call left, which may have been sound, and lets go of its buffer; the
    // encoder can still hold its own reference to it.
    av_frame_unref(m_frame.get());
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_video->width;
    m_frame->height = m_video->height;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        return {};
    const uint8_t* src[4] = {rgb.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
    sws_scale(m_sws, src, srcStride, 0, rgb.height(), m_frame->data, m_frame->linesize);
    // With an interval of 8, frames 0, 8 and 16 are forced to be key frames; the others leave the
    // type to the encoder.
    const bool key = m_frameIndex % m_keyFrameInterval == 0;
    m_frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_frame->quality = FF_QP2LAMBDA * m_qscale;
    // Unlike m_frameIndex this is not touched by restart(), so the encoder keeps seeing rising
    // timestamps.
    m_frame->pts = m_pts++;
    ++m_frameIndex;
    QByteArray body;
    if (avcodec_send_frame(m_video.get(), m_frame.get()) < 0)
        return {};
    while (avcodec_receive_packet(m_video.get(), m_packet.get()) == 0) {
        const bool isKey = m_packet->flags & AV_PKT_FLAG_KEY;
        if (keyFrame)
            *keyFrame = isKey;
        // Frame type in the high four bits, codec in the low four: 0x12 for a key frame, 0x22 for
        // an inter frame. The type comes from the packet, not from what was asked for.
        body.append(char((isKey ? kFrameKey : kFrameInter) << 4 | kVideoSpark));
        body.append(reinterpret_cast<const char*>(m_packet->data), m_packet->size);
        av_packet_unref(m_packet.get());
    }
    return body;
}

bool FlvEncoder::openAudio()
{
    m_audio.reset();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
    if (!codec)
        return false;
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return false;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = 8000;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, 8000};
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return false;
    m_audio = std::move(c);
    return true;
}

// A trailing odd byte is ignored. A-law takes one byte per sample, so 320 bytes in are 160 samples
// and give a body of 161 bytes with the header.
QByteArray FlvEncoder::encodeAudio(const QByteArray& samples)
{
    const int count = int(samples.size() / 2);
    if (!m_audio || count <= 0)
        return {};
    av_frame_unref(m_frame.get());
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->sample_rate = 8000;
    av_channel_layout_default(&m_frame->ch_layout, 1);
    m_frame->nb_samples = count;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        return {};
    memcpy(m_frame->data[0], samples.constData(), size_t(count) * 2);
    QByteArray body;
    if (avcodec_send_frame(m_audio.get(), m_frame.get()) < 0)
        return {};
    while (avcodec_receive_packet(m_audio.get(), m_packet.get()) == 0) {
        // The header goes in once, even if the encoder splits the samples over several packets.
        if (body.isEmpty())
            body.append(char(kAlawTagHeader));
        body.append(reinterpret_cast<const char*>(m_packet->data), m_packet->size);
        av_packet_unref(m_packet.get());
    }
    return body;
}

} // namespace platform
