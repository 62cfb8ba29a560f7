#include "platform/media/FlvDecoder.h"

#include <QSize>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// FLV video codec ids (low nibble of the first byte of a video tag).
constexpr int kVideoSpark = 2;
constexpr int kVideoVp6 = 4;
constexpr int kVideoAvc = 7;
constexpr int kFrameKey = 1;
constexpr int kFrameInfo = 5;

// FLV sound formats (high nibble of the first byte of an audio tag).
constexpr int kSoundPcm = 0;
constexpr int kSoundMp3 = 2;
constexpr int kSoundPcmLe = 3;
constexpr int kSoundNelly16k = 4;
constexpr int kSoundNelly8k = 5;
constexpr int kSoundNelly = 6;
constexpr int kSoundAlaw = 7;
constexpr int kSoundMulaw = 8;
constexpr int kSoundAac = 10;
constexpr int kSoundSpeex = 11;
constexpr int kSoundMp3_8k = 14;

constexpr int kFlvRates[4] = {5512, 11025, 22050, 44100};

const uchar* bytes(const QByteArray& b)
{
    return reinterpret_cast<const uchar*>(b.constData());
}

// The picture size a Sorenson Spark picture header declares (0 x 0 when unreadable):
// start code (17 bits), version (5), picture number (8), then a size code (3) naming a
// fixed size or one given in 8 or 16 bits a side.
QSize sparkPictureSize(const QByteArray& body, qsizetype at)
{
    qsizetype bit = at * 8;
    const qsizetype end = body.size() * 8;
    const auto take = [&](int count) -> int {
        if (bit + count > end)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = value << 1 | ((uchar(body[bit / 8]) >> (7 - bit % 8)) & 1);
        return value;
    };
    if (take(17) != 1 || take(5) < 0 || take(8) < 0)
        return {};
    static constexpr int fixed[][2] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    const int code = take(3);
    if (code == 0 || code == 1) {
        const int w = take(code == 0 ? 8 : 16);
        const int h = take(code == 0 ? 8 : 16);
        return w < 0 || h < 0 ? QSize() : QSize(w, h);
    }
    if (code >= 2 && code <= 6)
        return QSize(fixed[code - 2][0], fixed[code - 2][1]);
    return {};
}

bool fitsDecoder(const QSize& size)
{
    return qint64(size.width()) * size.height() <= kMaxVideoPixels;
}

