#include "platform/device/Permissions.h"

#include "platform/time/Guard.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace platform {

bool DesktopPermissions::isSupported(PermissionKind kind) const
{
    switch (kind) {
    case PermissionKind::Camera:
        return !QMediaDevices::videoInputs().isEmpty();
    case PermissionKind::Microphone:
        return !QMediaDevices::audioInputs().isEmpty();
    case PermissionKind::CameraRoll:
        return true;
    }
    return false;
}

PermissionStatus DesktopPermissions::status(PermissionKind kind) const
{
    return isSupported(kind) ? PermissionStatus::Granted : PermissionStatus::Unsupported;
}

DesktopPermissions::~DesktopPermissions() { *m_alive = false; }

bool DesktopPermissions::request(PermissionKind kind, std::function<void(PermissionStatus)> answer)
{
    m_queue.append(Request{kind, std::move(answer)});
    if (m_queue.size() == 1)
        answerNext();
    return true;
}

void DesktopPermissions::answerNext()
{
    // The desktop never asks the user; the answer still comes as its own event, as a
    // platform's would.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = m_alive] {
            if (!*alive || m_queue.isEmpty())
                return;
            const Request open = m_queue.takeFirst();
            if (!m_queue.isEmpty())
                answerNext();
            guarded([&] { open.answer(status(open.kind)); });
        },
        Qt::QueuedConnection);
}

namespace {
PermissionBackend*& installed()
{
    static PermissionBackend* backend = nullptr;
    return backend;
}
} // namespace

PermissionBackend& Permissions::backend()
{
    static DesktopPermissions desktop;
    return installed() ? *installed() : desktop;
}

void Permissions::install(PermissionBackend* backend) { installed() = backend; }

} // namespace platform
