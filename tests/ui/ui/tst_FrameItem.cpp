/*
 * Checks what a FrameItem draws and how often it makes a texture. The Picture subclass feeds it an
 * image, a target rectangle and a mirror flag through the overridden hooks, and counts how often
 * the image is asked for. Each test changes these, grabs the window and compares single pixels.
 * The item starts over the right half of a black 200 by 100 window, so black at a point means that
 * nothing was drawn there.
 */
#include "platform/ui/FrameItem.h"

#include <QQuickWindow>
#include <QTest>

using namespace platform;

namespace {

// Left half red, right half blue.
QImage halves()
{
    // The two halves differ so that a mirrored picture can be told from a plain one.
    QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

QImage filled(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Each channel may be off by up to 39, which leaves room for rounding in rendering: a red of 216
// still passes for 255, 215 does not.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40
           && std::abs(qBlue(a) - b.blue()) < 40;
}

// A frame item whose picture, target rectangle and mirroring the test sets.
class Picture : public FrameItem
{
public:
    using FrameItem::FrameItem;
    void show(const QImage& image)
    {
        m_image = image;
        markDirty();
    }
    // Changes the picture without saying so: the item must keep showing the old texture.
    void replaceSilently(const QImage& image) { m_image = image; }
    // Only asks for a repaint and does not mark the picture dirty, so a new rectangle must not
    // cause a new texture. setMirror works the same way.
    void setTarget(const QRectF& rect)
    {
        m_rect = rect;
        update();
    }
    void setMirror(bool on)
    {
        m_mirror = on;
        update();
    }
    int reads = 0;

protected:
    QImage frameImage() const override
    {
        // The hook is const but the count has to change; the cast is allowed because the item
        // itself is not created const.
        ++const_cast<Picture*>(this)->reads;
        return m_image;
    }
    // A null rectangle, with width and height both 0, selects the base class's rectangle. To ask
    // for an empty one a test must keep one side above 0, as 0 by 0.5 does.
    QRectF frameRect() const override { return m_rect.isNull() ? FrameItem::frameRect() : m_rect; }
    bool frameMirrored() const override { return m_mirror; }

private:
    QImage m_image;
    QRectF m_rect;
    bool m_mirror = false;
};

} // namespace

class tst_FrameItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(Qt::black);
        m_window->resize(200, 100);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The content item is its parent, so the item goes with the window and cleanup() deletes
        // only that.
        m_item = new Picture(m_window->contentItem());
        m_item->setPosition({100, 0});
        m_item->setSize({100, 100});
    }
    void cleanup() { m_window.reset(); }

    void textureIsMadeOnlyWhenThePictureChanges()
    {
        m_item->show(halves());
        // grabWindow renders before it returns, so the counters are up to date afterwards.
        QImage grab = m_window->grabWindow();
        QCOMPARE(m_item->texturesMade(), 1u);
        // The item covers x 100 to 200, so 110 falls in the red half, 190 in the blue half and 50
        // outside it.
        QVERIFY(near(grab.pixel(110, 50), Qt::red));
        QVERIFY(near(grab.pixel(190, 50), Qt::blue));
        QVERIFY(near(grab.pixel(50, 50), Qt::black));

        // Moving, resizing, mirroring and other frames reuse the texture.
        m_item->setPosition({0, 0});
        m_item->setSize({200, 100});
        m_item->setMirror(true);
        m_item->replaceSilently(filled(Qt::green));
        grab = m_window->grabWindow();
        // A second frame, to show that drawing again does not read the picture either.
        grab = m_window->grabWindow();
        QCOMPARE(m_item->texturesMade(), 1u);
        QCOMPARE(m_item->reads, 1);
        // Mirrored over the full width, the blue half is now on the left; green here would mean
        // the silent replacement had been read.
        QVERIFY(near(grab.pixel(10, 50), Qt::blue));
        QVERIFY(near(grab.pixel(190, 50), Qt::red));

        // A marked change makes one new texture from the picture as it is then.
        m_item->show(filled(Qt::green));
        m_item->show(filled(Qt::white));
        grab = m_window->grabWindow();
        // Two marked changes before one frame cost one texture, so the count goes from 1 to 2, not
        // 3.
        QCOMPARE(m_item->texturesMade(), 2u);
        QVERIFY(near(grab.pixel(10, 50), Qt::white));
    }

    void pictureGoesIntoItsRectangle()
    {
        m_item->show(filled(Qt::red));
        // The rectangle is in item coordinates: 50 to 100 in the item is 150 to 200 in the window,
        // so x 120 stays black and 170 turns red.
        m_item->setTarget(QRectF(50, 0, 50, 100));
        QImage grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(120, 50), Qt::black));
        QVERIFY(near(grab.pixel(170, 50), Qt::red));

        // An empty rectangle shows nothing, and the picture comes back when it grows.
        m_item->setTarget(QRectF(0, 0, 0, 0.5));
        grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(170, 50), Qt::black));
        m_item->setTarget(QRectF(0, 0, 100, 100));
        grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(120, 50), Qt::red));
    }

    void nullPictureShowsNothing()
    {
        m_item->show(filled(Qt::red));
        QImage grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(150, 50), Qt::red));
        m_item->show(QImage());
        grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(150, 50), Qt::black));
        m_item->show(filled(Qt::blue));
        grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(150, 50), Qt::blue));
        // Red and blue made one texture each; the null picture between them made none.
        QCOMPARE(m_item->texturesMade(), 2u);
    }

    void hiddenAndShownAgainKeepsItsPicture()
    {
        m_item->show(filled(Qt::red));
        m_window->grabWindow();
        m_item->setVisible(false);
        QImage grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(150, 50), Qt::black));
        // show() is not called again, so the item has to bring the picture back by itself.
        m_item->setVisible(true);
        grab = m_window->grabWindow();
        QVERIFY(near(grab.pixel(150, 50), Qt::red));
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
    // Owned by the window's content item; set anew by init() for each test.
    Picture* m_item = nullptr;
};

QTEST_MAIN(tst_FrameItem)
#include "tst_FrameItem.moc"
