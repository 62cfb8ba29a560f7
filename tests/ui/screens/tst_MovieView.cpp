// The movie screen with a recorded lesson against the sample service and nginx-rtmp: the
// video alone plays full screen, a tap shows the seek-bar panel, letting the seek bar go
// at its end ends the lesson once, and the screen's removal closes what it started.

#include "ui/shell/ShellFixture.h"

#include "screens/BaseStreamHelper.h"
#include "screens/lesson/MovieViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/LessonViewInfo.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "support/RecordedVideo.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Takes the questionnaire page that the lesson end opens.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class tst_MovieView : public QObject
{
    Q_OBJECT

    ShellFixture m_fx;
    RecordedVideo m_video;
    QTemporaryDir m_stores;

    // Real time for the sockets and decoders, the manual clock kept in step for the timers.
    bool waitFor(const std::function<bool()>& done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
            m_fx.clock->advance(10);
        }
        return true;
    }
    platform::Navigator& nav() const { return m_fx.window->navigator(); }
    MovieViewController* open(bool fromLogin = true)
    {
        if (fromLogin)
            m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(MovieViewController::KIND, QVariantMap{{"playMode", "#od"}, {"classID", "od02"}}, {},
                                 platform::Transition::immediate());
        return qobject_cast<MovieViewController*>(ViewHelper::nowController());
    }
    bool playing(MovieViewController* c)
    {
        return waitFor([c] {
            return !c->playback()->seekFlg() && c->playback()->streamPlayFlg()
                && c->playback()->pair() == OnDemandPlayback::Pair::Normal;
        });
    }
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
    void initTestCase()
    {
        QVERIFY2(m_video.start("sample02", "od02"), qPrintable(m_video.error));
        Const::loadSettings({"--service-root=" + m_video.server->url()});
    }
    void init()
    {
        m_fx.setUp();
        MovieViewController::registerView();
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        platform::LocalStore::setFolder(m_stores.filePath("stores"));
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
    }
    void cleanup()
    {
        // The screens go while the window still draws.
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        flushDeletes();
        m_fx.window->window()->grabWindow();
        m_fx.tearDown();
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
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double value = to - 4 * 60;
        const double handle = bar->property("implicitHandleWidth").toDouble();
        const double x = bar->property("leftPadding").toDouble() + handle / 2 + (value - from) / (to - from) * (bar->property("availableWidth").toDouble() - handle);
        const QPoint at = bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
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
