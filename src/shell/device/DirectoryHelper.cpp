/*
 * Finds the app folder from the os type and the product name, and creates it where it is separate
 * from the documents folder.
 */
#include "shell/device/DirectoryHelper.h"

#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"

#include "platform/device/Device.h"

#include <QDir>
#include <QSysInfo>

QString DirectoryHelper::documentsDirectory()
{
    return documentsDirectory(CommonHelper::osType(), QSysInfo::prettyProductName());
}

QString DirectoryHelper::documentsDirectory(const QString& osType, const QString& osDescription)
{
    const QString documents = platform::Device::documentsFolder();
    // Both tests must hold: an iOS device whose description lacks "iPhone" gets the subfolder like
    // other systems.
    if (osType == Const::OS_TYPE_IOS && osDescription.contains(QStringLiteral("iPhone")))
        return documents;
    const QString folder = QDir(documents).filePath(Const::PATH_DOCUMENT_DIRECTORY);
    // mkpath also creates missing parents and succeeds when the folder is already there, so it can
    // run on every call.
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}
