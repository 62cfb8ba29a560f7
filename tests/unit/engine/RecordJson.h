#pragma once

#include <QJsonDocument>
#include <QPoint>
#include <QVariant>

// Records compared through their JSON form: the tables stay readable, texts stay texts
// ("8") and numbers stay numbers. Points (QPoint values) read as {"x", "y"} records.
namespace recordjson {

inline QVariant plain(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QPoint:
        return QVariantMap{{"x", value.toPoint().x()}, {"y", value.toPoint().y()}};
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& v : value.toList())
            list.append(plain(v));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value());
        return map;
    }
    default:
        return value;
    }
}

inline QByteArray json(const QVariant& value)
{
    return QJsonDocument::fromVariant(plain(value)).toJson(QJsonDocument::Compact);
}

} // namespace recordjson
