#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {
class HttpRequest;
}

// One ZIP archive file: written whole and synchronously by writeZip, posted by upload.
// Entries record the host system UNIX, the file mode 0644 (a directory 0755), the file's
// modification time, its CRC-32 and its name in UTF-8; files are deflated, an empty file is
// stored; nothing is encrypted.
class ZipHelper : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString file; // path of the file whose bytes the entry holds
        QString name; // the entry's name in the archive
    };

    explicit ZipHelper(const QString& archiveFile, QObject* parent = nullptr);
    ~ZipHelper() override;

    QString archiveFile() const { return m_file; }

    // Creates the archive anew: one directory entry first when directory is given (a "/" is
    // added when it lacks one), then one entry per file in the list's order. Throws
    // SystemError when a file cannot be read or the archive cannot be written; a failed
    // write leaves no archive behind.
    void writeZip(const QList<Entry>& entries, const QString& directory = {});

    // Multipart POST of the archive, under its file name, in the field fileField, after the
    // form fields. onDone runs for a 2xx reply (its content is not examined); onFailed for
    // any other status, a transport failure or an archive that cannot be read. Exactly one
    // of them runs, and none after the helper is gone.
    void upload(const QString& url, const QString& fileField, const QVariantMap& fields = {},
                std::function<void()> onDone = {}, std::function<void()> onFailed = {});
    bool uploading() const;

private:
    QString m_file;
    std::unique_ptr<platform::HttpRequest> m_request;
};
