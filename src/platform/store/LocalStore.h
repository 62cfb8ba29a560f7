#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

// A named, persistent key-value store private to the app: one file per store in the app
// data folder. Values are QVariants (texts, numbers, dates, lists, records, nested) and
// come back with their types. Every handle opened on the same name in one run shares the
// same data. A damaged file reads as an empty store; the file is moved aside, not lost.
class LocalStore
{
public:
    // Opens (or creates in memory) the store of that name; nothing is written until flush.
    static LocalStore open(const QString& name);

    // The folder that holds the store files: the app data folder unless overridden.
    static QString folder();
    // Tests point the stores at a temporary folder; an empty path restores the default.
    // Changing the folder forgets every store opened so far in this run.
    static void setFolder(const QString& path);

    QString name() const;
    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    QStringList keys() const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();

    // Writes the whole store atomically. Returns false when the file could not be written;
    // the in-memory data stays as it is.
    bool flush();

    // The store's file path (for tests and diagnostics).
    QString filePath() const;

    struct Data;

private:
    explicit LocalStore(std::shared_ptr<Data> data);
    std::shared_ptr<Data> m_data;
};

} // namespace platform
