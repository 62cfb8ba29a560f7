#include "platform/device/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace platform {

namespace {

const QString kReason = QStringLiteral("Lesson in progress");
// Letting go happens as the application ends, so it waits for its answer, but not long.
constexpr int kReleaseTimeoutMs = 2000;

QString appName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("sorvanti") : name;
}

} // namespace

KeepAwake::KeepAwake(QObject* parent)
    : QObject(parent)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KeepAwake::release);
}

KeepAwake* KeepAwake::instance()
{
    static QPointer<KeepAwake> one;
    if (!one && QCoreApplication::instance())
        one = new KeepAwake(QCoreApplication::instance());
    return one;
}

void KeepAwake::hold()
{
    if (m_wanted)
        return;
    m_wanted = true;
    if (m_pending || m_cookie || m_idleLock.isValid())
        return;
    inhibitScreenSaver();
}

void KeepAwake::release()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    // A request still under way lets go when its answer arrives.
    if (!m_pending)
        letGo();
}

void KeepAwake::inhibitScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        inhibitIdle();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Inhibit"));
    call << appName() << kReason;
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // No screen saver service on this desktop: logind's idle inhibitor instead.
            if (m_wanted)
                inhibitIdle();
            return;
        }
        m_cookie = reply.value();
        if (!m_wanted)
            letGo();
    });
}

void KeepAwake::inhibitIdle()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << appName() << kReason << QStringLiteral("block");
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError())
            return;
        m_idleLock = reply.value();
        if (!m_wanted)
            letGo();
    });
}

void KeepAwake::letGo()
{
    if (m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kService), QStringLiteral("UnInhibit"));
        call << *m_cookie;
        m_cookie.reset();
        QDBusConnection::sessionBus().call(call, QDBus::Block, kReleaseTimeoutMs);
    }
    m_idleLock = QDBusUnixFileDescriptor();
}

} // namespace platform
