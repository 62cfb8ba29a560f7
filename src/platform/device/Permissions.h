#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace platform {

enum class PermissionKind { Camera, Microphone, CameraRoll };

// Unsupported is a decided status: the device has no such thing to give, so asking again
// can never change the answer.
enum class PermissionStatus { Undecided, Granted, Denied, Unsupported };

// The platform's permission service. One request may be open at a time; the platform
// refuses a second one while the first waits for its answer.
class PermissionBackend
{
public:
    virtual ~PermissionBackend() = default;
    virtual bool isSupported(PermissionKind kind) const = 0;
    virtual PermissionStatus status(PermissionKind kind) const = 0;
    // Starts a request. Returns false when refused because another request is open; else
    // the answer comes later, on the UI thread, through answer.
    virtual bool request(PermissionKind kind, std::function<void(PermissionStatus)> answer) = 0;
};

// Desktop: a camera or microphone is granted when present (Qt Multimedia lists it) and
// unsupported when absent; the camera roll (the Pictures folder) is always granted.
// Requests are never refused: one made while another is open is answered after it.
class DesktopPermissions : public PermissionBackend
{
public:
    ~DesktopPermissions() override;
    bool isSupported(PermissionKind kind) const override;
    PermissionStatus status(PermissionKind kind) const override;
    bool request(PermissionKind kind, std::function<void(PermissionStatus)> answer) override;

private:
    struct Request {
        PermissionKind kind;
        std::function<void(PermissionStatus)> answer;
    };
    void answerNext();

    QList<Request> m_queue; // the first one is open
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The process-wide backend: the desktop one unless a test installs its own.
class Permissions
{
public:
    static PermissionBackend& backend();
    static void install(PermissionBackend* backend); // nullptr restores the desktop one
};

} // namespace platform
