// The board strip and the press shades on the real lesson screen of the live sample lesson,
// with mouse events and the manual clock: each of the eight thumbnails that the strip makes
// stands for its own board in both layout states (the lecturer's switch to board n frames
// thumbnail n, a long press on thumbnail n asks for its own snapshot, whose feedback lies
// over it), and each button's press shade follows the press, the pointer leaving and coming
// back, and the release, in the view itself.

#include "ui/screens/LiveLessonFixture.h"

#include "screens/lesson/LessonViewController.h"

#include "engine/LessonViewInfo.h"
#include "platform/device/CameraRoll.h"

#include <QColor>
#include <QtTest>

class tst_BoardStrip : public QObject, private LiveLessonFixture
{
    Q_OBJECT

private:
    QWindow* window() const { return m_fx.window->window(); }
    static QRectF sceneRect(const QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }
    static QPoint centre(const QQuickItem* i) { return sceneRect(i).center().toPoint(); }
    int savedPictures() const
    {
        int n = 0;
        for (const QString& folder : {m_dir.filePath("Pictures"), m_dir.filePath("Documents")})
            n += int(QDir(folder).entryList({"*.jpg", "*.png"}, QDir::Files).size());
        return n;
    }
    // The part of a thumbnail the student can touch: inside the scroller, off the scroll
    // buttons (in the column the last thumbnail stays partly under the lower button).
    QRectF touchable(LessonViewController* c, QQuickItem* thumb) const
    {
        QRectF r = sceneRect(thumb).intersected(sceneRect(itemOf(c, "areaReadyScroller")));
        const bool row = c->currentState() == "state4_3";
        const QRectF back = sceneRect(itemOf(c, "grpReadyScrollLeft"));
        const QRectF forward = sceneRect(itemOf(c, "grpReadyScrollRight"));
        if (r.intersects(back))
            row ? r.setLeft(back.right()) : r.setTop(back.bottom());
        if (r.intersects(forward))
            row ? r.setRight(forward.left()) : r.setBottom(forward.top());
        return r.width() >= 20 && r.height() >= 20 ? r : QRectF();
    }
    // Scrolls the strip with its buttons, as the student would, until a good part of the
    // thumbnail can be touched; the point to touch it at.
    QPoint bringIntoView(LessonViewController* c, QQuickItem* thumb)
    {
        QQuickItem* back = itemOf(c, "grpReadyScrollLeft");
        QQuickItem* forward = itemOf(c, "grpReadyScrollRight");
        for (int i = 0; i < 12; ++i) {
            const QRectF r = touchable(c, thumb);
            if (r.height() >= 35 && r.width() >= 35)
                return r.center().toPoint();
            const QRectF t = sceneRect(thumb);
            click(t.top() < sceneRect(back).bottom() && t.left() < sceneRect(back).right() ? back : forward);
            deliver(400);
        }
        const QRectF r = touchable(c, thumb);
        return r.isEmpty() ? QPoint() : r.center().toPoint();
    }

private slots:
    void initTestCase() { startService(); }
    void init()
    {
        setUpLesson();
        platform::CameraRoll::setFolder(m_dir.filePath("Pictures"));
    }
    void cleanup()
    {
        tearDownLesson();
        platform::CameraRoll::setFolder({});
    }

