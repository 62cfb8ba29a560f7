// The chapter list over the recorded sample lesson (twelve minutes of log) against the sample
// service and nginx-rtmp: opened from the lesson screen's button while the video plays, it
// shows a tile per minute, marks and scrolls to the minute playing, filters the chats, and
// leaves by play (the video seeks to the tapped minute) or cancel (the video resumes).

#include "ui/shell/ShellFixture.h"
#include "RecordedFixture.h"

#include "screens/BaseStreamHelper.h"
#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/LessonViewInfo.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

class tst_ChapterList : public QObject
{
    Q_OBJECT

    RecordedFixture m_rec;
    ShellFixture& m_fx = m_rec.fx;

    bool waitFor(const std::function<bool()>& done, int ms = 30000) { return m_rec.waitFor(done, ms); }
    bool settled(LessonViewController* c) { return m_rec.settled(c); }
    void seekTo(LessonViewController* c, double value)
    {
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(true);
        RecordedFixture::pressBar(qobject_cast<QQuickItem*>(c->control("slVideo")), value);
        QVERIFY(waitFor([c] { return c->playback()->seekFlg(); }, 10000));
        QVERIFY(settled(c));
        qobject_cast<QQuickItem*>(c->control("videoSeek"))->setVisible(false);
    }
    QQuickItem* listView(LessonViewController* c) const
    {
        auto* loader = qobject_cast<QQuickItem*>(c->control("analysisLoader"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    QQuickItem* in(QQuickItem* view, const QString& id) const
    {
        return view ? platform::Controls::item(view, id) : nullptr;
    }
    // Taps the lesson screen's button and waits out the 100 ms build.
    AnalysisLstViewController* open(LessonViewController* c)
    {
        click(item(c->view(), "btnAnalysis"));
        AnalysisLstViewController* list = c->analysisController();
        if (!list || !waitFor([list] { return list->built(); }, 5000))
            return nullptr;
        QTest::qWait(20);
        return list;
    }
    LessonViewController* openLesson()
    {
        auto* c = m_rec.push<LessonViewController>(LessonViewController::KIND, "od02");
        return c && settled(c) ? c : nullptr;
    }
    static int rows(GrpAnalysis* tile) { return tile->lstChat()->rowCount(); }
    // The colour drawn at (x, y) of control, from a grab of its window.
    static QRgb pixel(QQuickItem* control, qreal x, qreal y)
    {
        const QImage shot = control->window()->grabWindow();
        const QPoint at = control->mapToScene(QPointF(x, y)).toPoint();
        return shot.pixel(at);
    }
    static bool near(QRgb got, QRgb want)
    {
        return std::abs(qRed(got) - qRed(want)) <= 8 && std::abs(qGreen(got) - qGreen(want)) <= 8
            && std::abs(qBlue(got) - qBlue(want)) <= 8;
    }
    static QByteArray hex(QRgb c) { return QByteArray::number(c & 0xffffff, 16); }

private slots:
    void initTestCase() { QVERIFY2(m_rec.start(), qPrintable(m_rec.video.error)); }
    void init()
    {
        m_rec.setUp();
        LessonViewController::registerView();
    }
    void cleanup() { m_rec.tearDown(); }

    void tilesMarkerAndFilter()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        QVERIFY(item(c->view(), "btnAnalysis")->isVisible());
        // Five minutes and a bit into the lesson.
        seekTo(c, 120 + (5 * 60 + 20) * 60);
        QVERIFY(c->videoPosition() > 5 * 60 + 2 && c->videoPosition() < 6 * 60);
        // The elapsed-time label, which names the minute playing, follows each second.
        QVERIFY(waitFor([c] { return c->control("lblTime")->property("text").toString().startsWith("05:"); }, 5000));
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QVERIFY(!c->playback()->streamPlayFlg());
        QVERIFY(!ViewHelper::waitView());
        QQuickItem* view = listView(c);
        QVERIFY(view && view->isVisible());

        // The log's last entry lies a tick over twelve minutes after the start (2,000 ms is
        // tick 119 by the 16.6667 ms tick): the started thirteenth minute gets its tile.
        QCOMPARE(list->grpAnalysisCount(), 13);
        QCOMPARE(in(view, "grpAnalysisItems")->property("count").toInt(), 13);
        QCOMPARE(list->grpAnalysis(1)->lblTime(), QString("00:00:00"));
        QCOMPARE(list->grpAnalysis(13)->lblTime(), QString("00:12:00"));
        QVERIFY(in(view, "cap13") && in(view, "capClicker13") && !in(view, "cap14"));
        // The minute playing is 5: marker on tile 6, that tile fourth from the left.
        QQuickItem* marker = in(view, "imgNowPlaying");
        QVERIFY(marker->isVisible());
        QCOMPARE(marker->x(), 127.0 * 5 + 50);
        QCOMPARE(in(view, "analysisScroller")->property("contentX").toReal(), 127.0 * 2);

        // The sample's chats are the lecturer's and others' lines: none is the student's own.
        int before = 0;
        for (int n = 1; n <= 13; ++n)
            before += rows(list->grpAnalysis(n));
        QVERIFY(before >= 30);
        QVERIFY(rows(list->grpAnalysis(1)) >= 2);
        const QList<qreal> allGraph = list->graphAll();
        QCOMPARE(allGraph.size(), 2 * (13 + 2));
        QVERIFY(std::any_of(allGraph.begin(), allGraph.end(), [](qreal v) { return v == 0; })); // the busiest minute
        // The toggle is a switch whose track names the filter: on, its thumb at the right and
        // the track's own colour at the left end.
        QQuickItem* toggle = in(view, "tglFilter");
        const qreal mid = toggle->height() / 2;
        const QRgb onLeft = pixel(toggle, 4, mid);
        QVERIFY2(near(onLeft, 0x2f7fd0), hex(onLeft));
        QVERIFY2(near(pixel(toggle, toggle->width() - 4, mid), 0xffffff), hex(pixel(toggle, toggle->width() - 4, mid)));
        QCOMPARE(toggle->property("text").toString(), QString("全体"));
        click(toggle);
        QCOMPARE(list->selectedChatFilter(), QString("personal"));
        QCOMPARE(toggle->property("text").toString(), QString("個人"));
        // Off: the thumb at the left, the grey track at the right end.
        QVERIFY2(near(pixel(toggle, 4, mid), 0xffffff), hex(pixel(toggle, 4, mid)));
        QVERIFY2(near(pixel(toggle, toggle->width() - 4, mid), 0xb9b9b9), hex(pixel(toggle, toggle->width() - 4, mid)));
        for (int n = 1; n <= 13; ++n)
            QCOMPARE(rows(list->grpAnalysis(n)), 0);
        // Nothing own: every graph point lies on the base line.
        for (int i = 1; i < list->graphAll().size(); i += 2)
            QCOMPARE(list->graphAll()[i], AnalysisLstViewController::GraphHeight);
        click(in(view, "tglFilter"));
        QCOMPARE(list->selectedChatFilter(), QString("all"));
        int after = 0;
        for (int n = 1; n <= 13; ++n)
            after += rows(list->grpAnalysis(n));
        QCOMPARE(after, before);
        QCOMPARE(list->graphAll(), allGraph);

        // A tapped tile shows large and moves the selection frame.
        click(in(view, "capClicker4"));
        QCOMPARE(list->SelectTime(), 3);
        QVERIFY(in(view, "cap4")->findChild<QQuickItem*>("activeMarker")->isVisible());
        click(in(view, "capClicker5"));
        QCOMPARE(list->SelectTime(), 4);
        QVERIFY(!in(view, "cap4")->findChild<QQuickItem*>("activeMarker")->isVisible());
        QVERIFY(in(view, "cap5")->findChild<QQuickItem*>("activeMarker")->isVisible());
        QVERIFY(!list->activePicture().isNull());
        // Zoom in and back.
        QQuickItem* zoom = in(view, "grpZoom");
        click(in(view, "activeClick"));
        QVERIFY(waitFor([&] { return ViewHelper::scaleOf(zoom).x() == 1.5; }, 2000));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(460, 195));
        click(in(view, "activeClick"));
        QVERIFY(waitFor([&] { return ViewHelper::scaleOf(zoom).x() == 1.0; }, 2000));
        QCOMPARE(QPointF(zoom->x(), zoom->y()), QPointF(600, 300));

        // The buttons' skin: the own gradient up, the pressed greys from top to bottom while
        // held, the whole button at half opacity when disabled; never below 20 x 10.
        QQuickItem* cancel = in(view, "cancel");
        QQuickItem* play = in(view, "play");
        const qreal bottom = cancel->height() - 4;
        QVERIFY2(near(pixel(cancel, 20, 3), 0xf3f3f3), hex(pixel(cancel, 20, 3)));
        play->setEnabled(false);
        QCOMPARE(play->property("state").toString(), QString("disabled"));
        QCOMPARE(play->opacity(), 0.5);
        play->setEnabled(true);
        QCOMPARE(play->opacity(), 1.0);
        QVERIFY(QStringList({"up", "over"}).contains(play->property("state").toString()));
        QQmlComponent bare(qmlEngine(view));
        bare.setData("import Sorvanti.Screens\nAnalsysButtonSkin {}", QUrl());
        std::unique_ptr<QObject> smallest(bare.create());
        QVERIFY2(smallest, qPrintable(bare.errorString()));
        QVERIFY(smallest->property("implicitWidth").toReal() >= 20 && smallest->property("implicitHeight").toReal() >= 10);

        // Cancel: the pop-up goes, the video resumes where it was.
        const double paused = c->videoPosition();
        const QPoint centre = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint();
        QTest::mousePress(cancel->window(), Qt::LeftButton, {}, centre);
        QCOMPARE(cancel->property("state").toString(), QString("down"));
        QVERIFY2(near(pixel(cancel, 20, 3), 0xd9d9d9), hex(pixel(cancel, 20, 3)));
        QVERIFY2(near(pixel(cancel, 20, bottom), 0xb6b6b6), hex(pixel(cancel, 20, bottom)));
        QTest::mouseRelease(cancel->window(), Qt::LeftButton, {}, centre);
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->streamPlayFlg(); }, 10000));
        QVERIFY(waitFor([&] { return !listView(c); }, 2000));
        QVERIFY(c->videoPosition() >= paused - 1 && c->videoPosition() < paused + 30);
    }

    void playSeeksToTheTappedMinute()
    {
        LessonViewController* c = openLesson();
        QVERIFY(c);
        AnalysisLstViewController* list = open(c);
        QVERIFY(list);
        QQuickItem* view = listView(c);
        // At the start: the marker on the first tile, the strip unscrolled.
        QCOMPARE(in(view, "imgNowPlaying")->x(), 50.0);
        QCOMPARE(in(view, "analysisScroller")->property("contentX").toReal(), 0.0);
        click(in(view, "capClicker3"));
        QCOMPARE(list->SelectTime(), 2);
        click(in(view, "play"));
        // The lesson's start (2 s) plus two minutes.
        QVERIFY(waitFor([c] { return c->analysisController() == nullptr && c->playback()->seekFlg(); }, 10000));
        QVERIFY(settled(c));
        QVERIFY2(c->videoPosition() > 115 && c->videoPosition() < 135, qPrintable(QString::number(c->videoPosition())));
        QVERIFY(waitFor([&] { return !listView(c); }, 2000));

        // Play without a tapped tile resumes, as cancel does.
        list = open(c);
        QVERIFY(list);
        const double paused = c->videoPosition();
        click(in(listView(c), "play"));
        QVERIFY(waitFor([c] { return c->playback()->streamPlayFlg(); }, 10000));
        QVERIFY(c->videoPosition() >= paused - 1 && c->videoPosition() < paused + 30);
    }
};

QTEST_MAIN(tst_ChapterList)
#include "tst_ChapterList.moc"
