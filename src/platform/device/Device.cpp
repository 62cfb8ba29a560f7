#include "platform/device/Device.h"

#include "platform/device/KeepAwake.h"

#include <QDesktopServices>
#include <QDir>
#include <QCameraDevice>
#include <QFile>
#include <QMediaDevices>
#include <QStandardPaths>

#include <limits>

namespace platform {

namespace {

struct Folders {
    QString documents;
    QString appStorage;
};

Folders& state()
{
    static Folders f;
    return f;
}

QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// The value in kB of one "Name:   123 kB" line, or -1.
qint64 meminfoValue(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(name + ':'))
            continue;
        QByteArray rest = line.mid(name.size() + 1).trimmed();
        qint64 factor = 1;
        if (rest.endsWith(" kB")) {
            rest.chop(3);
            factor = 1024;
        }
        bool ok = false;
        const qint64 value = rest.trimmed().toLongLong(&ok);
        if (!ok || value < 0 || value > std::numeric_limits<qint64>::max() / factor)
            return -1;
        return value * factor;
    }
    return -1;
}

} // namespace

QString Device::documentsFolder()
{
    const QString& o = state().documents;
    return ensured(o.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : o);
}

QString Device::appStorageFolder()
{
    const QString& o = state().appStorage;
    // A folder of its own: the app's data folder also holds the local stores, and a served
    // lesson id must never name one of them.
    return ensured(o.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                     + QStringLiteral("/lessons")
                               : o);
}

void Device::setDocumentsFolder(const QString& path) { state().documents = path; }
void Device::setAppStorageFolder(const QString& path) { state().appStorage = path; }

bool Device::isBrowsable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool Device::openInBrowser(const QUrl& url)
{
    if (!isBrowsable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool Device::setKeepAwake(bool on)
{
    KeepAwake* keeper = KeepAwake::instance();
    if (!keeper)
        return false;
    if (on)
        keeper->hold();
    else
        keeper->release();
    return true;
}

bool Device::keepAwake()
{
    const KeepAwake* keeper = KeepAwake::instance();
    return keeper && keeper->wanted();
}

QStringList Device::cameraNames()
{
    QStringList names;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        names << camera.description();
    return names;
}

QList<bool> Device::camerasFacingUser()
{
    QList<bool> facing;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        facing << (camera.position() == QCameraDevice::FrontFace);
    return facing;
}

qint64 Device::parseMeminfo(const QByteArray& text)
{
    const qint64 available = meminfoValue(text, "MemAvailable");
    return available >= 0 ? available : meminfoValue(text, "MemFree");
}

qint64 Device::freeMemoryBytes()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return parseMeminfo(file.read(64 * 1024));
}

} // namespace platform
