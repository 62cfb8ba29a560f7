#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

// UTF-8 percent-encoding for values that go into URLs and form bodies. Only the
// unreserved characters (letters, digits, "-", ".", "_", "~") stay as they are, so an
// encoded value can never add a "&", "=", "#", "/" or "?" of its own.
class PercentEncoding
{
public:
    // A value for a query string or an urlencoded form ("a b&c" -> "a%20b%26c").
    static QByteArray encodeQueryValue(const QString& value);
    // One path segment: a "/" or "?" in it is encoded too. The dots of "." and ".." are
    // escaped, but URL normalisers (Qt's included) read "%2E" as "." again, so those two
    // still go out as steps: check isPathSegment before building a path.
    static QByteArray encodePathSegment(const QString& segment);
    // Whether the value can travel as one whole path segment: not empty, "." or "..".
    static bool isPathSegment(const QString& segment);
    // name=value pairs joined by "&", both sides encoded.
    static QByteArray encodeForm(const QList<QPair<QString, QString>>& fields);
    // Undoes the encoding; with plusAsSpace (form bodies), "+" is a blank. A "%" that is
    // not followed by two hex digits stays as it is; bytes that are not UTF-8 become U+FFFD.
    static QString decode(const QByteArray& encoded, bool plusAsSpace = false);
    // Splits an urlencoded form body into its decoded pairs, in order.
    static QList<QPair<QString, QString>> decodeForm(const QByteArray& body);
};

} // namespace platform
