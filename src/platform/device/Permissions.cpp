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

bool DesktopPermissions::request(PermissionKind kind, std::function<void(PermissionStatus)> answer)
{
    if (m_open)
        return false;
    m_open = true;
    // The desktop never asks the user; the answer still comes as its own event, as a
    // platform's would.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, kind, answer = std::move(answer)] {
            m_open = false;
            guarded([&] { answer(status(kind)); });
        },
        Qt::QueuedConnection);
    return true;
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
