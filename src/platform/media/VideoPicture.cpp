#include "platform/media/VideoPicture.h"

#include "platform/media/FfmpegUtil.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr int kMaxSide = 8192;

bool usable(const AVFrame* frame)
{
    return frame && frame->data[0] && frame->width > 0 && frame->height > 0 && frame->width <= kMaxSide
        && frame->height <= kMaxSide;
}

} // namespace

VideoPicture VideoPicture::fromFrame(const AVFrame* frame)
{
    VideoPicture picture;
    if (!usable(frame))
        return picture;
    AVFrame* ref = av_frame_clone(frame);
    if (!ref)
        return picture;
    picture.m_frame = std::shared_ptr<const AVFrame>(ref, [](const AVFrame* f) {
        auto* p = const_cast<AVFrame*>(f);
        av_frame_free(&p);
    });
    return picture;
}

VideoPicture::VideoPicture(const QImage& image) : m_image(image) {}

QSize VideoPicture::size() const
{
    if (m_frame)
        return {m_frame->width, m_frame->height};
    return m_image.size();
}

QImage VideoPicture::toImage() const
{
    if (!m_frame)
        return m_image;
    PictureScaler scaler;
    return scaler.scale(*this, size()).copy();
}

PictureScaler::~PictureScaler()
{
    sws_freeContext(m_sws);
}

QImage PictureScaler::scale(const VideoPicture& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    if (!picture.frame())
        return picture.image().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const AVFrame* frame = picture.frame();
    const QSize from(frame->width, frame->height);
    if (!m_sws || from != m_from || size != m_to || frame->format != m_format) {
        sws_freeContext(m_sws);
        m_from = from;
        m_to = size;
        m_format = frame->format;
        // Bilinear when the size changes; the fast kind for a colour conversion alone.
        const int flags = from == size ? SWS_FAST_BILINEAR : SWS_BILINEAR;
        m_sws = sws_getContext(from.width(), from.height(), AVPixelFormat(m_format), size.width(), size.height(),
                               AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
        if (!m_sws)
            return {};
    }
    // The scaler writes whole vector blocks, past the last pixel of the last row: the
    // buffer has room to spare. It is kept from frame to frame.
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) & ~qsizetype(63);
    const qsizetype needed = stride * (size.height() + 2) + 64;
    if (needed > m_capacity) {
        m_buffer = std::unique_ptr<uchar[], void (*)(void*)>(static_cast<uchar*>(av_malloc(size_t(needed))), av_free);
        m_capacity = m_buffer ? needed : 0;
        if (!m_buffer)
            return {};
    }
    m_stride = stride;
    uint8_t* dst[4] = {m_buffer.get(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(stride), 0, 0, 0};
    if (sws_scale(m_sws, frame->data, frame->linesize, 0, from.height(), dst, dstStride) <= 0)
        return {};
    return QImage(m_buffer.get(), size.width(), size.height(), stride, QImage::Format_RGB32);
}

} // namespace platform
