#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// One named local key-value store of the app. Every object of one name sees the same
// data; a save flushes to disk before it returns.
class LocalSharedObjectHelper
{
public:
    explicit LocalSharedObjectHelper(const QString& name);

    QString name() const { return m_name; }
    // Puts the value under the key and flushes the store at once. A failed flush is not
    // reported: the value is then missing at the next run.
    void saveData(const QString& key, const QVariant& value);
    // The value under the key; an invalid QVariant when there is none.
    QVariant getData(const QString& key) const;
    // The value under the key; when there is none, a new empty value of that type, which
    // is not stored.
    QVariant getData(const QString& key, QMetaType type) const;

private:
    QString m_name;
};
