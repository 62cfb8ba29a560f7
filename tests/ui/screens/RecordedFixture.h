#pragma once

// The recorded sample lesson (contents/sample02, twelve minutes) against the sample service and
// nginx-rtmp, shared by the tests of the recorded lesson screen, the movie screen and the
// chapter list: the video made once per test program, a signed-in student per test, real
// time for the sockets and decoders with the manual clock kept in step for the timers.

#include "ui/shell/ShellFixture.h"
#include "BrowserRecord.h"

#include "screens/lesson/OnDemandPlayback.h"

#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/ServiceListLogic.h"
#include "support/RecordedVideo.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

#include <functional>

struct RecordedFixture {
    ShellFixture fx;
    RecordedVideo video;
    QTemporaryDir stores;

    // Once per test program: the video and the service; the app then points at the service.
    bool start()
    {
        if (!video.start(QStringLiteral("sample02"), QStringLiteral("od02")))
            return false;
        Const::loadSettings({"--service-root=" + video.server->url()});
        return true;
    }
    // Per test: the shell with the student of loginId signed in as the app signs in (the
    // service list read for the web application's endpoints, a session of the student; the
    // roster knows "student01"); the test registers the screen kind it opens. An error no
    // screen handled fails the test at tearDown.
    void setUp(const QString& loginId = QStringLiteral("student01"))
    {
        fx.setUp();
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        platform::LocalStore::setFolder(stores.filePath(QStringLiteral("stores")));
        uncaught.clear();
        platform::setUncaughtHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                uncaught << QString::fromUtf8(error.what());
            } catch (...) {
                uncaught << QStringLiteral("an error of unknown type");
            }
        });
        ServiceListLogic serviceList;
        bool listRead = false;
        serviceList.readServiceList(QStringLiteral("webAppURL"), [&listRead] { listRead = true; });
        QVERIFY2(waitFor([&listRead] { return listRead; }, 10000), "the service list was not read");
        QVERIFY(!SystemParams::SessionUrl().isEmpty());
        signIn(loginId);
    }
    void tearDown()
    {
        fx.tearDown();
        platform::setUncaughtHandler({});
        QVERIFY2(uncaught.isEmpty(), qPrintable(uncaught.join(QStringLiteral(" / "))));
    }
    // Signs in another student than setUp's.
    static void signIn(const QString& loginId)
    {
        LoginInfo session;
        session.setLoginId(loginId);
        session.setSessionId(QStringLiteral("session-") + loginId);
        SystemParams::setLoginInfo(session);
    }
    QStringList uncaught;

    bool waitFor(const std::function<bool()>& done, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(10);
            fx.clock->advance(10);
        }
        return true;
    }
    // Lets time pass, real and manual alike.
    void pass(int ms)
    {
        waitFor([] { return false; }, ms);
    }

    // Waits until an alert is the only pop-up (the wait pop-up gone) and gives it; null when
    // none came.
    QQuickItem* soleAlert(int ms = 10000)
    {
        const bool shown = waitFor([this] {
            const auto popUps = fx.window->popUps();
            return popUps.size() == 1 && ctl(popUps.first(), "lblMsg");
        }, ms);
        return shown ? fx.window->popUps().first() : nullptr;
    }

    // The screen of kind over the login and menu screens (only pushed when fromLogin is
    // false), for the recorded lesson classId.
    template <class Controller>
    Controller* push(const QString& kind, const QString& classId, bool fromLogin = true)
    {
        if (fromLogin)
            fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(kind, QVariantMap{{"playMode", "#od"}, {"classID", classId}}, {},
                                 platform::Transition::immediate());
        return qobject_cast<Controller*>(ViewHelper::nowController());
    }
    // Waits until the start seek or the last seek has run and the video plays on.
    template <class Controller>
    bool settled(Controller* c)
    {
        return waitFor([c] {
            return !c->playback()->seekFlg() && c->playback()->streamPlayFlg()
                && c->playback()->pair() == OnDemandPlayback::Pair::Normal;
        });
    }

    // Presses and releases the seek bar where it stands for value, as a finger would.
    static void pressBar(QQuickItem* bar, double value)
    {
        QVERIFY(bar && bar->isVisible());
        const double from = bar->property("from").toDouble();
        const double to = bar->property("to").toDouble();
        const double handle = bar->property("implicitHandleWidth").toDouble();
        const double left = bar->property("leftPadding").toDouble();
        const double width = bar->property("availableWidth").toDouble();
        const double x = left + handle / 2 + (value - from) / (to - from) * (width - handle);
        const QPoint at = bar->mapToScene(QPointF(x, bar->height() / 2)).toPoint();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
    }
};
