#pragma once

// One decoded picture as it travels from the decoder to the video item: a new reference
// to the decoder's own frame buffers (no pixels copied), or a QImage for pictures that
// come as such (a camera preview). Cheap to copy; safe to hand between threads.
// PictureScaler turns the picture the screen shows into RGB at the size it is shown.

#include <QImage>
#include <QSize>

#include <memory>

struct AVFrame;
struct SwsContext;

namespace platform {

class VideoPicture
{
public:
    VideoPicture() = default;
    // A reference to frame's buffers; a null picture when the frame has no usable
    // picture (no data, a size out of range).
    static VideoPicture fromFrame(const AVFrame* frame);
    explicit VideoPicture(const QImage& image);

    bool isNull() const { return !m_frame && m_image.isNull(); }
    QSize size() const;
    // The decoded frame (null for a picture made from an image).
    const AVFrame* frame() const { return m_frame.get(); }
    // A reference of its own to that frame, for keeping its buffers past the picture.
    std::shared_ptr<const AVFrame> frameRef() const { return m_frame; }
    // The image of a picture made from one.
    const QImage& image() const { return m_image; }
    bool operator==(const VideoPicture& other) const
    {
        return m_frame == other.m_frame && m_image.cacheKey() == other.m_image.cacheKey();
    }

    // The whole picture as an RGB image at its own size (a new image; for tests and
    // snapshots, not for every frame).
    QImage toImage() const;

private:
    std::shared_ptr<const AVFrame> m_frame;
    QImage m_image;
};

class PictureScaler
{
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // The picture in RGB at size. The image shares the scaler's one buffer: it stays
    // valid until the next call and must not outlive the scaler. Null when the picture
    // or the size is.
    QImage scale(const VideoPicture& picture, QSize size);

private:
    SwsContext* m_sws = nullptr;
    int m_format = -1;
    QSize m_from;
    QSize m_to;
    std::unique_ptr<uchar[], void (*)(void*)> m_buffer{nullptr, nullptr};
    qsizetype m_stride = 0;
    qsizetype m_capacity = 0;
};

} // namespace platform
