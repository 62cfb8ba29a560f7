#include "platform/store/LocalStore.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// File layout: the magic "SVLS", a format byte, then the values as one CBOR map. CBOR
// rather than QDataStream: a damaged QVariant stream can claim gigabytes for one string
// or name a type that does not exist, where the CBOR reader checks every length against
// the bytes that are there and caps nesting.
constexpr char kMagic[] = "SVLS";
constexpr char kFormat = 2;
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

QString& folderOverride()
{
    static QString path;
    return path;
}

QHash<QString, std::shared_ptr<LocalStore::Data>>& registry()
{
    static QHash<QString, std::shared_ptr<LocalStore::Data>> stores;
    return stores;
}

// Store names become file names: anything beyond letters, digits, "-", "_" and "." is
// percent-encoded so a name can never reach outside the folder.
QString fileNameFor(const QString& name)
{
    QByteArray encoded = QUrl::toPercentEncoding(name, QByteArray(), QByteArray("~"));
    if (encoded.isEmpty() || encoded == "." || encoded == "..")
        encoded = "%" + encoded.toHex();
    return QString::fromLatin1(encoded) + QStringLiteral(".store");
}

bool readFile(const QString& path, QVariantMap& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    const QByteArray bytes = file.readAll();
    const QByteArray header = QByteArray(kMagic, 4) + kFormat;
    if (!bytes.startsWith(header))
        return false;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes.mid(header.size()), &error);
    if (error.error != QCborError::NoError || !value.isMap()
        || error.offset != bytes.size() - header.size())
        return false;
    out = value.toMap().toVariantMap();
    return true;
}

} // namespace

struct LocalStore::Data {
    QString name;
    QString path;
    QVariantMap values;
};

LocalStore::LocalStore(std::shared_ptr<Data> data) : m_data(std::move(data)) {}

QString LocalStore::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void LocalStore::setFolder(const QString& path)
{
    folderOverride() = path;
    registry().clear();
}

LocalStore LocalStore::open(const QString& name)
{
    auto& stores = registry();
    if (auto it = stores.find(name); it != stores.end())
        return LocalStore(*it);

    auto data = std::make_shared<Data>();
    data->name = name;
    data->path = QDir(folder()).filePath(fileNameFor(name));
    if (QFileInfo::exists(data->path) && !readFile(data->path, data->values)) {
        // Keep the damaged file for inspection and start empty; the next flush writes a
        // sound file in its place.
        data->values.clear();
        QString aside = data->path + QStringLiteral(".damaged");
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = data->path + QStringLiteral(".damaged_") + QString::number(n);
        QFile::rename(data->path, aside);
    }
    stores.insert(name, data);
    return LocalStore(data);
}

QString LocalStore::name() const { return m_data->name; }
QString LocalStore::filePath() const { return m_data->path; }
bool LocalStore::contains(const QString& key) const { return m_data->values.contains(key); }
QStringList LocalStore::keys() const { return m_data->values.keys(); }

QVariant LocalStore::value(const QString& key, const QVariant& fallback) const
{
    return m_data->values.value(key, fallback);
}

void LocalStore::setValue(const QString& key, const QVariant& value) { m_data->values.insert(key, value); }
void LocalStore::remove(const QString& key) { m_data->values.remove(key); }
void LocalStore::clear() { m_data->values.clear(); }

bool LocalStore::flush()
{
    if (!QDir().mkpath(QFileInfo(m_data->path).absolutePath()))
        return false;
    QSaveFile file(m_data->path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QByteArray(kMagic, 4) + kFormat
                             + QCborMap::fromVariantMap(m_data->values).toCborValue().toCbor();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace platform
