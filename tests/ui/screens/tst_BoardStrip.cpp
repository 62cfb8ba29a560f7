// The board strip and the press shades on the real lesson screen of the live sample lesson,
// with mouse events and the manual clock: each of the eight thumbnails that the strip makes
// stands for its own board in both layout states (the lecturer's switch to board n frames
// thumbnail n, a long press on thumbnail n asks for its own snapshot, whose feedback lies
// over it), and each button's press shade follows the press, the pointer leaving and coming
// back, and the release, in the view itself; scrolled to its end, the strip shows its last
// thumbnail whole and off its buttons and the tiles.

#include "ui/screens/LiveLessonFixture.h"

#include "screens/lesson/LessonViewController.h"

#include "engine/LessonViewInfo.h"
#include "platform/device/CameraRoll.h"
#include "shell/views/MenuCalloutView.h"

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
    // The thumbnail when the student sees it whole: inside the scroller's visible part and
    // off both scroll buttons and the tiles; else an empty rectangle.
    QRectF wholeInSight(LessonViewController* c, QQuickItem* thumb) const
    {
        const QRectF r = sceneRect(thumb);
        if (!sceneRect(itemOf(c, "areaReadyScroller")).contains(r))
            return {};
        for (const char* cover : {"grpReadyScrollLeft", "grpReadyScrollRight", "studentLive", "studentLive2"}) {
            QQuickItem* i = itemOf(c, cover);
            if (i->isVisible() && sceneRect(i).intersects(r))
                return {};
        }
        return r;
    }
    // Scrolls the strip with its buttons, as the student would, until the thumbnail is seen
    // whole; the point to touch it at.
    QPoint bringIntoView(LessonViewController* c, QQuickItem* thumb)
    {
        QQuickItem* back = itemOf(c, "grpReadyScrollLeft");
        QQuickItem* forward = itemOf(c, "grpReadyScrollRight");
        for (int i = 0; i < 12 && wholeInSight(c, thumb).isEmpty(); ++i) {
            const QRectF t = sceneRect(thumb);
            click(t.top() < sceneRect(back).bottom() && t.left() < sceneRect(back).right() ? back : forward);
            deliver(400);
        }
        const QRectF r = wholeInSight(c, thumb);
        return r.isEmpty() ? QPoint() : r.center().toPoint();
    }
    // Opens the gear menu and taps the entry with that data.
    void choose(LessonViewController* c, const QString& data)
    {
        click(itemOf(c, "imgConfig"));
        QVERIFY(c->gearMenu());
        const QVariantList entries = c->gearMenu()->entries();
        int index = -1;
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].toMap().value("data").toString() == data)
                index = i;
        QVERIFY2(index >= 0, qPrintable(data));
        click(qobject_cast<QQuickItem*>(platform::Controls::find(c->gearMenu()->view(), "menuItem" + QString::number(index))));
        deliver();
    }
    // Other students' videos that the lecturer starts, held in the tiles.
    void holdTiles(LessonViewController* c, int count)
    {
        const QStringList ids{"s002", "s003"};
        for (int k = 0; k < count; ++k)
            lecturerSays({QStringLiteral("#command: #startstudentmovie, #data: [#url: \"rtmp://127.0.0.1:1/live\", "
                                         "#streamName: \"live01-%1\", #studentId: \"%2\", #streamType: 0]")
                              .arg(k + 2)
                              .arg(ids[k])});
        deliver(3000);
        QTRY_COMPARE(itemOf(c, "studentLive")->isVisible(), count >= 1);
        QTRY_COMPARE(itemOf(c, "studentLive2")->isVisible(), count >= 2);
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

    // Scrolled to its end with the forward button, the strip shows its last thumbnail whole:
    // inside the scroller, off both buttons and the tiles, and a press at its centre is the
    // thumbnail's own (it starts the long press on board 8), in both layout states with no,
    // one and two tiles held.
    void lastThumbnailWholeAtTheEnd_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("tiles");
        for (const char* state : {"state16_9", "state4_3"})
            for (int tiles : {0, 1, 2})
                QTest::addRow("%s, %d tiles", state, tiles) << QString(state) << tiles;
    }
    void lastThumbnailWholeAtTheEnd()
    {
        QFETCH(QString, state);
        QFETCH(int, tiles);
        LessonViewController* c = open();
        QVERIFY(c);
        if (c->currentState() != state)
            choose(c, "changeState");
        QCOMPARE(c->currentState(), state);
        holdTiles(c, tiles);
        QObject* scroller = c->control("areaReadyScroller");
        const char* pos = state == "state4_3" ? "contentX" : "contentY";
        QQuickItem* forward = itemOf(c, "grpReadyScrollRight");
        double last = -1;
        for (int i = 0; i < 12 && scroller->property(pos).toDouble() != last; ++i) {
            last = scroller->property(pos).toDouble();
            click(forward);
            deliver(400);
        }
        QVERIFY2(last > 0, qPrintable(QString::number(last)));
        QCOMPARE(scroller->property(pos).toDouble(), last);

        QQuickItem* thumb = itemOf(c, "readyGroup8");
        const QRectF seen = sceneRect(thumb);
        const QString where = QString("thumbnail (%1, %2, %3 x %4), scroller (%5, %6, %7 x %8), button at (%9, %10)")
                                  .arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())
                                  .arg(sceneRect(itemOf(c, "areaReadyScroller")).x())
                                  .arg(sceneRect(itemOf(c, "areaReadyScroller")).y())
                                  .arg(sceneRect(itemOf(c, "areaReadyScroller")).width())
                                  .arg(sceneRect(itemOf(c, "areaReadyScroller")).height())
                                  .arg(sceneRect(forward).x()).arg(sceneRect(forward).y());
        QVERIFY2(wholeInSight(c, thumb) == seen, qPrintable(where));
        QVERIFY2(QRectF(0, 0, 1280, 700).contains(seen), qPrintable(where));
        // The press at its centre reaches the thumbnail, not a button lying over it.
        const QPoint at = seen.center().toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, at);
        QCOMPARE(c->snapSubTarget(), thumb);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
        deliver(400);
        QCOMPARE(scroller->property(pos).toDouble(), last);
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
