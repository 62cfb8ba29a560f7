#pragma once

// The live sample lesson "live01" on the real lesson screen, against the sample service's
// HTTP side and command channel, with the manual clock: the service for the whole test
// case, a clean student01 session, stores and documents folder for each test, and the
// lecturer's texts written into the "@Koushi" slots. A test class derives from it besides
// QObject and calls the set-up and tear-down parts from its own slots.

#include "ui/shell/ShellFixture.h"

#include "screens/lesson/LessonViewController.h"

#include "engine/CommandHelper.h"
#include "engine/ICommandChannel.h"
#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "support/DevServer.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class LiveLessonFixture
{
protected:
    static inline const QString kLesson = QStringLiteral("live01");

    ShellFixture m_fx;
    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_dir;
    int m_koushiSlot = 0;

    static QString lecturer(const QString& body)
    {
        return QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", "
                              "#subject: \"Whiteboard data\", #content: [%1]]")
            .arg(body);
    }

    // From initTestCase: the sample service with its media server.
    void startService()
    {
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--rtmp-port", "0"},
                                               QStringList{"HTTP", "RTMP", "SO_CONTROL"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({"--service-root=" + m_server->url()});
    }
    // From init: the window, the lesson screen, a real channel and a fresh student01 session.
    void setUpLesson()
    {
        m_fx.setUp();
        LessonViewController::registerView();
        // The channel the app makes: a real one over the sample service's media server.
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        QDir(m_dir.filePath("stores")).removeRecursively();
        platform::LocalStore::setFolder(m_dir.filePath("stores"));
        platform::Device::setDocumentsFolder(m_dir.filePath("Documents"));
        m_server->resetSharedObjects();
        // A running lesson's shared object is never empty: the channel's first
        // synchronisation comes without the student writing first.
        m_server->writeSlots(kLesson, QJsonObject{{"lessonNote", kLesson}});
        m_server->reset();
        m_koushiSlot = 0;
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
    }
    // From cleanup.
    void tearDownLesson()
    {
        m_fx.tearDown();
        ICommandChannel::setDefaultFactory({});
    }

    // Opens the live sample lesson as student01 and waits for the lesson start.
    LessonViewController* open()
    {
        m_fx.stack({"Login", "Menu"});
        ViewHelper::gotoNextView(LessonViewController::KIND, QVariantMap{{"playMode", "#live"}, {"classID", kLesson}},
                                 {}, platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        if (!c)
            return nullptr;
        // The board pictures and the channel's first synchronisation arrive by the network:
        // the student uses the lesson's shared object and is past its first synchronisation.
        const auto started = [&] {
            return c->scHelper() && !c->initView() && !ViewHelper::waitView() && !c->initMode()
                && m_server->sharedObject(kLesson).value("users").toInt() >= 1;
        };
        for (int i = 0; i < 1000 && !started(); ++i) {
            QTest::qWait(20);
            m_fx.clock->advance(20);
        }
        // The synchronisation that follows the use.
        deliver();
        return started() ? c : nullptr;
    }
    QQuickItem* itemOf(LessonViewController* c, const QString& id) const
    {
        return qobject_cast<QQuickItem*>(c->control(id));
    }
    // The lecturer writes the next "@Koushi" slots.
    void lecturerSays(const QStringList& bodies)
    {
        QJsonObject values;
        for (const QString& b : bodies)
            values.insert(QStringLiteral("@Koushi%1").arg(++m_koushiSlot), lecturer(b));
        QVERIFY(m_server->writeSlots(kLesson, values) >= 0);
    }
    // Lets the network deliver and the writing delay of the lecturer's texts pass.
    void deliver(qint64 ms = 0)
    {
        for (int i = 0; i < 10; ++i)
            QTest::qWait(10);
        m_fx.clock->advance(ms);
        QTest::qWait(10);
    }
    // The lesson's slots on the server, by name.
    QJsonObject channelSlots() const { return m_server->sharedObject(kLesson).value("slots").toObject(); }
};
