/*
 * Packs files into one ZIP on disk with libzip and posts it as a multipart form. Writing is
 * synchronous and reports failure by throwing SystemError, while uploading reports through
 * callbacks. The two steps share only the archive path, so writeZip must have finished before
 * upload, which reads the file back whole into memory.
 */
#include "engine/ZipHelper.h"

#include "platform/net/HttpClient.h"
#include "shell/core/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <list>

namespace {

constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kDirMode = 0040755;

[[noreturn]] void fail(const QString& what, const QString& detail)
{
    throw SystemError(QStringLiteral("%1: %2").arg(what, detail));
}

QString zipError(zip_t* archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4, stored as
// 0x81A40000. The path serves only to name the file in the error.
void setUnixAttributes(zip_t* archive, zip_uint64_t index, zip_uint32_t mode, const QString& path)
{
    if (zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode << 16) != 0)
        fail(path, zipError(archive));
}

} // namespace

ZipHelper::ZipHelper(const QString& archiveFile, QObject* parent)
    : QObject(parent)
    , m_file(archiveFile)
{
}

ZipHelper::~ZipHelper() = default;

void ZipHelper::writeZip(const QList<Entry>& entries, const QString& directory)
{
    // Read every file first, so that a missing one leaves no half-made archive.
    std::list<QByteArray> contents; // stable addresses until zip_close has read them
    // Runs parallel to entries and contents: position i is the same file in all three.
    QList<qint64> mtimes;
    for (const Entry& entry : entries) {
        QFile f(entry.file);
        if (!f.open(QIODevice::ReadOnly))
            fail(entry.file, f.errorString());
        contents.push_back(f.readAll());
        mtimes.append(QFileInfo(f).lastModified().toSecsSinceEpoch());
    }

    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(m_file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        // No handle exists after a failed open, so the text comes from the error code; it is
        // copied before zip_error_fini releases it.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString message = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail(m_file, message);
    }
    try {
        if (!directory.isEmpty()) {
            const QString dirName = directory.endsWith(u'/') ? directory : directory + u'/';
            const zip_int64_t index = zip_dir_add(archive, dirName.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            if (index < 0)
                fail(m_file, zipError(archive));
            setUnixAttributes(archive, zip_uint64_t(index), kDirMode, m_file);
        }
        auto content = contents.begin();
        for (qsizetype i = 0; i < entries.size(); ++i, ++content) {
            // The final 0 keeps ownership here: libzip neither copies nor frees the buffer.
            zip_source_t* source = zip_source_buffer(archive, content->constData(), zip_uint64_t(content->size()), 0);
            if (!source)
                fail(m_file, zipError(archive));
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
            const zip_int64_t index = zip_file_add(archive, entries[i].name.toUtf8().constData(), source,
                                                   ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // A successful add takes the source over, so it is freed here only on failure.
            if (index < 0) {
                zip_source_free(source);
                fail(m_file, zipError(archive));
            }
            const auto idx = zip_uint64_t(index);
            const zip_int32_t method = content->isEmpty() ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (zip_set_file_compression(archive, idx, method, 0) != 0
                || zip_file_set_mtime(archive, idx, time_t(mtimes[i]), 0) != 0)
                fail(m_file, zipError(archive));
            setUnixAttributes(archive, idx, kFileMode, m_file);
        }
        // The entries are compressed and written to disk here; on failure the handle stays open,
        // which lets the catch block discard it.
        if (zip_close(archive) != 0)
            fail(m_file, zipError(archive));
    } catch (...) {
        zip_discard(archive);
        QFile::remove(m_file);
        throw;
    }
}

void ZipHelper::upload(const QString& url, const QString& fileField, const QVariantMap& fields,
                       std::function<void()> onDone, std::function<void()> onFailed)
{
    // Drops the previous request before anything can fail, so uploading() is false when the
    // archive cannot be opened.
    m_request.reset();
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (onFailed)
            onFailed();
        return;
    }
    platform::HttpFilePart part;
    part.fieldName = fileField;
    part.fileName = QFileInfo(m_file).fileName();
    part.contentType = "application/zip";
    part.data = f.readAll();
    platform::HttpFields form;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        form.append({it.key(), it.value().toString()});

    // Shared by the head and body callbacks, which outlive this call; it stays 0, which counts as
    // a failure, until a head arrives.
    auto status = std::make_shared<int>(0);
    platform::HttpCallbacks callbacks;
    callbacks.head = [status](const platform::HttpHead& head) { *status = head.status; };
    callbacks.body = [status, onDone, onFailed](const QByteArray&) {
        if (*status >= 200 && *status < 300) {
            if (onDone)
                onDone();
        } else if (onFailed) {
            onFailed();
        }
    };
    callbacks.failure = [onFailed](const platform::HttpFailure&) {
        if (onFailed)
            onFailed();
    };
    m_request = platform::HttpClient::postMultipart(QUrl(url), form, {part}, std::move(callbacks));
}

bool ZipHelper::uploading() const
{
    return m_request && m_request->isActive();
}
