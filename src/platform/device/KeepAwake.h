#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <optional>

namespace platform {

// Keeps the desktop from blanking the screen or going idle while held: the session bus's
// screen saver inhibitor (org.freedesktop.ScreenSaver), else logind's idle inhibitor on the
// system bus. Held once however often it is asked for, and let go when the application
// quits. Without either service nothing is held and nothing fails.
class KeepAwake : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

    // The one instance of the application; none before the application object exists.
    static KeepAwake* instance();

    void hold();
    void release();
    bool wanted() const { return m_wanted; }

private:
    explicit KeepAwake(QObject* parent);

    void inhibitScreenSaver();
    void inhibitIdle();
    void letGo();

    bool m_wanted = false;
    bool m_pending = false;
    std::optional<uint> m_cookie;
    // logind holds its inhibitor for as long as this descriptor is open.
    QDBusUnixFileDescriptor m_idleLock;
};

} // namespace platform
