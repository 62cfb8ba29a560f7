#include "platform/text/PercentEncoding.h"

namespace platform {

namespace {
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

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

QByteArray encodeBytes(const QByteArray& utf8, bool escapeDots)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        if (isUnreserved(c) && !(escapeDots && c == '.')) {
            out.append(c);
        } else {
            const auto u = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[u >> 4]);
            out.append(hex[u & 0x0F]);
        }
    }
    return out;
}
} // namespace

QByteArray PercentEncoding::encodeQueryValue(const QString& value)
{
    return encodeBytes(value.toUtf8(), false);
}

QByteArray PercentEncoding::encodePathSegment(const QString& segment)
{
    const QByteArray utf8 = segment.toUtf8();
    // "." and ".." are steps in a path; only then are their dots escaped, so ordinary
    // names such as "a.kvf" keep their look.
    const bool onlyDots = !utf8.isEmpty() && utf8.count('.') == utf8.size();
    return encodeBytes(utf8, onlyDots);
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
