#include "platform/text/PercentEncoding.h"

namespace platform {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Qt's encoder keeps exactly the unreserved characters and writes upper-case hex digits.
QByteArray PercentEncoding::encodeQueryValue(const QString& value)
{
    return value.toUtf8().toPercentEncoding();
}

QByteArray PercentEncoding::encodePathSegment(const QString& segment)
{
    const QByteArray utf8 = segment.toUtf8();
    // "." and ".." are steps in a path; only then are their dots escaped, so ordinary
    // names such as "a.kvf" keep their look.
    const bool onlyDots = !utf8.isEmpty() && utf8.count('.') == utf8.size();
    return utf8.toPercentEncoding(QByteArray(), onlyDots ? QByteArray(".") : QByteArray());
}

bool PercentEncoding::isPathSegment(const QString& segment)
{
    return !segment.isEmpty() && segment != u"." && segment != u"..";
}

QByteArray PercentEncoding::encodeForm(const QList<QPair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& field : fields) {
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeQueryValue(field.first));
        out.append('=');
        out.append(encodeQueryValue(field.second));
    }
    return out;
}

// Not QByteArray::fromPercentEncoding: that one reads any two characters after a "%" as
// hex digits, where a stray "%" must stay as it is.
QString PercentEncoding::decode(const QByteArray& encoded, bool plusAsSpace)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '%') {
            const int hi = i + 1 < encoded.size() ? hexValue(encoded.at(i + 1)) : -1;
            const int lo = i + 2 < encoded.size() ? hexValue(encoded.at(i + 2)) : -1;
            if (hi >= 0 && lo >= 0) {
                bytes.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.append(plusAsSpace && c == '+' ? ' ' : c);
    }
    return QString::fromUtf8(bytes);
}

QList<QPair<QString, QString>> PercentEncoding::decodeForm(const QByteArray& body)
{
    QList<QPair<QString, QString>> fields;
    if (body.isEmpty())
        return fields;
    for (const QByteArray& part : body.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        fields.append({decode(name, true), decode(value, true)});
    }
    return fields;
}

} // namespace platform
