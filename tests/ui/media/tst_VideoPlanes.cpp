// The video items on a renderer built on a graphics API (OpenGL through Mesa's software
// rasteriser on a virtual X server): YUV pictures reach the screen as their planes and are
// converted by the items' shader, with the colours the software path shows, and no
// picture is converted on the CPU.

#include "support/Xvfb.h"

#include "platform/media/FfmpegUtil.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QByteArrayList>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

#include <dlfcn.h>
#include <link.h>

namespace {

// Mesa unloads its GL driver with the last context, before the leak check at exit can name
// the frames of what the driver left behind: kept loaded, its leftovers keep their names.
void keepGlDriversLoaded()
{
    // The paths are gathered first and reopened after the walk, so that dlopen does not run inside
    // the callback while the loader's list is being walked.
    QByteArrayList drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const QByteArray path(info->dlpi_name);
            if (path.endsWith("_dri.so"))
                static_cast<QByteArrayList*>(out)->append(path);
            // Zero lets the walk go on to the next library; any other value would end it.
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD reopens only a library that is already in the process, and RTLD_NODELETE marks
    // it to stay mapped. The returned handle is dropped because nothing closes it later.
    for (const QByteArray& path : drivers)
        dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

using namespace platform;

struct Yuv {
    int y, u, v;
};

// Four flat quarters, top left, top right, bottom left, bottom right.
constexpr Yuv kQuarters[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};

// Builds a planar 8-bit picture whose four quarters are flat colours. shiftX and shiftY are the
// chroma planes' size reductions as powers of two and must match the format, for example 1 and 1
// for 4:2:0. Returns an empty pointer when the buffers can't be allocated.
FramePtr quarterFrame(AVPixelFormat format, int w, int h, int shiftX, int shiftY, const Yuv (&quarters)[4])
{
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    // The format and size must be set before this call, which works out the planes and their line
    // sizes from them.
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return {};
    // Rows are addressed through linesize, since a line may be padded beyond the plane's width.
    // The index adds 2 for the lower half and 1 for the right half: in a plane 37 rows high, row
    // 18 (36 < 37) is still upper and row 19 is lower.
    const auto fill = [&](int plane, int pw, int ph, auto value) {
        for (int r = 0; r < ph; ++r)
            for (int c = 0; c < pw; ++c)
                f->data[plane][r * f->linesize[plane] + c] = uint8_t(value(quarters[(r * 2 >= ph) * 2 + (c * 2 >= pw)]));
    };
    // Chroma sizes round up so that an odd last column or row still has a sample: 63 x 37 with
    // shifts of 1 gives 32 x 19.
    const int cw = (w + (1 << shiftX) - 1) >> shiftX;
    const int ch = (h + (1 << shiftY) - 1) >> shiftY;
    fill(0, w, h, [](const Yuv& q) { return q.y; });
    fill(1, cw, ch, [](const Yuv& q) { return q.u; });
    fill(2, cw, ch, [](const Yuv& q) { return q.v; });
    return f;
}

// The tolerance is inclusive and holds for each channel by itself; alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString rgb(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// The centre of each quarter of rect, in the order of kQuarters (mirrored: left and right
// swapped).
QList<QPoint> quarterCentres(const QRect& rect, bool mirrored = false)
{
    QList<QPoint> points;
    for (int q = 0; q < 4; ++q) {
        // Mirroring flips the column, so quarter 0 is looked for on the right.
        const int col = (q % 2) != int(mirrored);
        // For a 64 x 48 rect at (10, 20), quarter 3 gives (10 + 16 + 32, 20 + 12 + 24) = (58, 56).
        // Centres stay clear of the borders between quarters, where scaling blends colours.
        points.append(rect.topLeft()
                      + QPoint(rect.width() / 4 + col * rect.width() / 2, rect.height() / 4 + (q / 2) * rect.height() / 2));
    }
    return points;
}

} // namespace

class tst_VideoPlanes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no item or texture count
    // carries over from one to the next.
    void init()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::black);
        m_window->resize(320, 240);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // This must come before the window goes, because the driver can be unloaded together with
        // the window's context.
        keepGlDriversLoaded();
        m_window.reset();
    }

    void rendererIsBuiltOnAGraphicsApi()
    {
        // Drawing a frame first makes sure the scene graph is set up by the time its graphics API
        // is asked for.
        m_window->grabWindow();
        QSGRendererInterface* renderer = m_window->rendererInterface();
        QVERIFY(renderer);
        QVERIFY2(QSGRendererInterface::isApiRhiBased(renderer->graphicsApi()),
                 "the scene graph fell back to the software renderer");
    }

    void shaderShowsTheColoursOfTheSoftwarePath_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<QSize>("itemSize");
        QTest::addColumn<bool>("mirrored");
        QTest::newRow("4:2:0 at its size") << int(AV_PIX_FMT_YUV420P) << QSize(64, 48) << 1 << 1 << QSize(64, 48)
                                            << false;
        // The samples are those of the row above, but full range gives them other colours: Y 235
        // with neutral chroma is white in limited range and a light grey here.
        QTest::newRow("4:2:0 full range") << int(AV_PIX_FMT_YUVJ420P) << QSize(64, 48) << 1 << 1 << QSize(64, 48)
                                           << false;
        QTest::newRow("4:2:0 odd size, stretched")
            << int(AV_PIX_FMT_YUV420P) << QSize(63, 37) << 1 << 1 << QSize(300, 200) << false;
        QTest::newRow("4:2:2 mirrored") << int(AV_PIX_FMT_YUV422P) << QSize(80, 40) << 1 << 0 << QSize(160, 120)
                                         << true;
        QTest::newRow("4:4:4 shrunk") << int(AV_PIX_FMT_YUV444P) << QSize(640, 360) << 0 << 0 << QSize(128, 72)
                                       << false;
    }

    void shaderShowsTheColoursOfTheSoftwarePath()
    {
        QFETCH(int, format);
        QFETCH(QSize, frameSize);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        QFETCH(QSize, itemSize);
        QFETCH(bool, mirrored);
        FramePtr frame = quarterFrame(AVPixelFormat(format), frameSize.width(), frameSize.height(), shiftX, shiftY,
                                      kQuarters);
        QVERIFY(frame);
        auto* surface = new VideoSurface(m_window->contentItem());
        surface->setPosition({10, 20});
        surface->setSize(itemSize);
        surface->setMirrored(mirrored);
        // One picture serves both sides of the comparison: it is presented to the item and later
        // converted by toImage().
        const VideoPicture picture = VideoPicture::fromFrame(frame.get());
        surface->present(picture);
        const QImage grab = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
        // The software path's conversion of the same picture is the reference.
        const QImage reference = picture.toImage();
        // Only the shown points are mirrored, as the reference image is not. With the 80 x 40
        // frame on the 160 x 120 item, source point (20, 10) is compared with window point (130,
        // 50). Item coordinates serve as pixel coordinates, which holds at a device pixel ratio of
        // 1.
        const QList<QPoint> shown = quarterCentres(QRect(QPoint(10, 20), itemSize), mirrored);
        const QList<QPoint> source = quarterCentres(reference.rect());
        for (int q = 0; q < 4; ++q) {
            const QRgb want = reference.pixel(source[q]);
            const QRgb got = grab.pixel(shown[q]);
            // The margin of 3 leaves room for rounding differences between the shader and the CPU
            // conversion.
            QVERIFY2(near(got, want, 3), qPrintable(QStringLiteral("quarter %1: %2, software path %3")
                                                        .arg(q)
                                                        .arg(rgb(got), rgb(want))));
        }
        // Outside the item the window stays as it was.
        QCOMPARE(grab.pixel(5, 5), qRgb(0, 0, 0));
        // The count goes up when a picture is shown as an image, as
        // imagePicturesAndDecodedOnesTakeTurns() checks, so zero means the planes were used.
        QCOMPARE(surface->texturesMade(), quint64(0));
    }

    // New pictures, one of another size, a clear; the plane shows its picture in its view
    // port only.
    void newPicturesReplaceTheShownOne()
    {
        auto* surface = new VideoSurface(m_window->contentItem());
        surface->setSize({160, 120});
        // The plane is created after the surface and so lies above it, covering the whole window.
        // The surface can be seen at (80, 60) only because the plane draws nothing outside its
        // view port.
        auto* plane = new VideoPlane(m_window->contentItem());
        plane->setSize({320, 240});
        // With four equal quarters the frame is one flat colour, so a single pixel is enough to
        // tell which picture is shown.
        const Yuv green[4] = {kQuarters[1], kQuarters[1], kQuarters[1], kQuarters[1]};
        const Yuv blue[4] = {kQuarters[2], kQuarters[2], kQuarters[2], kQuarters[2]};
        FramePtr first = quarterFrame(AV_PIX_FMT_YUV420P, 64, 48, 1, 1, green);
        FramePtr second = quarterFrame(AV_PIX_FMT_YUV420P, 32, 18, 1, 1, blue);
        const QRgb greenRgb = VideoPicture::fromFrame(first.get()).toImage().pixel(4, 4);
        const QRgb blueRgb = VideoPicture::fromFrame(second.get()).toImage().pixel(4, 4);

        surface->present(VideoPicture::fromFrame(first.get()));
        plane->present(VideoPicture::fromFrame(second.get()));
        QImage grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), greenRgb, 3), qPrintable(rgb(grab.pixel(80, 60))));
        QCOMPARE(grab.pixel(240, 180), qRgb(0, 0, 0)); // the plane's view port is empty

        // The view port spans x 200 to 299 and y 150 to 209: (250, 180) lies inside it and (250,
        // 140) just above. The plane already holds its picture and is not given another.
        plane->setViewPort({200, 150, 100, 60});
        surface->present(VideoPicture::fromFrame(second.get()));
        grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), blueRgb, 3), qPrintable(rgb(grab.pixel(80, 60))));
        QVERIFY2(near(grab.pixel(250, 180), blueRgb, 3), qPrintable(rgb(grab.pixel(250, 180))));
        QCOMPARE(grab.pixel(250, 140), qRgb(0, 0, 0));

        surface->present(VideoPicture::fromFrame(first.get()));
        // The view port stays set, so black at (250, 180) comes from the clear alone.
        plane->clear();
        grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), greenRgb, 3), qPrintable(rgb(grab.pixel(80, 60))));
        QCOMPARE(grab.pixel(250, 180), qRgb(0, 0, 0));
        surface->clear();
        QCOMPARE(m_window->grabWindow().pixel(80, 60), qRgb(0, 0, 0));
        QCOMPARE(surface->texturesMade() + plane->texturesMade(), quint64(0));
    }

    // A picture that came as an image (a camera preview) goes the image's way; a decoded
    // one after it goes back to the planes.
    void imagePicturesAndDecodedOnesTakeTurns()
    {
        auto* surface = new VideoSurface(m_window->contentItem());
        surface->setSize({160, 120});
        QImage red(16, 12, QImage::Format_RGB32);
        red.fill(qRgb(250, 10, 10));
        surface->present(red);
        QImage grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), qRgb(250, 10, 10), 2), qPrintable(rgb(grab.pixel(80, 60))));
        QCOMPARE(surface->texturesMade(), quint64(1));

        const Yuv blue[4] = {kQuarters[2], kQuarters[2], kQuarters[2], kQuarters[2]};
        FramePtr frame = quarterFrame(AV_PIX_FMT_YUV420P, 64, 48, 1, 1, blue);
        const VideoPicture picture = VideoPicture::fromFrame(frame.get());
        surface->present(picture);
        grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), picture.toImage().pixel(4, 4), 3), qPrintable(rgb(grab.pixel(80, 60))));
        // Still 1: the decoded picture added no texture.
        QCOMPARE(surface->texturesMade(), quint64(1));

        surface->present(red);
        grab = m_window->grabWindow();
        QVERIFY2(near(grab.pixel(80, 60), qRgb(250, 10, 10), 2), qPrintable(rgb(grab.pixel(80, 60))));
        // The same image makes a second texture, since the first is not reused after a decoded
        // picture has been shown in between.
        QCOMPARE(surface->texturesMade(), quint64(2));
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
};

int main(int argc, char** argv)
{
    // Declared before the application so that the X server is there when the xcb plugin connects,
    // and is destroyed after the application.
    Xvfb x;
    if (!x.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A value left in the environment could select the software renderer, which
    // rendererIsBuiltOnAGraphicsApi() rejects. The variables are settled before the application
    // and the first window exist, as Qt reads them while starting up.
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("QSG_RHI_BACKEND", "opengl");
    QGuiApplication app(argc, argv);
    tst_VideoPlanes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VideoPlanes.moc"
