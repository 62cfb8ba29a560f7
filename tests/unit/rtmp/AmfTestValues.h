/*
 * Turns hex text into input bytes, compares two QVariant trees node by node, and renders a tree as
 * text for a failure message. AMF_COMPARE ties the last two together: it calls describe only after
 * sameValue has returned false. Both functions recurse through maps and lists, so a mismatch at
 * any depth fails the whole value.
 */
#pragma once

// Strict comparison of decoded AMF values: the type must match as well as the value, so
// that an int where a double belongs (or a list where a map belongs) is a failure.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QString>
#include <QVariant>

namespace amftest {

// Spaces only group the digits for the reader: "02 0003" gives the three bytes 02 00 03.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // This check must come before operator==, because QVariant compares numbers across types:
    // QVariant(1) == QVariant(1.0) is true.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        // QVariantMap keeps its keys sorted, so insertion order has no effect here. Equal key
        // lists also mean that mb.value() below finds every key.
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it)
            if (!sameValue(it.value(), mb.value(it.key())))
                return false;
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameValue(la[i], lb[i]))
                return false;
        return true;
    }
    case QMetaType::QDateTime:
        // QDateTime's == compares the instant only, so a local time and a UTC time for the same
        // moment would pass without the timeSpec check.
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    case QMetaType::Nullptr:
        return true;
    default:
        return a == b;
    }
}

inline QString describe(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("undefined");
    QString inner;
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        QStringList parts;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            parts << it.key() + QLatin1Char(':') + describe(it.value());
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts << describe(item);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::Nullptr:
        return QStringLiteral("null");
    case QMetaType::QDateTime:
        inner = v.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QByteArray:
        inner = QString::fromLatin1(v.toByteArray().toHex(' '));
        break;
    default:
        inner = v.toString();
        // Keeps long text out of the log: 70000 characters print as the first 20 followed by
        // ...(70000).
        if (inner.size() > 40)
            inner = inner.left(20) + QStringLiteral("...(") + QString::number(inner.size()) + QLatin1Char(')');
    }
    return QString::fromLatin1(v.typeName()) + QLatin1Char('(') + inner + QLatin1Char(')');
}

} // namespace amftest

// Each argument is evaluated once, so a call that advances a reader can be passed directly. QFAIL
// returns from the calling function, which therefore has to return void.
#define AMF_COMPARE(actual, expected)                                                              \
    do {                                                                                           \
        const QVariant amfActual_ = (actual);                                                      \
        const QVariant amfExpected_ = (expected);                                                  \
        if (!amftest::sameValue(amfActual_, amfExpected_))                                         \
            QFAIL(qPrintable(QStringLiteral("got ") + amftest::describe(amfActual_)                \
                             + QStringLiteral("\n   expected ") + amftest::describe(amfExpected_))); \
    } while (false)
