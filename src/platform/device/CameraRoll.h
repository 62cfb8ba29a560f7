#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace platform {

// The device's camera roll: on desktop, the Pictures folder. Adding a picture writes it
// there as PNG under a name from the device time, with "_2", "_3", ... before the
// extension when that name is taken. The outcome is reported by signal, so a caller
// attaches its listeners before it adds.
class CameraRoll : public QObject
{
    Q_OBJECT
public:
    explicit CameraRoll(QObject* parent = nullptr);

    static bool supportsAddImage();
    static QString folder();
    // Tests point the camera roll at a temporary folder; an empty path restores the default.
    static void setFolder(const QString& path);

    // Returns the path written, or an empty text after emitting addFailed.
    QString addImage(const QImage& image);

signals:
    void added(const QString& path);
    void addFailed(const QString& reason);
};

} // namespace platform
