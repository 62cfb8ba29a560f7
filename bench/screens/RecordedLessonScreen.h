#pragma once

// The two-hour recorded lesson (devserver/LongLesson.h: 5,000 strokes on eight boards, 1,000
// chat lines) on the real lesson screen: an offscreen window on the software renderer, the
// lesson's setup, lecture log and board pictures from the sample service (devserver
// --long-lesson), its video by RTMP from nginx-rtmp, made by tools/devserver/recorded-video
// at the live lesson's 640 x 360, 25 frames a second (some minutes before the first
// benchmark). The benchmark's main sets SORVANTI_SOURCE_DIR and SORVANTI_DEVSERVER.

#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "platform/ui/AppWindow.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/views/ViewHelper.h"
#include "support/RecordedVideo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace recordedscreen {

inline bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

inline void click(QQuickItem* target)
{
    const QPointF centre(target->width() / 2, target->height() / 2);
    QTest::mouseClick(target->window(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
}

struct Session {
    QTemporaryDir dir;
    RecordedVideo video;
    std::unique_ptr<platform::AppWindow> window;
    LessonViewController* lesson = nullptr;
    QString error; // the session could not start

    Session()
    {
        if (!video.startLongLesson(dir.filePath(QStringLiteral("served")), QStringLiteral("640x360"), 25)) {
            error = QStringLiteral("sample service or video: ") + video.error;
            return;
        }
        Const::loadSettings({QStringLiteral("--service-root=") + video.server->url()});
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        platform::LocalStore::setFolder(dir.filePath(QStringLiteral("stores")));
        LoginInfo session;
        session.setLoginId(QStringLiteral("student01"));
        SystemParams::setLoginInfo(session);
        // The lecturer's start marker, replayed by every seek, checks the session there.
        SystemParams::setSessionUrl(video.server->url(QStringLiteral("app/status")));
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        LessonViewController::registerView();
        window->show();
        if (!QTest::qWaitForWindowExposed(window->window()))
            error = QStringLiteral("the window was not shown");
    }
    ~Session()
    {
        ViewHelper::uninstall();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool settled() const
    {
        return waitFor([this] {
            return !lesson->playback()->seekFlg() && lesson->playback()->streamPlayFlg()
                && lesson->playback()->pair() == OnDemandPlayback::Pair::Normal;
        });
    }
    // Video frames shown after now.
    bool framesArrive(int frames) const
    {
        const quint64 from = lesson->liveVideo()->framesShown();
        return waitFor([&] { return lesson->liveVideo()->framesShown() >= from + quint64(frames); }, 20000);
    }
    // Opened from its start data as a menu pushes it, and played from the recorded start.
    bool open()
    {
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{QStringLiteral("playMode"), QStringLiteral("#od")},
                                             {QStringLiteral("classID"), QStringLiteral("od120")}},
                                 {}, platform::Transition::immediate());
        lesson = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        if (!lesson || !settled()) {
            error = QStringLiteral("the lesson did not open");
            return false;
        }
        return true;
    }

    // The seek bar, shown as a tap on the video shows it.
    QQuickItem* seekBar() const
    {
        qobject_cast<QQuickItem*>(lesson->control(QStringLiteral("videoSeek")))->setVisible(true);
        return qobject_cast<QQuickItem*>(lesson->control(QStringLiteral("slVideo")));
    }
    // Where a finger puts the seek bar's thumb for minute and a half of the video.
    QPoint barPoint(int minute) const
    {
        QQuickItem* bar = seekBar();
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double value = from + (minute * 60 + 30) * double(OnDemandPlayback::FRAME_RATE);
        const double handle = bar->property("implicitHandleWidth").toDouble();
        const double x = handle / 2 + (value - from) / (to - from) * (bar->width() - handle);
        return bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
    }
    // Seconds of video a pixel of the bar stands for.
    double barPixelSeconds() const
    {
        QQuickItem* bar = seekBar();
        const double handle = bar->property("implicitHandleWidth").toDouble();
        return (bar->property("to").toDouble() - bar->property("from").toDouble()) / (bar->width() - handle)
             / OnDemandPlayback::FRAME_RATE;
    }
};

} // namespace recordedscreen
