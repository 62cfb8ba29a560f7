#pragma once

#include "shell/core/ILogic.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The downloaded lessons: their list with its 30-day limit, the purge of expired ones,
// and the file operations below the app's private storage folder. Paths built from served
// values are checked: a lesson id is one safe folder name, and a relative path is made of
// safe names only, so nothing outside the storage folder is ever written or deleted.
class DownloadLogic : public ILogic
{
public:
    static const QString STORE_NAME;     // "sorvantiDownload"
    static const QString LIST_KEY;       // "downLoadList"
    static constexpr int LIMIT_DAYS = 30;

    // Loads the list, removes expired records with their folders, stores the list again
    // when it changed; returns it and keeps it.
    QVariantList getDownloadList();
    bool checkDownload(const QString& serviceId, const QString& lessonId) const;
    // Appends a record for the menu item ("#sorvantiID", "#title", "#comment") to the
    // list last loaded and stores the whole list.
    void saveDownloadList(const QString& serviceId, const QVariantMap& item);
    // Deletes the lesson's folder with its contents; nothing when it does not exist or
    // the id is not one safe folder name.
    void deleteDirectory(const QString& lessonId);
    // Write below the storage folder, replacing the file and creating missing folders.
    // A failure or an unsafe path throws.
    void saveData(const QString& relativePath, const QByteArray& bytes);
    // JPEG of quality 100 unless the path holds ".png" and not ".jpg".
    void saveImageData(const QString& relativePath, const QImage& picture);
    // The absolute path of the file at that path below the storage folder; throws for an
    // unsafe path.
    QString getFile(const QString& relativePath) const;

    static QString storageFolder();
    // One folder or file name: not empty, not "." or "..", no "/" or "\".
    static bool isSafeSegment(const QString& name);
    static bool isSafeRelativePath(const QString& path);

private:
    QVariantList m_list;
    QSet<QString> m_checkKeys;
};
