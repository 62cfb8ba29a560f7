/*
 * Cuts time-limited blocks out of a text when the given instant rules them out. The entry point
 * settles the instant and the zone, takes the block positions from KvfText::blockSpans and asks
 * fails() about each block. That check reads the two dates through quotedDate(), bound() and
 * parseDateAt(), and the flag through flagWord(). Parse failures travel as empty optionals, so a
 * date that cannot be read never gets a block removed by itself.
 */
#include "shell/net/ValidTimeData.h"

#include "platform/time/Scheduler.h"
#include "shell/core/Const.h"
#include "shell/net/KvfText.h"
#include "shell/core/SystemParams.h"

#include <QDateTime>

namespace {

// Has three states: no bound, a bound with its instant, and a bound whose instant could not be
// worked out.
struct Bound {
    bool present = false;
    std::optional<qint64> instant; // empty when present but unreadable
};

bool isTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Returns t.size() when only blanks remain, so callers test the index before they read a
// character.
qsizetype skipBlanks(QStringView t, qsizetype i)
{
    while (i < t.size() && isTab(t[i]))
        ++i;
    return i;
}

// The value of the first "#key", blanks, ":", blanks, and a quoted text on one line, in the
// block (case as written, anywhere); a null view when there is none.
QStringView quotedDate(QStringView block, QStringView key)
{
    // A key that is not followed by a colon and a closed quoted text is passed over and the search
    // goes on: "#fromX" does not end the search for "#from".
    for (qsizetype at = block.indexOf(key); at >= 0; at = block.indexOf(key, at + 1)) {
        qsizetype i = skipBlanks(block, at + key.size());
        if (i >= block.size() || block[i] != u':')
            continue;
        i = skipBlanks(block, i + 1);
        if (i >= block.size() || block[i] != u'"')
            continue;
        const qsizetype from = i + 1;
        qsizetype j = from;
        while (j < block.size() && block[j] != u'"' && block[j] != u'\r' && block[j] != u'\n')
            ++j;
        // The scan also stops at a line break, so a quote left open on its line gives no value and
        // cannot swallow the following lines.
        if (j < block.size() && block[j] == u'"')
            return block.sliced(from, j - from);
    }
    return {};
}

bool isFlagChar(QChar c)
{
    const char16_t u = c.unicode();
    // "#" belongs to the word, since the flag is compared with its leading "#" included.
    return u == '#' || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The word of the first "#nagativeFlg", blanks, ":", blanks, word.
QStringView flagWord(QStringView block)
{
    static constexpr QStringView key = u"#nagativeFlg";
    for (qsizetype at = block.indexOf(key); at >= 0; at = block.indexOf(key, at + 1)) {
        qsizetype i = skipBlanks(block, at + key.size());
        if (i >= block.size() || block[i] != u':')
            continue;
        i = skipBlanks(block, i + 1);
        qsizetype j = i;
        while (j < block.size() && isFlagChar(block[j]))
            ++j;
        // An empty word does not count as a value; the search moves on to the next key.
        if (j > i)
            return block.sliced(i, j - i);
    }
    return {};
}

// True for an empty text as well, so bound() rules out blank values first. Hyphens are refused:
// "2024-04-01" is no date text.
bool isDateText(QStringView value)
{
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '/' || u == ':' || u == ' ' || u == '\t'))
            return false;
    }
    return true;
}

