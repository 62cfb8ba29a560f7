/*
 * Keeps the list of downloaded lessons in a local store and does the file work below the storage
 * folder. getDownloadList() has to run first on each object: it fills m_list, which
 * saveDownloadList() extends and writes back whole, and m_checkKeys, which checkDownload()
 * searches. Without that load, saving would replace the stored list with the new record alone.
 * Pictures pass from saveImageData() to saveData(), and getFile() checks the path before anything
 * is created on disk.
 */
#include "shell/device/DownloadLogic.h"

#include "shell/core/Const.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/net/ReadKVFFile.h"

#include "platform/device/Device.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

const QString DownloadLogic::STORE_NAME = QStringLiteral("sorvantiDownload");
const QString DownloadLogic::LIST_KEY = QStringLiteral("downLoadList");

namespace {

QString checkKey(const QVariantMap& record)
{
    // Service "s1" and lesson "77" give "s1_77". checkDownload() builds the same form by itself,
    // so the two must change together.
    return record.value(QStringLiteral("serviceID")).toString() + u'_' + record.value(QStringLiteral("sorvantiID")).toString();
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

QString DownloadLogic::storageFolder() { return platform::Device::appStorageFolder(); }

bool DownloadLogic::isSafeSegment(const QString& name)
{
    // Both separators are refused on every platform. A NUL is refused because file system calls
    // would end the name there.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

bool DownloadLogic::isSafeRelativePath(const QString& path)
{
    // split keeps empty parts, so an empty path, "/a", "a//b" and "a/" all fail, while
    // "12/img/p.png" passes.
    const QStringList parts = path.split(u'/');
    return std::all_of(parts.begin(), parts.end(), [](const QString& p) { return isSafeSegment(p); });
}

QVariantList DownloadLogic::getDownloadList()
{
    LocalSharedObjectHelper store(STORE_NAME);
    const QVariant stored = store.getData(LIST_KEY);
    // Anything other than a list under the key, such as no value at all, counts as an empty list.
    QVariantList list = stored.metaType().id() == QMetaType::QVariantList ? stored.toList() : QVariantList();
    const QDateTime now = ReadKVFFile::ServerDate();
    bool removed = false;
    // Runs backwards, so that removeAt(i) only shifts records already visited.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QVariantMap record = list.at(i).toMap();
        const QDateTime limit = record.value(QStringLiteral("limitDate")).toDateTime();
        // A record without a valid limit date is kept, and so is one whose limit is exactly now.
        if (limit.isValid() && limit < now) {
            deleteDirectory(record.value(QStringLiteral("sorvantiID")).toString());
            m_checkKeys.remove(checkKey(record));
            list.removeAt(i);
            removed = true;
        } else {
            m_checkKeys.insert(checkKey(record));
        }
    }
    if (removed)
        store.saveData(LIST_KEY, list);
    m_list = list;
    return list;
}

bool DownloadLogic::checkDownload(const QString& serviceId, const QString& lessonId) const
{
    // Answers from the keys gathered by getDownloadList() and does not look at the disk.
    return m_checkKeys.contains(serviceId + u'_' + lessonId);
}

void DownloadLogic::saveDownloadList(const QString& serviceId, const QVariantMap& item)
{
    const QDateTime now = ReadKVFFile::ServerDate();
    QVariantMap record;
    record.insert(QStringLiteral("serviceID"), serviceId);
    // The menu item's keys start with "#", the record's do not; a value missing from the item is
    // stored as an empty text.
    record.insert(QStringLiteral("sorvantiID"), item.value(QStringLiteral("#sorvantiID")).toString());
    record.insert(QStringLiteral("title"), item.value(QStringLiteral("#title")).toString());
    record.insert(QStringLiteral("comment"), item.value(QStringLiteral("#comment")).toString());
    record.insert(QStringLiteral("downloadDate"), now);
    // Thirty days are 2,592,000,000 milliseconds, more than a 32-bit int can hold, so the product
    // is computed in 64 bits.
    record.insert(QStringLiteral("limitDate"), now.addMSecs(qint64(LIMIT_DAYS) * Const::MILLISECONDS_PER_DAY));
    m_list.append(record);
    LocalSharedObjectHelper(STORE_NAME).saveData(LIST_KEY, m_list);
}

void DownloadLogic::deleteDirectory(const QString& lessonId)
{
    if (!isSafeSegment(lessonId))
        return;
    const QString path = QDir(storageFolder()).filePath(lessonId);
    const QFileInfo info(path);
    // Tested before isDir(), which follows links and would report the target as a folder.
    if (info.isSymLink()) {
        // Only the link lies inside the storage folder; what it points at is not ours.
        QFile::remove(path);
        return;
    }
    if (info.isDir())
        QDir(path).removeRecursively();
}

QString DownloadLogic::getFile(const QString& relativePath) const
{
    if (!isSafeRelativePath(relativePath))
        fail(QStringLiteral("unsafe download path: ") + relativePath);
    return QDir(storageFolder()).filePath(relativePath);
}

void DownloadLogic::saveData(const QString& relativePath, const QByteArray& bytes)
{
    const QString path = getFile(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QStringLiteral("cannot create the folder of ") + relativePath);
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write ") + relativePath + QStringLiteral(": ") + file.errorString());
}

void DownloadLogic::saveImageData(const QString& relativePath, const QImage& picture)
{
    // The test is case-sensitive and covers the whole path: "a/p.png" gives PNG, but "x.jpg/p.png"
    // and "p.PNG" give JPEG.
    const bool png = relativePath.contains(QStringLiteral(".png")) && !relativePath.contains(QStringLiteral(".jpg"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, so a picture that cannot be encoded throws before any file or
    // folder is touched. Quality -1 means the encoder's default.
    if (!picture.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 100))
        fail(QStringLiteral("cannot encode the picture for ") + relativePath);
    saveData(relativePath, bytes);
}
