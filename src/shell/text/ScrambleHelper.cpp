#include "shell/text/ScrambleHelper.h"

#include <QByteArray>
#include <QUrl>

QString ScrambleHelper::encode(const QString& text)
{
    const QByteArray escaped = text.toUtf8().toPercentEncoding();
    const QByteArray base64 = escaped.toBase64();
    QString lined;
    lined.reserve(base64.size() + base64.size() / 76 + 1);
    for (qsizetype i = 0; i < base64.size(); ++i) {
        lined += QLatin1Char(base64.at(i));
        if ((i + 1) % 76 == 0)
            lined += QLatin1Char('\n');
    }
    if (lined.size() % 2 != 0)
        lined += QLatin1Char(' ');
    const qsizetype n = lined.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n / 2; ++i) {
        out += lined.at(i);
        out += lined.at(n - 1 - i);
    }
    return out;
}

QString ScrambleHelper::decode(const QString& text)
{
    const qsizetype n = text.size();
    QString plain;
    plain.reserve(n);
    for (qsizetype i = 0; i < n; i += 2)
        plain += text.at(i);
    // The last odd position, then every second one back to 1.
    for (qsizetype i = (n % 2 == 0) ? n - 1 : n - 2; i >= 1; i -= 2)
        plain += text.at(i);
    if (plain.endsWith(QLatin1Char(' ')))
        plain.chop(1);
    const QByteArray bytes = QByteArray::fromBase64(plain.toLatin1());
    return QUrl::fromPercentEncoding(bytes);
}
