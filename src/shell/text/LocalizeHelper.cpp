#include "shell/text/LocalizeHelper.h"

namespace {

QHash<QString, QString>& resourceBundle()
{
    static QHash<QString, QString> entries;
    return entries;
}

const QString kAssets = QStringLiteral("assets/");

} // namespace

const QString LocalizeHelper::DEFAULT_LOCALE = QStringLiteral("ja_JP");

LocalizeHelper::LocalizeHelper(QObject* parent)
    : QObject(parent)
{
}

QString LocalizeHelper::localString(const QString& key)
{
    if (key.isNull())
        return {};
    const auto& entries = resourceBundle();
    const auto it = entries.constFind(key);
    return it == entries.constEnd() ? key : *it;
}

QString LocalizeHelper::localImage(const QString& path)
{
    if (!path.startsWith(kAssets))
        return path;
    return kAssets + locale() + QLatin1Char('/') + path.mid(kAssets.size());
}

QString LocalizeHelper::locale()
{
    return DEFAULT_LOCALE;
}

QHash<QString, QString> LocalizeHelper::bundle()
{
    return resourceBundle();
}

void LocalizeHelper::setBundle(const QHash<QString, QString>& entries)
{
    resourceBundle() = entries;
}
