#include "shell/text/StringHelper.h"


#include <cmath>

QString StringHelper::replace(const QString& text, const QString& find, const QString& replacement)
{
    if (text.isNull())
        return {};
    if (find.isEmpty())
        return text;
    QString out = text;
    return out.replace(find, replacement);
}

QString StringHelper::trim(const QString& text, const QString& ch)
{
    if (text.isNull())
        return QStringLiteral("");
    if (ch.isEmpty())
        return text;
    const QChar c = ch.front();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == c)
        ++begin;
    while (end > begin && text[end - 1] == c)
        --end;
    return text.mid(begin, end - begin);
}

QString StringHelper::displayLines(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString StringHelper::removeNewLineStr(const QString& text)
{
    QString out = text;
    out.remove(QStringLiteral("\r\n"));
    out.remove(QLatin1Char('\n'));
    out.remove(QLatin1Char('\r'));
    return out;
}

QStringList StringHelper::splitLines(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    unified.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return unified.split(QLatin1Char('\r'), Qt::KeepEmptyParts);
}

QString StringHelper::replaceParamMsg(const QString& message, const QVariantList& values)
{
    if (values.isEmpty())
        return message;
    QString out;
    out.reserve(message.size());
    const qsizetype n = message.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = message[i];
        if (c == QLatin1Char('{')) {
            qsizetype j = i + 1;
            while (j < n && j - i <= 10 && message[j].isDigit() && message[j].unicode() < 128)
                ++j;
            if (j > i + 1 && j < n && message[j] == QLatin1Char('}')) {
                const QStringView digits = QStringView(message).mid(i + 1, j - i - 1);
                bool ok = false;
                const qlonglong index = digits.toLongLong(&ok);
                // Only the plain form "{n}" is a placeholder ("{01}" is not).
                if (ok && index < values.size() && QString::number(index) == digits) {
                    out += values[index].toString();
                    i = j + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

QString timeText(qint32 seconds)
{
    const qint32 hours = seconds / 3600;
    const qint32 remainder = seconds - 3600 * hours;
    const qint32 minutes = remainder / 60;
    const qint32 secs = remainder % 60;
    QString text = StringHelper::formatZero(minutes, 2) + QLatin1Char(':') + StringHelper::formatZero(secs, 2);
    if (hours != 0)
        text.prepend(QString::number(hours) + QLatin1Char(':'));
    return text;
}

} // namespace

QString StringHelper::createTimeText(double seconds)
{
    // The 32-bit conversion of ECMAScript: cut toward zero, then wrap modulo 2^32.
    if (!std::isfinite(seconds))
        return timeText(0);
    const double cut = std::trunc(seconds);
    const double wrapped = std::fmod(cut, 4294967296.0);
    const auto bits = static_cast<quint32>(static_cast<qint64>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
    return timeText(static_cast<qint32>(bits));
}

QString StringHelper::formatZero(qint64 number, uint width)
{
    return formatZeroStr(QString::number(number), width);
}

QString StringHelper::formatZeroStr(const QString& text, uint width)
{
    const QString filled = QString(25, QLatin1Char('0')) + text;
    return filled.right(width);
}

bool StringHelper::isIllegalChar(const QString& text)
{
    return text.contains(QLatin1Char(','));
}

namespace {

int monthOf(QStringView name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (name.compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

bool isNumber(QStringView s)
{
    if (s.isEmpty() || s.size() > 4)
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QTime timeOf(QStringView s)
{
    const auto parts = s.split(QLatin1Char(':'));
    if (parts.size() != 3 || !isNumber(parts[0]) || !isNumber(parts[1]) || !isNumber(parts[2])
        || parts[0].size() != 2 || parts[1].size() != 2 || parts[2].size() != 2)
        return {};
    return QTime(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

// "GMT", "UTC", "UT", "Z" or "+HHMM"/"-HHMM"; seconds east of UTC.
bool offsetOf(QStringView zone, int& seconds)
{
    if (zone.compare(u"GMT", Qt::CaseInsensitive) == 0 || zone.compare(u"UTC", Qt::CaseInsensitive) == 0
        || zone.compare(u"UT", Qt::CaseInsensitive) == 0 || zone.compare(u"Z", Qt::CaseInsensitive) == 0) {
        seconds = 0;
        return true;
    }
    if (zone.size() != 5 || (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-'))
        || !isNumber(zone.mid(1)))
        return false;
    const int hh = zone.mid(1, 2).toInt();
    const int mm = zone.mid(3, 2).toInt();
    if (hh > 23 || mm > 59)
        return false;
    seconds = (hh * 3600 + mm * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
    return true;
}

} // namespace

QDateTime StringHelper::convertToDate2(const QString& text)
{
    if (text.size() > 100)
        return {};
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char(' '));
    normalised.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Keep the sign of a numeric zone: "-0500" must not become a separator.
    const qsizetype zoneMinus = text.lastIndexOf(QLatin1Char('-'));
    if (zoneMinus >= 0 && zoneMinus > text.lastIndexOf(QLatin1Char(':')))
        normalised[zoneMinus] = QLatin1Char('-');
    QStringList tokens = normalised.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    // An optional leading weekday.
    if (!tokens.isEmpty() && monthOf(tokens.front()) == 0 && !isNumber(tokens.front()))
        tokens.removeFirst();

    int day = 0, month = 0, year = 0;
    QTime time;
    int offset = 0;
    if (tokens.size() == 4 && monthOf(tokens[0]) != 0) {
        // asctime: "Nov  6 08:49:37 1994", always GMT.
        if (!isNumber(tokens[1]) || !isNumber(tokens[3]) || tokens[3].size() != 4)
            return {};
        month = monthOf(tokens[0]);
        day = tokens[1].toInt();
        time = timeOf(tokens[2]);
        year = tokens[3].toInt();
    } else if (tokens.size() == 4 || tokens.size() == 5) {
        // "06 Nov 1994 08:49:37 GMT" and "06-Nov-94 08:49:37 GMT".
        month = monthOf(tokens[1]);
        if (!isNumber(tokens[0]) || month == 0 || !isNumber(tokens[2]))
            return {};
        day = tokens[0].toInt();
        year = tokens[2].toInt();
        if (tokens[2].size() == 2)
            year += year < 70 ? 2000 : 1900;
        else if (tokens[2].size() != 4)
            return {};
        time = timeOf(tokens[3]);
        if (tokens.size() == 5 && !offsetOf(tokens[4], offset))
            return {};
    } else {
        return {};
    }
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}