    void thumbnailsStandForTheirBoards_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("column") << "state16_9";
        QTest::newRow("row") << "state4_3";
    }
    void thumbnailsStandForTheirBoards()
    {
        QFETCH(QString, state);
        LessonViewController* c = open();
        QVERIFY(c);
        if (c->currentState() != state)
            c->changeState();
        QCOMPARE(c->currentState(), state);
        QObject* menu = c->control("configSnapShot");
        QQuickItem* feedback = itemOf(c, "saveSubImage");
        QQuickItem* frame = itemOf(c, "activePos");
        // Board 1 is active from the start; go through the others and back to it.
        for (int n : {2, 3, 4, 5, 6, 7, 8, 1}) {
            QQuickItem* thumb = itemOf(c, QStringLiteral("readyGroup%1").arg(n));
            QVERIFY(thumb);
            lecturerSays({QStringLiteral("#command: #execcommand, #data: [#msg: #setwbno, #Option: %1]").arg(n)});
            deliver(3000);
            QTRY_COMPARE(c->lessonInfo()->ActiveWbNo(), n);
            QCOMPARE(frame->position(), thumb->position() - QPointF(2, 2));
            QVERIFY(frame->isVisible());
            for (int k = 1; k <= 8; ++k)
                QCOMPARE(itemOf(c, QStringLiteral("activeDraw%1").arg(k))->isVisible(), k == n);

            // Held for the long press, the thumbnail asks for its own snapshot menu.
            const QPoint at = bringIntoView(c, thumb);
            QVERIFY2(!at.isNull(), qPrintable(QString::number(n)));
            const int saved = savedPictures();
            QTest::mousePress(window(), Qt::LeftButton, {}, at);
            deliver(1000);
            QTRY_VERIFY(menu->property("opened").toBool());
            QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
            QCOMPARE(c->snapSubTarget(), thumb);
            click(itemOf(c, "lblSubSnapShot"));
            QTRY_VERIFY(!menu->property("opened").toBool());
            QTRY_COMPARE(savedPictures(), saved + 1);
            // The saved feedback lies over this thumbnail.
            QTRY_VERIFY(feedback->isVisible());
            QCOMPARE(sceneRect(feedback), sceneRect(thumb));
        }
    }

    // The shade of each button: the held value while the button is pressed with the pointer
    // on it, the resting one when the pointer leaves, again the held one when it comes back,
    // and the resting one after the release, which is the button's tap.
    void pressShadesFollowThePress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shade");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QVariant>("resting");
        QTest::newRow("strip back") << "grpReadyScrollLeft" << "scReadyScrollLeft" << QByteArray("opacity")
                                    << QVariant(0.8) << QVariant(0.5);
        QTest::newRow("strip forward") << "grpReadyScrollRight" << "scReadyScrollRight" << QByteArray("opacity")
                                       << QVariant(0.8) << QVariant(0.5);
        QTest::newRow("video zoom") << "grpMovieZoom" << "scMovieZoom" << QByteArray("opacity") << QVariant(0.5)
                                    << QVariant(0.0);
        QTest::newRow("board zoom") << "grpDrawZoom" << "scDrawZoom" << QByteArray("color")
                                    << QVariant(QColor(0x23, 0x2A, 0x2C)) << QVariant(QColor(0x67, 0x6E, 0x6F));
    }
    void pressShadesFollowThePress()
    {
        QFETCH(QString, button);
        QFETCH(QString, shade);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, held);
        QFETCH(QVariant, resting);
        LessonViewController* c = open();
        QVERIFY(c);
        QQuickItem* b = itemOf(c, button);
        QObject* s = c->control(shade);
        QVERIFY(b && s);
        if (button == "grpMovieZoom") {
            // The video zoom lies in the panel that a tap on the video shows.
            QQuickItem* video = itemOf(c, "videoClickCtrl");
            QTest::mouseClick(window(), Qt::LeftButton, {}, centre(video));
            QTRY_VERIFY(itemOf(c, "videoSeek")->isVisible());
        }
        const auto value = [&] { return s->property(property.constData()); };
        const auto same = [](const QVariant& a, const QVariant& b) {
            return a.metaType().id() == QMetaType::QColor ? a.value<QColor>() == b.value<QColor>()
                                                          : qFuzzyCompare(a.toDouble() + 1, b.toDouble() + 1);
        };
        const int modeBefore = c->screenMode();
        QVERIFY2(same(value(), resting), qPrintable(value().toString()));
        // A corner of the button, off its picture, where an opacity shade shows.
        const QPoint corner = sceneRect(b).topLeft().toPoint() + QPoint(2, 2);
        const QRgb atRest = m_fx.window->grab().pixel(corner);

        QTest::mousePress(window(), Qt::LeftButton, {}, centre(b));
        QVERIFY2(same(value(), held), qPrintable(value().toString()));
        if (property == "opacity")
            QVERIFY(m_fx.window->grab().pixel(corner) != atRest);
        const QPoint away = sceneRect(b).topLeft().toPoint() - QPoint(30, 30);
        QTest::mouseMove(window(), away);
        QVERIFY2(same(value(), resting), qPrintable(value().toString()));
        QTest::mouseMove(window(), centre(b));
        QVERIFY2(same(value(), held), qPrintable(value().toString()));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre(b));
        QVERIFY2(same(value(), resting), qPrintable(value().toString()));
        deliver(400);
        // The release on the button was its tap.
        if (button.contains("Zoom"))
            QCOMPARE_NE(c->screenMode(), modeBefore);
    }
};

QTEST_MAIN(tst_BoardStrip)
#include "tst_BoardStrip.moc"
