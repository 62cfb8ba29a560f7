#include "shell/net/ValidTimeData.h"

#include "platform/time/Scheduler.h"
#include "shell/core/Const.h"
#include "shell/net/KvfText.h"
#include "shell/core/SystemParams.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

struct Bound {
    bool present = false;
    std::optional<qint64> instant; // empty when present but unreadable
};

// The first occurrence of "#key : "date"" anywhere in the block, case as written; a value
// holding anything but digits, "/", ":" and blanks is no value.
QString dateValue(const QString& block, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch m = pattern.match(block);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool isDateText(QStringView value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '/' || u == ':' || u == ' ' || u == '\t'))
            return false;
    }
    return true;
}

Bound bound(const QString& block, const QRegularExpression& pattern, const QString& designation)
{
    Bound b;
    // The first occurrence decides even when its value is no date: a later one is not used.
    const QString value = dateValue(block, pattern);
    if (value.trimmed().isEmpty() || !isDateText(value))
        return b;
    b.present = true;
    b.instant = ValidTimeData::parseDate(value, designation);
    return b;
}

bool fails(const QString& block, qint64 now, const QString& designation)
{
    static const QRegularExpression fromPattern(QStringLiteral(R"re(#from[ \t]*:[ \t]*"([^"\r\n]*)")re"));
    static const QRegularExpression toPattern(QStringLiteral(R"re(#to[ \t]*:[ \t]*"([^"\r\n]*)")re"));
    static const QRegularExpression flagPattern(QStringLiteral(R"re(#nagativeFlg[ \t]*:[ \t]*([#A-Za-z0-9_]+))re"));

    const Bound from = bound(block, fromPattern, designation);
    const Bound to = bound(block, toPattern, designation);
    if (!from.present && !to.present)
        return false;
    const QRegularExpressionMatch flag = flagPattern.match(block);
    const bool negative = flag.hasMatch() && flag.captured(1).toLower() == u"#true";

    // A bound that is absent equals now; an unreadable one makes its comparisons false.
    const auto less = [](const Bound& b, qint64 now, bool boundFirst) {
        if (!b.present)
            return false; // now < now and now > now are both false
        if (!b.instant)
            return false;
        return boundFirst ? *b.instant < now : now < *b.instant;
    };
    if (negative)
        return less(from, now, true) && less(to, now, false);
    return less(from, now, false) || less(to, now, true);
}

} // namespace

QString ValidTimeData::currentDesignation()
{
    const QString service = SystemParams::ServiceId();
    const SystemParams::Table perService = SystemParams::timeZoneDesignationList();
    if (perService.contains(service) && !perService.value(service).isEmpty())
        return perService.value(service);
    if (!SystemParams::timeZoneDesignation().isEmpty())
        return SystemParams::timeZoneDesignation();
    return Const::DEFAULT_TIME_ZONE_DESIGNATION;
}

QString ValidTimeData::editValidTimeData(const QString& text, std::optional<qint64> nowMs)
{
    return editValidTimeData(text, nowMs ? *nowMs : platform::Time::nowMs(), currentDesignation());
}

QString ValidTimeData::editValidTimeData(const QString& text, qint64 nowMs, const QString& designation)
{
    // Each failing window is cut where it stands; the line end after its closing tag stays.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const auto& [start, length] : KvfText::blockSpans(text, QStringLiteral("validTime"), true)) {
        if (!fails(text.mid(start, length), nowMs, designation))
            continue;
        result += QStringView(text).mid(copied, start - copied);
        copied = start + length;
    }
    result += QStringView(text).mid(copied);
    if (result.isNull())
        result = QStringLiteral("");
    return result;
}

std::optional<int> ValidTimeData::parseDesignation(const QString& designation)
{
    const QString d = designation.trimmed();
    if (!d.startsWith(u"GMT"_qs, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = d.mid(3).trimmed();
    if (rest.isEmpty())
        return 0;
    const QChar sign = rest.at(0);
    if (sign != u'+' && sign != u'-')
        return std::nullopt;
    QString digits = rest.mid(1);
    digits.remove(u':');
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    int hours = 0;
    int minutes = 0;
    if (digits.size() <= 2) {
        hours = digits.toInt();
    } else {
        hours = digits.left(digits.size() - 2).toInt();
        minutes = digits.right(2).toInt();
    }
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return sign == u'-' ? -seconds : seconds;
}

std::optional<qint64> ValidTimeData::parseDate(const QString& value, const QString& designation)
{
    const std::optional<int> offset = parseDesignation(designation);
    if (!offset)
        return std::nullopt;
    // Fields are the runs of digits; at most six of them, each short.
    QList<int> fields;
    qsizetype i = 0;
    while (i < value.size()) {
        if (!value.at(i).isDigit() || value.at(i).unicode() > '9') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < value.size() && value.at(j).isDigit() && value.at(j).unicode() <= '9')
            ++j;
        if (j - i > 4 || fields.size() == 6)
            return std::nullopt;
        fields.append(value.mid(i, j - i).toInt());
        i = j;
    }
    if (fields.size() != 3 && fields.size() != 5 && fields.size() != 6)
        return std::nullopt;
    while (fields.size() < 6)
        fields.append(0);
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toMSecsSinceEpoch();
}
