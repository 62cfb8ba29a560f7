/*
 * No handle to the store is kept: each call opens it anew by name.
 */
#include "shell/device/LocalSharedObjectHelper.h"

#include "platform/store/LocalStore.h"

LocalSharedObjectHelper::LocalSharedObjectHelper(const QString& name) : m_name(name)
{
    platform::LocalStore::open(m_name);
}

void LocalSharedObjectHelper::saveData(const QString& key, const QVariant& value)
{
    platform::LocalStore store = platform::LocalStore::open(m_name);
    store.setValue(key, value);
    store.flush();
}

QVariant LocalSharedObjectHelper::getData(const QString& key) const
{
    return platform::LocalStore::open(m_name).value(key);
}

QVariant LocalSharedObjectHelper::getData(const QString& key, QMetaType type) const
{
    const platform::LocalStore store = platform::LocalStore::open(m_name);
    // The key's presence decides, not its value, so a stored empty text is returned as it is and
    // not taken for a missing one.
    if (store.contains(key))
        return store.value(key);
    return QVariant(type);
}