// The picture size an H.264 sequence parameter set declares (0 x 0 when unreadable), read
// up to the frame size: the decoder sizes its tables by it before it checks the picture.
QSize avcPictureSize(const uchar* nal, qsizetype size)
{
    QByteArray rbsp;
    rbsp.reserve(size);
    for (qsizetype i = 1, zeros = 0; i < size; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.append(char(nal[i]));
    }
    qsizetype bit = 0;
    const qsizetype end = rbsp.size() * 8;
    bool ok = true;
    const auto u = [&](int count) -> quint32 {
        quint32 value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit >= end) {
                ok = false;
                return 0;
            }
            value = value << 1 | ((uchar(rbsp[bit / 8]) >> (7 - bit % 8)) & 1);
        }
        return value;
    };
    const auto ue = [&]() -> quint32 {
        int zeros = 0;
        while (ok && u(1) == 0)
            if (++zeros > 31)
                ok = false;
        return ok ? (quint32((quint64(1) << zeros) - 1) + u(zeros)) : 0;
    };
    const auto se = [&] { const quint32 v = ue(); return v & 1 ? qint64(v + 1) / 2 : -qint64(v / 2); };
    const quint32 profile = u(8);
    u(16); // constraint flags, level
    ue();  // id
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83
        || profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134
        || profile == 135) {
        const quint32 chroma = ue();
        if (chroma == 3)
            u(1);
        ue();
        ue();
        u(1);
        if (u(1)) {
            for (int i = 0; ok && i < (chroma == 3 ? 12 : 8); ++i) {
                if (!u(1))
                    continue;
                qint64 last = 8, next = 8;
                for (int j = 0; ok && j < (i < 6 ? 16 : 64); ++j) {
                    if (next != 0)
                        next = (last + se() + 256) % 256;
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    ue(); // log2 of the frame number's range
    const quint32 order = ue();
    if (order == 0) {
        ue();
    } else if (order == 1) {
        u(1);
        se();
        se();
        const quint32 cycle = ue();
        for (quint32 i = 0; ok && i < cycle; ++i)
            se();
    }
    ue(); // reference frames
    u(1);
    const quint64 widthMbs = quint64(ue()) + 1;
    const quint64 heightUnits = quint64(ue()) + 1;
    const quint64 frameMbsOnly = u(1);
    if (!ok)
        return {};
    const quint64 width = widthMbs * 16;
    const quint64 height = heightUnits * 16 * (2 - frameMbsOnly);
    return QSize(int(std::min<quint64>(width, INT_MAX)), int(std::min<quint64>(height, INT_MAX)));
}

// Whether every sequence parameter set of an AVC decoder configuration record declares a
// picture the decoder takes.
bool avcConfigFits(const QByteArray& record)
{
    const uchar* p = bytes(record);
    if (record.size() < 6)
        return true; // nothing the decoder can size its tables by
    int count = p[5] & 0x1f;
    qsizetype at = 6;
    for (; count > 0 && at + 2 <= record.size(); --count) {
        const qsizetype size = qsizetype(p[at]) << 8 | p[at + 1];
        at += 2;
        if (at + size > record.size())
            break;
        if (size > 1 && !fitsDecoder(avcPictureSize(p + at, size)))
            return false;
        at += size;
    }
    return true;
}

// Whether the sequence parameter sets a frame carries (length-prefixed units) declare
// pictures the decoder takes.
bool avcFrameFits(const QByteArray& body, qsizetype at, int lengthSize)
{
    const uchar* p = bytes(body);
    while (at + lengthSize <= body.size()) {
        qsizetype size = 0;
        for (int i = 0; i < lengthSize; ++i)
            size = size << 8 | p[at + i];
        at += lengthSize;
        if (size <= 0 || size > body.size() - at)
            break;
        if ((p[at] & 0x1f) == 7 && size > 1 && !fitsDecoder(avcPictureSize(p + at, size)))
            return false;
        at += size;
    }
    return true;
}

} // namespace

FlvDecoder::FlvDecoder() : m_frame(av_frame_alloc()), m_packet(av_packet_alloc())
{
    quietFfmpegLog();
}

FlvDecoder::~FlvDecoder() = default;

bool FlvDecoder::open(Stream& stream, int codecId, const QByteArray& extradata, int sampleRate, int channels)
{
    if (stream.context && stream.codecId == codecId && stream.extradata == extradata
        && stream.sampleRate == sampleRate && stream.channels == channels)
        return true;
    stream.context.reset();
    stream.codecId = codecId;
    stream.extradata = extradata;
    stream.sampleRate = sampleRate;
    stream.channels = channels;
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec)
        return false;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return false;
    context->pkt_timebase = AVRational{1, 1000};
    if (!extradata.isEmpty()) {
        context->extradata = static_cast<uint8_t*>(av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata)
            return false;
        memcpy(context->extradata, extradata.constData(), size_t(extradata.size()));
        context->extradata_size = int(extradata.size());
    }
    if (codec->type == AVMEDIA_TYPE_AUDIO) {
        if (sampleRate > 0)
            context->sample_rate = sampleRate;
        if (channels > 0)
            av_channel_layout_default(&context->ch_layout, channels);
    } else {
        context->thread_count = 4;
        // The decoder refuses larger pictures before it allocates them.
        context->max_pixels = kMaxVideoPixels;
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    stream.context = std::move(context);
    return true;
}

void FlvDecoder::decodeVideo(qint64 timestampMs, const QByteArray& body, const FrameSink& out)
{
    if (body.isEmpty())
        return;
    const uchar* p = bytes(body);
    const int frameType = p[0] >> 4;
    const int codec = p[0] & 0x0f;
    if (frameType == kFrameInfo)
        return;
    qsizetype at = 1;
    qint64 pts = timestampMs;
    switch (codec) {
    case kVideoSpark:
        // A huge declared picture costs its whole memory and time before its data is
        // even read: it is dropped unseen.
        if (!fitsDecoder(sparkPictureSize(body, 1)))
            return;
        if (!open(m_video, AV_CODEC_ID_FLV1, {}))
            return;
        break;
    case kVideoVp6: {
        // One byte of crop adjustment precedes the picture; the decoder takes it as extradata.
        if (body.size() < 2 || !open(m_video, AV_CODEC_ID_VP6F, body.mid(1, 1)))
            return;
        at = 2;
        break;
    }
    case kVideoAvc: {
        if (body.size() < 5)
            return;
        const int packetType = p[1];
        qint32 cts = qint32(quint32(p[2]) << 16 | quint32(p[3]) << 8 | p[4]);
        if (cts & 0x800000)
            cts -= 0x1000000;
        if (packetType == 0) {
            const QByteArray record = body.mid(5);
            // A huge declared picture: no decoder, so its frames are dropped unseen.
            if (avcConfigFits(record))
                open(m_video, AV_CODEC_ID_H264, record);
            else
                m_video = Stream{};
            m_waitKeyFrame = true;
            return;
        }
        if (packetType != 1 || !m_video.context || m_video.codecId != AV_CODEC_ID_H264)
            return;
        const int lengthSize = m_video.extradata.size() >= 5 ? (uchar(m_video.extradata[4]) & 3) + 1 : 4;
        if (!avcFrameFits(body, 5, lengthSize))
            return;
        pts += cts;
        at = 5;
        break;
    }
    default:
        return;
    }
    if (m_waitKeyFrame) {
        if (frameType != kFrameKey)
            return;
        m_waitKeyFrame = false;
    }
    if (send(m_video.context.get(), body, at, pts, timestampMs, frameType == kFrameKey))
        drainVideo(out);
}

bool FlvDecoder::send(AVCodecContext* context, const QByteArray& body, qsizetype at, qint64 pts, qint64 dts, bool key)
{
    if (body.size() <= at || av_new_packet(m_packet.get(), int(body.size() - at)) < 0)
        return false;
    memcpy(m_packet->data, body.constData() + at, size_t(body.size() - at));
    m_packet->pts = pts;
    m_packet->dts = dts;
    if (key)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    const int rc = avcodec_send_packet(context, m_packet.get());
    av_packet_unref(m_packet.get());
    return rc >= 0 || rc == AVERROR(EAGAIN);
}

void FlvDecoder::drainVideo(const FrameSink& out)
{
    while (avcodec_receive_frame(m_video.context.get(), m_frame.get()) == 0) {
        VideoFrame frame;
        frame.ptsMs = m_frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_frame->best_effort_timestamp : m_frame->pts;
        frame.picture = VideoPicture::fromFrame(m_frame.get());
        av_frame_unref(m_frame.get());
        if (!frame.picture.isNull())
            out(std::move(frame));
    }
}

void FlvDecoder::decodeAudio(qint64 timestampMs, const QByteArray& body, const AudioSink& out)
{
    if (body.isEmpty())
        return;
    const uchar* p = bytes(body);
    const int format = p[0] >> 4;
    const int rate = kFlvRates[(p[0] >> 2) & 3];
    const bool wide = (p[0] >> 1) & 1;
    const int channels = (p[0] & 1) ? 2 : 1;
    qsizetype at = 1;
    bool ok = false;
    switch (format) {
    case kSoundPcm:
    case kSoundPcmLe:
        ok = open(m_audio, wide ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8, {}, rate, channels);
        break;
    case kSoundMp3:
        ok = open(m_audio, AV_CODEC_ID_MP3, {}, rate, channels);
        break;
    case kSoundMp3_8k:
        ok = open(m_audio, AV_CODEC_ID_MP3, {}, 8000, channels);
        break;
    case kSoundNelly16k:
        ok = open(m_audio, AV_CODEC_ID_NELLYMOSER, {}, 16000, 1);
        break;
    case kSoundNelly8k:
        ok = open(m_audio, AV_CODEC_ID_NELLYMOSER, {}, 8000, 1);
        break;
    case kSoundNelly:
        ok = open(m_audio, AV_CODEC_ID_NELLYMOSER, {}, rate, channels);
        break;
    case kSoundAlaw:
        ok = open(m_audio, AV_CODEC_ID_PCM_ALAW, {}, 8000, channels);
        break;
    case kSoundMulaw:
        ok = open(m_audio, AV_CODEC_ID_PCM_MULAW, {}, 8000, channels);
        break;
    case kSoundSpeex:
        ok = open(m_audio, AV_CODEC_ID_SPEEX, {}, 16000, 1);
        break;
    case kSoundAac:
        if (body.size() < 2)
            return;
        if (p[1] == 0) {
            open(m_audio, AV_CODEC_ID_AAC, body.mid(2), 0, 0);
            return;
        }
        at = 2;
        ok = m_audio.context && m_audio.codecId == AV_CODEC_ID_AAC;
        break;
    default:
        return;
    }
    if (ok && send(m_audio.context.get(), body, at, timestampMs, timestampMs, false))
        drainAudio(out);
}

void FlvDecoder::drainAudio(const AudioSink& out)
{
    while (avcodec_receive_frame(m_audio.context.get(), m_frame.get()) == 0) {
        AudioChunk chunk;
        chunk.ptsMs = m_frame->pts;
        const bool ok = m_samples.convert(m_frame.get(), &chunk);
        av_frame_unref(m_frame.get());
        if (ok)
            out(std::move(chunk));
    }
}

void FlvDecoder::flush()
{
    if (m_video.context)
        avcodec_flush_buffers(m_video.context.get());
    if (m_audio.context)
        avcodec_flush_buffers(m_audio.context.get());
    m_waitKeyFrame = true;
}

QString FlvDecoder::videoCodecName() const
{
    return m_video.context ? QString::fromLatin1(avcodec_get_name(AVCodecID(m_video.codecId))) : QString();
}

QString FlvDecoder::audioCodecName() const
{
    return m_audio.context ? QString::fromLatin1(avcodec_get_name(AVCodecID(m_audio.codecId))) : QString();
}

} // namespace platform