// Whatever stands between digit runs only separates them. "2024/4/1" gives three fields and means
// midnight; five fields leave the seconds at 0; four are refused, as an hour without minutes is
// incomplete.
std::optional<qint64> parseDateAt(QStringView value, int offset)
{
    // Fields are the runs of digits; at most six of them, each short.
    int fields[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    qsizetype i = 0;
    while (i < value.size()) {
        // isDigit() also accepts digits of other scripts; the comparison with '9' keeps the ASCII
        // ones, for which subtracting '0' gives the value.
        if (!value[i].isDigit() || value[i].unicode() > '9') {
            ++i;
            continue;
        }
        qsizetype j = i;
        int number = 0;
        while (j < value.size() && value[j].isDigit() && value[j].unicode() <= '9') {
            number = number * 10 + (value[j].unicode() - '0');
            ++j;
            // A fifth digit refuses the whole date, which also keeps number far from overflowing.
            if (j - i > 4)
                return std::nullopt;
        }
        if (count == 6)
            return std::nullopt;
        fields[count++] = number;
        i = j;
    }
    if (count != 3 && count != 5 && count != 6)
        return std::nullopt;
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    // Catches values such as month 13 or hour 24, which pass the digit scan.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The fields are local to the offset. "2024/04/01 09:00" at 32400 seconds is midnight UTC,
    // 1711929600000.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toMSecsSinceEpoch();
}

Bound bound(QStringView block, QStringView key, std::optional<int> offset)
{
    Bound b;
    // The first occurrence decides even when its value is no date: a later one is not used.
    const QStringView value = quotedDate(block, key);
    // A blank value or one with other characters leaves the bound absent, not unreadable.
    if (value.trimmed().isEmpty() || !isDateText(value))
        return b;
    b.present = true;
    // Without a usable zone the bound stays present but has no instant.
    if (offset)
        b.instant = parseDateAt(value, *offset);
    return b;
}

// With bounds 100 and 200, a positive window fails at 99 and 201 but holds at 100 and 200; a
// negative one fails from 101 to 199.
bool fails(QStringView block, qint64 now, std::optional<int> offset)
{
    const Bound from = bound(block, u"#from", offset);
    const Bound to = bound(block, u"#to", offset);
    if (!from.present && !to.present)
        return false;
    const QStringView flag = flagWord(block);
    const bool negative = flag.compare(u"#true", Qt::CaseInsensitive) == 0;

    // A bound that is absent equals now; an unreadable one makes its comparisons false.
    const auto less = [](const Bound& b, qint64 now, bool boundFirst) {
        if (!b.present)
            return false; // now < now and now > now are both false
        if (!b.instant)
            return false;
        return boundFirst ? *b.instant < now : now < *b.instant;
    };
    // Both comparisons must hold, so a negative window lacking either bound is never removed.
    if (negative)
        return less(from, now, true) && less(to, now, false);
    return less(from, now, false) || less(to, now, true);
}

} // namespace

QString ValidTimeData::currentDesignation()
{
    const QString service = SystemParams::ServiceId();
    const SystemParams::Table perService = SystemParams::timeZoneDesignationList();
    // An entry that exists but is empty is treated like a missing one and falls through to the
    // default.
    if (perService.contains(service) && !perService.value(service).isEmpty())
        return perService.value(service);
    if (!SystemParams::timeZoneDesignation().isEmpty())
        return SystemParams::timeZoneDesignation();
    return Const::DEFAULT_TIME_ZONE_DESIGNATION;
}

QString ValidTimeData::editValidTimeData(const QString& text, std::optional<qint64> nowMs)
{
    // The clock is read once here, so all windows of the text are judged at the same instant.
    return editValidTimeData(text, nowMs ? *nowMs : platform::Time::nowMs(), currentDesignation());
}

QString ValidTimeData::editValidTimeData(const QString& text, qint64 nowMs, const QString& designation)
{
    // Each failing window is cut where it stands; the line end after its closing tag stays.
    QString result;
    result.reserve(text.size());
    // End of the last block cut. For a failing block at 20 with length 30, characters 0 to 19 are
    // appended and copied becomes 50. This relies on spans that ascend and do not overlap.
    qsizetype copied = 0;
    // The zone is read once for all dates of the text.
    const std::optional<int> offset = parseDesignation(designation);
    for (const auto& [start, length] : KvfText::blockSpans(text, QStringLiteral("validTime"), true)) {
        if (!fails(QStringView(text).sliced(start, length), nowMs, offset))
            continue;
        result += QStringView(text).mid(copied, start - copied);
        copied = start + length;
    }
    result += QStringView(text).mid(copied);
    // When nothing is left, the caller gets an empty string, not a null one.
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
    // With the colon gone, "05:30" and "0530" take the same path.
    digits.remove(u':');
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    int hours = 0;
    int minutes = 0;
    // One or two digits are whole hours; with three or four, the last two are minutes. "+9" gives
    // 32400, "+930" gives 34200 and "-05:30" gives -19800.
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

// Skips the character check that bound() makes, so "2024-04-01" is accepted here although it
// counts as no bound in a window.
std::optional<qint64> ValidTimeData::parseDate(const QString& value, const QString& designation)
{
    const std::optional<int> offset = parseDesignation(designation);
    if (!offset)
        return std::nullopt;
    return parseDateAt(value, *offset);
}
