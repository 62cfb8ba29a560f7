#include "platform/device/CameraRoll.h"

#include "platform/time/Scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {
QString& folderOverride()
{
    static QString path;
    return path;
}
} // namespace

CameraRoll::CameraRoll(QObject* parent) : QObject(parent) {}

bool CameraRoll::supportsAddImage() { return true; }

QString CameraRoll::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void CameraRoll::setFolder(const QString& path) { folderOverride() = path; }

QString CameraRoll::addImage(const QImage& image)
{
    if (image.isNull()) {
        emit addFailed(QStringLiteral("no picture"));
        return {};
    }
    const QDir dir(folder());
    if (!QDir().mkpath(dir.absolutePath())) {
        emit addFailed(QStringLiteral("cannot create ") + dir.absolutePath());
        return {};
    }
    const QString stem = QStringLiteral("sorvanti_")
                         + QDateTime::fromMSecsSinceEpoch(Time::nowMs()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = dir.filePath(stem + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stem + QStringLiteral("_") + QString::number(n) + QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        emit addFailed(QStringLiteral("cannot write ") + path);
        return {};
    }
    emit added(path);
    return path;
}

} // namespace platform
