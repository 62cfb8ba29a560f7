#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <array>
#include <memory>

namespace {

QImage filled(QColor color)
{
    QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40
           && std::abs(qBlue(a) - b.blue()) < 40;
}

} // namespace

class tst_BoardItem : public QObject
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
        for (int i = 0; i < 2; ++i) {
            m_boards[i] = new BoardItem(m_window->contentItem());
            m_boards[i]->setPosition({100.0 * i, 0});
            m_boards[i]->setSize({100, 100});
            m_layers[i] = std::make_unique<DrawLayer>(80, 60, 0.1);
        }
    }
    void cleanup()
    {
        m_window.reset();
        m_layers = {};
    }

    QRgb at(int x) { return m_window->grabWindow().pixel(x, 50); }

    void onlyTheBoardWhoseLayerChangedMakesATexture()
    {
        m_layers[0]->setImage(filled(Qt::red));
        m_layers[1]->setImage(filled(Qt::blue));
        m_boards[0]->setDrawLayer(m_layers[0].get());
        m_boards[1]->setDrawLayer(m_layers[1].get());
        QVERIFY(near(at(50), Qt::red));
        QVERIFY(near(at(150), Qt::blue));
        QCOMPARE(m_boards[0]->texturesMade(), 1u);
        QCOMPARE(m_boards[1]->texturesMade(), 1u);

        // Ink on the first board: the second uploads nothing, frame after frame.
        for (int stroke = 0; stroke < 3; ++stroke) {
            m_layers[0]->paintContent([](QPainter& p) { p.fillRect(0, 0, 8, 6, Qt::green); });
            QVERIFY(near(at(50), Qt::green));
        }
        m_window->grabWindow();
        QCOMPARE(m_boards[0]->texturesMade(), 4u);
        QCOMPARE(m_boards[1]->texturesMade(), 1u);
        QVERIFY(near(at(150), Qt::blue));
    }

    void switchingLayersShowsWhatEachKept()
    {
        m_layers[0]->setImage(filled(Qt::red));
        m_layers[1]->setImage(filled(Qt::blue));
        BoardItem* board = m_boards[0];
        board->setDrawLayer(m_layers[0].get());
        QVERIFY(near(at(50), Qt::red));
        board->setDrawLayer(m_layers[1].get());
        QVERIFY(near(at(50), Qt::blue));
        // The hidden layer takes ink while another is shown and shows it when switched back.
        m_layers[0]->paintContent([](QPainter& p) { p.fillRect(0, 0, 8, 6, Qt::white); });
        QVERIFY(near(at(50), Qt::blue));
        board->setDrawLayer(m_layers[0].get());
        QVERIFY(near(at(50), Qt::white));
        QCOMPARE(board->texturesMade(), 3u);
    }

    void sourcePictureShowsWithoutALayer()
    {
        BoardItem* board = m_boards[0];
        const QImage red = filled(Qt::red);
        board->setSource(red);
        QVERIFY(near(at(50), Qt::red));
        board->setSource(red); // the same picture again: no new texture
        m_window->grabWindow();
        QCOMPARE(board->texturesMade(), 1u);

        m_layers[0]->setImage(filled(Qt::blue));
        board->setDrawLayer(m_layers[0].get());
        QVERIFY(near(at(50), Qt::blue));
        board->setSource(filled(Qt::green)); // the layer is what shows
        QVERIFY(near(at(50), Qt::blue));

        // A layer that goes away leaves the source picture.
        m_layers[0].reset();
        QVERIFY(!board->drawLayer());
        board->setSource(filled(Qt::white));
        QVERIFY(near(at(50), Qt::white));
        board->setSource(QImage());
        QVERIFY(near(at(50), Qt::black));
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
    std::array<BoardItem*, 2> m_boards{};
    std::array<std::unique_ptr<DrawLayer>, 2> m_layers;
};

QTEST_MAIN(tst_BoardItem)
#include "tst_BoardItem.moc"
