#include "platform/media/FfmpegUtil.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QQuickWindow>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

using namespace platform;

namespace {

// A 4:2:0 picture of one colour, given as Y, U, V.
FramePtr yuvFrame(int w, int h, int y, int u, int v)
{
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return {};
    for (int r = 0; r < h; ++r)
        memset(f->data[0] + r * f->linesize[0], y, size_t(w));
    for (int r = 0; r < h / 2; ++r) {
        memset(f->data[1] + r * f->linesize[1], u, size_t(w / 2));
        memset(f->data[2] + r * f->linesize[2], v, size_t(w / 2));
    }
    return f;
}

bool near(QRgb a, QColor b, int tolerance = 24)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

class tst_VideoPicture : public QObject
{
    Q_OBJECT

private slots:
    void pictureSharesTheDecodersBuffers();
    void scalerConvertsAtTheSizeAskedIntoOneBuffer_data();
    void scalerConvertsAtTheSizeAskedIntoOneBuffer();
    void itemsConvertOnlyWhatTheScreenShows();
};

void tst_VideoPicture::pictureSharesTheDecodersBuffers()
{
    FramePtr decoded = yuvFrame(64, 48, 81, 90, 240);
    QVERIFY(decoded);
    const uint8_t* pixels = decoded->data[0];
    const VideoPicture picture = VideoPicture::fromFrame(decoded.get());
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(64, 48));
    // The same bytes, not a copy; still there once the decoder lets go of its frame.
    QCOMPARE(picture.frame()->data[0], pixels);
    const VideoPicture copy = picture;
    QCOMPARE(copy.frame(), picture.frame());
    av_frame_unref(decoded.get());
    QVERIFY(near(picture.toImage().pixel(10, 10), QColor(255, 0, 0), 30));

    // Nothing to show: no reference kept.
    FramePtr empty(av_frame_alloc());
    QVERIFY(VideoPicture::fromFrame(empty.get()).isNull());
    QVERIFY(VideoPicture::fromFrame(nullptr).isNull());
}

void tst_VideoPicture::scalerConvertsAtTheSizeAskedIntoOneBuffer_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("its own size") << QSize(64, 48);
    QTest::newRow("smaller") << QSize(20, 15);
    QTest::newRow("larger, other aspect") << QSize(301, 77);
}

void tst_VideoPicture::scalerConvertsAtTheSizeAskedIntoOneBuffer()
{
    QFETCH(QSize, size);
    FramePtr green = yuvFrame(64, 48, 145, 54, 34);
    FramePtr blue = yuvFrame(64, 48, 41, 240, 110);
    PictureScaler scaler;
    const QImage first = scaler.scale(VideoPicture::fromFrame(green.get()), size);
    QCOMPARE(first.size(), size);
    QVERIFY(near(first.pixel(size.width() / 2, size.height() / 2), QColor(0, 255, 0), 30));
    const uchar* buffer = first.constBits();
    const QImage second = scaler.scale(VideoPicture::fromFrame(blue.get()), size);
    QCOMPARE(second.constBits(), buffer);
    QVERIFY(near(second.pixel(size.width() - 1, size.height() - 1), QColor(0, 0, 255), 30));
    // A picture that came as an image is scaled too.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QCOMPARE(scaler.scale(VideoPicture(red), size).size(), size);
    QVERIFY(scaler.scale(VideoPicture(), size).isNull());
    QVERIFY(scaler.scale(VideoPicture::fromFrame(green.get()), QSize(0, 10)).isNull());
}

// Many pictures between two screen updates cost one conversion; a plane whose view port
// is empty converts none.
void tst_VideoPicture::itemsConvertOnlyWhatTheScreenShows()
{
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(300, 200);
    auto* surface = new VideoSurface(window.contentItem());
    surface->setSize({160, 90});
    auto* plane = new VideoPlane(window.contentItem());
    plane->setSize({300, 200});
    window.show();
    window.grabWindow();
    FramePtr green = yuvFrame(640, 360, 145, 54, 34);
    FramePtr blue = yuvFrame(640, 360, 41, 240, 110);
    for (int i = 0; i < 10; ++i) {
        surface->present(VideoPicture::fromFrame((i % 2 ? blue : green).get()));
        plane->present(VideoPicture::fromFrame(green.get()));
    }
    QImage grab = window.grabWindow();
    QCOMPARE(surface->texturesMade(), quint64(1));
    QCOMPARE(plane->texturesMade(), quint64(0));
    QVERIFY(near(grab.pixel(80, 45), QColor(0, 0, 255), 30)); // the last one given

    plane->setViewPort({150, 100, 100, 60});
    grab = window.grabWindow();
    QCOMPARE(plane->texturesMade(), quint64(1));
    QVERIFY(near(grab.pixel(200, 130), QColor(0, 255, 0), 30));
    QVERIFY(near(grab.pixel(200, 180), QColor(0, 0, 0), 8));
    // Nothing new: nothing converted again.
    window.grabWindow();
    QCOMPARE(surface->texturesMade(), quint64(1));
    QCOMPARE(plane->texturesMade(), quint64(1));
}

QTEST_MAIN(tst_VideoPicture)
#include "tst_VideoPicture.moc"
