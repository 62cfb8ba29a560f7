#pragma once

#include <QByteArray>
#include <QString>

// The service side's encipher of a start URL's free-space part, for tests: each character
// plus the key character before its position, as one byte, Base64 with "/" carried as "-".
inline QString encipherStartUrl(const QString& json, const QString& key)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < json.size(); ++i)
        bytes.append(char(json.at(i).unicode() + key.at((i - 1 + key.size()) % key.size()).unicode()));
    return QString::fromLatin1(bytes.toBase64()).replace(QLatin1Char('/'), QLatin1Char('-'));
}
