#include "platform/media/FfmpegUtil.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace platform {

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void quietFfmpegLog()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    Q_UNUSED(once);
}

SampleConverter::~SampleConverter()
{
    swr_free(&m_swr);
}

bool SampleConverter::convert(const AVFrame* frame, AudioChunk* out)
{
    const int inChannels = frame->ch_layout.nb_channels;
    if (frame->sample_rate <= 0 || inChannels <= 0 || frame->nb_samples <= 0)
        return false;
    const int outChannels = inChannels >= 2 ? 2 : 1;
    if (!m_swr || frame->sample_rate != m_rate || frame->format != m_format || inChannels != m_inChannels) {
        swr_free(&m_swr);
        m_rate = frame->sample_rate;
        m_format = frame->format;
        m_inChannels = inChannels;
        m_outChannels = outChannels;
        // Zeroed: av_channel_layout_copy() first uninitialises its target, and a custom
        // order left in stack garbage would free a stray pointer.
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outChannels);
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, inChannels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        const int rc = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, m_rate, &inLayout,
                                           AVSampleFormat(m_format), m_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
    }
    const int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
    if (capacity <= 0)
        return false;
    out->pcm.resize(qsizetype(capacity) * m_outChannels * 2);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->pcm.data())};
    const int got = swr_convert(m_swr, dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0)
        return false;
    out->pcm.resize(qsizetype(got) * m_outChannels * 2);
    out->sampleRate = m_rate;
    out->channels = m_outChannels;
    return true;
}

} // namespace platform
