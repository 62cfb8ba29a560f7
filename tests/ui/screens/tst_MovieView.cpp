// The movie screen with a recorded lesson against the sample service and nginx-rtmp: the
// video alone plays full screen, a tap shows the seek-bar panel, letting the seek bar go
// at its end ends the lesson once, and the screen's removal closes what it started.

#include "ui/shell/ShellFixture.h"
#include "RecordedFixture.h"

#include "screens/BaseStreamHelper.h"
#include "screens/StreamHelper.h"
#include "screens/lesson/MovieViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/LessonViewInfo.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "shell/text/MessageResource.h"

#include <QDesktopServices>
#include <QtTest>

#include <cmath>
#include <functional>

class tst_MovieView : public QObject
{
    Q_OBJECT

    RecordedFixture m_rec;
    ShellFixture& m_fx = m_rec.fx;

    bool waitFor(const std::function<bool()>& done, int ms = 30000) { return m_rec.waitFor(done, ms); }
    platform::Navigator& nav() const { return m_fx.window->navigator(); }
    MovieViewController* open(bool fromLogin = true, const QString& classId = "od02")
    {
        return m_rec.push<MovieViewController>(MovieViewController::KIND, classId, fromLogin);
    }
    bool playing(MovieViewController* c) { return m_rec.settled(c); }
    // The picture's box of the grabbed window.
    QImage picture(MovieViewController* c) const
    {
        const QImage shot = m_fx.window->window()->grabWindow();
        return shot.copy(c->rectFull.toRect()).convertToFormat(QImage::Format_RGB32);
    }
    static int litPixels(const QImage& image)
    {
        int lit = 0;
        for (int y = 0; y < image.height(); y += 8) {
            for (int x = 0; x < image.width(); x += 8) {
                const QRgb p = image.pixel(x, y);
                lit += qRed(p) + qGreen(p) + qBlue(p) > 96;
            }
        }
        return lit;
    }
    // Presses and releases the seek bar at its right end, as a finger would.
    void releaseAtEnd(MovieViewController* c)
    {
        auto* bar = qobject_cast<QQuickItem*>(c->control("slVideo"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY(!ViewHelper::waitView());
        const QPoint at = bar->mapToScene(QPointF(bar->width() - 1, bar->height() / 2)).toPoint();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase() { QVERIFY2(m_rec.start(), qPrintable(m_rec.video.error)); }
    void init()
    {
        m_rec.setUp();
        MovieViewController::registerView();
    }
    void cleanup()
    {
        // The screens go while the window still draws.
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        flushDeletes();
        m_fx.window->window()->grabWindow();
        m_rec.tearDown();
    }

    void playsTheVideoAloneFullScreen()
    {
        MovieViewController* c = open();
        QVERIFY(c);
        QVERIFY(playing(c));
        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(c->view()->opacity(), 1.0);
        QCOMPARE(c->lessonInfo()->StartTime(), qint64(120));
        auto* bar = c->control("slVideo");
        QCOMPARE(bar->property("from").toDouble(), 120.0);
        QVERIFY(bar->property("to").toDouble() > 12 * 60 * 60);
        // The full-height 4:3 box in the middle of the stage.
        QCOMPARE(c->rectFull, QRectF(173, 0, 933, 700));
        platform::VideoSurface* video = c->liveVideo();
        QVERIFY(video);
        QCOMPARE(video->size(), c->rectFull.size());
        QVERIFY(waitFor([video] { return video->framesShown() > 5; }));
        // The picture is drawn and moves.
        const QImage first = picture(c);
        QVERIFY2(litPixels(first) > 100, qPrintable(QString::number(litPixels(first))));
        QVERIFY(waitFor([&] { return picture(c) != first; }, 10000));
        // The lesson timer moves the seek bar and the elapsed time with the video.
        QVERIFY(waitFor([&] { return bar->property("value").toDouble() > 120 + 60; }, 10000));
        QVERIFY(!c->control("lblTime")->property("text").toString().isEmpty());

        // A tap on the video shows the panel at the bottom, a second one hides it.
        auto* panel = qobject_cast<QQuickItem*>(c->control("videoSeek"));
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->y() + panel->height(), 700.0);
        QCOMPARE(panel->width(), 1280.0);
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        QVERIFY(!panel->isVisible());

        // The pause button pauses and resumes the video; its picture follows the player.
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        QVERIFY(panel->isVisible());
        click(qobject_cast<QQuickItem*>(c->control("grpMoviePlay")));
        QVERIFY(waitFor([c] { return !c->playback()->streamPlayFlg(); }, 10000));
        QCOMPARE(c->pauseImage(), u"assets/play.png"_qs);
        click(qobject_cast<QQuickItem*>(c->control("grpMoviePlay")));
        QVERIFY(waitFor([c] { return c->playback()->streamPlayFlg(); }, 10000));
        QCOMPARE(c->pauseImage(), u"assets/pause.png"_qs);
    }

    // Over HLS the picture is the stage's video plane, in the full-height box; a seek parks
    // the plane behind its wait pop-up and puts it back when the buffer is full.
    void playsOverHls()
    {
        MovieViewController* c = open(true, "od03");
        QVERIFY(c);
        QVERIFY(playing(c));
        QCOMPARE(c->lessonInfo()->StreamingType(), Const::STREAMING_TYPE_HLS);
        QCOMPARE(c->lessonInfo()->StartTime(), qint64(120));
        auto* hls = qobject_cast<StreamHelper*>(c->stHelper());
        QVERIFY(hls);
        QCOMPARE(hls->viewPort(), QRectF(173, 0, 933, 700));
        auto* plane = m_fx.window->window()->contentItem()->findChild<platform::VideoPlane*>();
        QVERIFY(plane);
        QCOMPARE(plane->viewPort(), c->rectFull);
        const quint64 shown = plane->framesShown();
        QVERIFY(waitFor([&] { return plane->framesShown() > shown + 5; }));
        const QImage first = picture(c);
        QVERIFY2(litPixels(first) > 100, qPrintable(QString::number(litPixels(first))));
        QVERIFY(waitFor([&] { return picture(c) != first; }, 10000));

        auto* bar = qobject_cast<QQuickItem*>(c->control("slVideo"));
        // The bar spans the video from the lesson's start on as soon as it plays.
        QCOMPARE(bar->property("from").toDouble(), 120.0);
        QVERIFY2(bar->property("to").toDouble() > 6 * 60 * 60, qPrintable(bar->property("to").toString()));
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        // A local seek can start and end between two looks of a polling wait: the plane is
        // looked at when the seek's wait pop-up opens.
        int waits = 0;
        bool parked = false;
        const auto opened = connect(m_fx.window.get(), &platform::AppWindow::popUpOpened, this, [&](QQuickItem*) {
            if (c->playback()->seekFlg()) {
                ++waits;
                parked = !plane->viewPort().intersects(c->rectFull);
            }
        });
        const auto disconnectOpened = qScopeGuard([opened] { disconnect(opened); });
        RecordedFixture::pressBar(bar, 120 + 6 * 60 * 60);
        QVERIFY(waitFor([&] { return waits > 0; }, 10000));
        QVERIFY(parked);
        QVERIFY(playing(c));
        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(plane->viewPort(), c->rectFull);
        QVERIFY2(std::abs(c->videoPosition() - 6 * 60) < 15, qPrintable(QString::number(c->videoPosition())));
        QVERIFY(!c->exitPending());
        // The end of the bar ends the lesson, as over RTMP.
        releaseAtEnd(c);
        QVERIFY(c->exitPending());
    }

    // A signed-in student whom the lesson's roster does not name: the alert, no video, and
    // its OK goes back to the menu.
    void noStudentRecordAlertsAndGoesBack()
    {
        RecordedFixture::signIn("student09");
        MovieViewController* c = open();
        QVERIFY(c);
        // The wait veil goes before the alert shows: the alert is the only pop-up.
        QQuickItem* alert = m_rec.soleAlert();
        QVERIFY(alert);
        QCOMPARE(ctl(alert, "lblMsg")->property("text").toString(), MessageResource::ERROR_NO_STUDENT());
        QVERIFY(c->isRefused());
        QVERIFY(!SystemParams::UserInfo());
        QCOMPARE(ctl(alert, "lblTitle")->property("text").toString(), MessageResource::ERROR());
        QVERIFY(!item(alert, "btnCancel")->isVisible());
        // The screen shows, without a video.
        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(c->view()->opacity(), 1.0);
        m_rec.pass(1000);
        QVERIFY(!c->stHelper());
        QVERIFY(!c->allTimerRunning());
        QCOMPARE(nav().topKind(), MovieViewController::KIND);
        click(item(alert, "btnOK"));
        flushDeletes();
        QVERIFY(waitFor([this] { return nav().topKind() == u"Menu"_qs; }, 5000));
        QCOMPARE(nav().depth(), 2);
        QVERIFY(m_fx.window->popUps().isEmpty());
    }

    void releaseAtTheEndEndsTheLessonOnce()
    {
        Browser browser;
        QDesktopServices::setUrlHandler("http", &browser, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("http"); });
        MovieViewController* c = open();
        QVERIFY(c);
        QVERIFY(playing(c));
        QVERIFY(!c->lessonInfo()->AnHTML().isEmpty());
        QPointer<BaseStreamHelper> player = c->stHelper();
        QVERIFY(player && player->Stream());
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        releaseAtEnd(c);
        QVERIFY(c->exitPending());
        // The seek went to the video's last second, where it runs out and asks again.
        const double duration = c->playback()->duration();
        QVERIFY(duration > 12 * 60);
        QVERIFY(waitFor([&] { return player && player->time() > duration - 5; }, 20000));
        QCOMPARE(nav().topKind(), MovieViewController::KIND);
        m_fx.clock->advance(Const::SHOW_ANCURL_DELAY);
        flushDeletes();
        QCOMPARE(nav().topKind(), u"Menu"_qs);
        QCOMPARE(nav().depth(), 2);
        m_fx.clock->advance(Const::SHOW_ANCURL_DELAY * 2);
        flushDeletes();
        QCOMPARE(nav().topKind(), u"Menu"_qs);
        QCOMPARE(nav().depth(), 2);
        QCOMPARE(browser.opened.size(), 1);
        // The screen's video went with it.
        QVERIFY(!player || !player->Stream());
        QVERIFY(!ViewHelper::waitView());
    }

    // Played on to its end the video runs out: the lesson ends, though no one let the bar go.
    void runningOutAtTheEndEndsTheLesson()
    {
        MovieViewController* c = open();
        QVERIFY(c);
        QVERIFY(playing(c));
        auto* bar = qobject_cast<QQuickItem*>(c->control("slVideo"));
        click(qobject_cast<QQuickItem*>(c->control("videoClickCtrl")));
        RecordedFixture::pressBar(bar, bar->property("to").toDouble() - 4 * 60);
        QVERIFY(!c->exitPending());
        QVERIFY(waitFor([c] { return c->exitPending(); }, 20000));
    }

    // Removed while it starts and while it plays: its veil, video and timer go with it.
    void removalEndsWhatItStarted()
    {
        MovieViewController* c = open();
        QVERIFY(c);
        QVERIFY(ViewHelper::waitView());
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        waitFor([] { return false; }, 1500);
        QCOMPARE(nav().topKind(), u"Menu"_qs);
        QVERIFY(!ViewHelper::waitView());

        c = open(false);
        QVERIFY(c);
        QVERIFY(playing(c));
        QVERIFY(c->allTimerRunning());
        QPointer<BaseStreamHelper> player = c->stHelper();
        QPointer<MovieViewController> gone = c;
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        flushDeletes();
        QVERIFY(!player || !player->Stream());
        QVERIFY(!gone || !gone->allTimerRunning());
        waitFor([] { return false; }, 1500);
        QCOMPARE(nav().topKind(), u"Menu"_qs);
        QCOMPARE(nav().depth(), 2);
    }
};

QTEST_MAIN(tst_MovieView)
#include "tst_MovieView.moc"
