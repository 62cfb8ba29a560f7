/*
 * Holds one lesson's state and derives values from it: stream addresses chosen by play mode and
 * device, tick positions computed in 128-bit arithmetic, answer counts and response words. Setting
 * the response text splits it into good and bad word lists, and setting either list rebuilds its
 * {val, text} records. Answer counts are recomputed from the per-sender record, so the record is
 * the source and the counts follow it. Each of the two log maps has a companion list that keeps
 * its ticks in order of arrival.
 */
#include "engine/LessonViewInfo.h"

#include "engine/DrawBoardColor.h"

#include "platform/time/Scheduler.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Wide enough for milliseconds x 10000 on any 64-bit input.
__extension__ typedef __int128 Wide;

// floor(a / b) for b > 0, also for negative a.
qint64 floorDiv(Wide a, Wide b)
{
    // Integer division truncates toward zero, so a negative quotient with a remainder goes down by
    // one: -1 / 3 gives 0 and becomes -1. Results outside qint64 are clamped instead of wrapping.
    Wide q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    if (q > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (q < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(q);
}

QString trimBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

// The words of a "#good:[...]" or "#bad:[...]" part: one word per comma-separated piece,
// the text between its enclosing double quotes, "" for a piece without them.
QStringList wordsOf(const QString& part, const QString& marker)
{
    // The closing bracket must end its line, so a comma left behind it prevents the match. Without
    // a match the split of the empty text still yields one piece, and the result is one empty
    // word, not an empty list.
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(marker) + QStringLiteral(" *: *\\[(.*)\\]$"),
                                     QRegularExpression::CaseInsensitiveOption
                                         | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(part);
    const QString wordText = match.hasMatch() ? match.captured(1) : QString();
    QStringList words;
    for (const QString& piece : wordText.split(u',')) {
        const QString p = trimBlanks(piece);
        words << (p.size() >= 2 && p.startsWith(u'"') && p.endsWith(u'"') ? p.mid(1, p.size() - 2) : QString());
    }
    return words;
}

QVariantList valueList(const QStringList& words)
{
    QVariantList values;
    // The level rises only when a word differs from the one before it, so A, A, B gives 0, 0, 1. A
    // RESPONSE_NO_SEND word gets 99 but still uses up a level: A, RESPONSE_NO_SEND, B gives 0, 99,
    // 2 unless RESPONSE_PTN_MAX caps it lower.
    int level = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i == 0 || words[i] != words[i - 1])
            level = std::min(level + 1, Const::RESPONSE_PTN_MAX);
        const int val = words[i] == Const::RESPONSE_NO_SEND ? 99 : level;
        values << QVariantMap{{QStringLiteral("val"), val}, {QStringLiteral("text"), words[i]}};
    }
    return values;
}

} // namespace

LessonViewInfo::LessonViewInfo(const QString& classID, const QString& playMode, const QString& osType)
    : m_classID(classID)
    , m_playMode(playMode)
    , m_osType(osType)
    , m_loginAccess(Const::PATH_LOG_URL())
    , m_writingSpeed(Const::WRITING_SPEED_DEFAULT)
    , m_writingSpeedDefault(Const::WRITING_SPEED_DEFAULT)
    , m_startTicksTime(platform::Time::nowMs())
{
    // Creates the choice keys; countSelectionAnswer refuses a choice that has no key.
    refreshSelectionCounts();
    setResponseMessage(Const::RESPONSE_BTN_MSG);
    m_hasOdChatLog = playMode != MenuType::MENU_KIND_LIVE;
}

void LessonViewInfo::setDrawDelay(const QString& seconds)
{
    bool ok = false;
    const double s = seconds.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(s))
        return;
    const double ms = std::round(std::max(0.0, s) * 1000.0);
    // Compared as a double before the cast, because converting a double beyond the range of int is
    // undefined.
    const int value = ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
    m_writingSpeed = value;
    m_writingSpeedDefault = value;
}

void LessonViewInfo::writingSpeedFaster()
{
    const qint64 next = qint64(m_writingSpeed) - Const::WRITING_SPEED_CALC;
    m_writingSpeed = next <= 0 ? 1 : int(next);
}

void LessonViewInfo::writingSpeedSlower()
{
    // Counting 1 as 0 brings the value back onto whole steps: with steps of 300, the delay goes
    // from 300 down to 1 and back to 300, not 301.
    const qint64 from = m_writingSpeed == 1 ? 0 : m_writingSpeed;
    m_writingSpeed = int(std::min<qint64>(from + Const::WRITING_SPEED_CALC, m_writingSpeedDefault));
}

void LessonViewInfo::setResponseMessage(const QString& text)
{
    m_responseMessage = text;
    makeResponseList(text);
}

QString LessonViewInfo::StreamingType() const
{
    return m_osType == Const::OS_TYPE_IOS ? m_streamingTypeiOs : m_streamingTypeAndroid;
}

QString LessonViewInfo::MovieUrl() const
{
    if (!m_chgMovieUrl.isEmpty())
        return m_chgMovieUrl;
    return m_playMode == MenuType::MENU_KIND_OD ? m_hlsSODurl + m_hlsODurl : m_hlsSurl + m_hlsurl;
}

QString LessonViewInfo::MovieRtmpSlv() const
{
    if (!m_chgMovieSlv.isEmpty())
        return m_chgMovieSlv;
    return m_playMode == MenuType::MENU_KIND_OD ? m_fmSSODUrl : m_fmSSUrl;
}

QString LessonViewInfo::MovieRtmpLv() const
{
    if (!m_chgMovieLv.isEmpty())
        return m_chgMovieLv;
    return m_playMode == MenuType::MENU_KIND_OD ? m_fmODUrl : m_fmUrl;
}

QString LessonViewInfo::WbbgColorCode() const
{
    return DrawBoardColor::code(m_wbbgColor);
}

bool LessonViewInfo::isBlackBoard(const QString& colorKey)
{
    // One board-colour rule for the model and the drawer.
    return DrawBoardColor::isBlack(colorKey);
}

qint64 LessonViewInfo::StartTime() const
{
    const QString type = StreamingType();
    if (type == Const::STREAMING_TYPE_HLS && m_startTimeHls != -1)
        return m_startTimeHls;
    if (type == Const::STREAMING_TYPE_RTMP && m_startTimeRtmp != -1)
        return m_startTimeRtmp;
    return m_startTime;
}

void LessonViewInfo::setOndemandStartTimeFromTicks(qint64 ticks)
{
    m_ondemandStartTicks = ticks;
    // The product is formed in 128 bits, so a large tick cannot overflow before the division. At
    // 60 ticks a second, 100 ticks give 1666 ms.
    m_ondemandStartTime = floorDiv(Wide(ticks) * 1000, Const::TICKS_UNIT);
}

void LessonViewInfo::addOndemandLog(const QString& tick, const QVariant& record)
{
    QVariantList list = m_ondemandLogs.value(tick).toList();
    list << record;
    m_ondemandLogs.insert(tick, list);
    // The map sorts its keys as text, "10" before "9", so only this list knows the order of
    // arrival.
    if (!m_ondemandLogsOrder.contains(tick))
        m_ondemandLogsOrder << tick;
}

void LessonViewInfo::AddOdLog(const QVariantList& chatRecords, qint64 tick)
{
    if (m_playMode != MenuType::MENU_KIND_OD && m_playMode != MenuType::MENU_KIND_DL)
        return;
    const QString key = QString::number(tick);
    QVariantList list = m_odChatLog.value(key).toList();
    list << chatRecords;
    m_odChatLog.insert(key, list);
    if (!m_odChatLogOrder.contains(key))
        m_odChatLogOrder << key;
}

// With a tick base of 0, 1000 ms gives 10000000 / 166667, which is floored to 59, not 60.
qint64 LessonViewInfo::calcTicksCount(qint64 ms) const
{
    // The divisor is the decimal 16.6667, not 1000/60: exact as 166667 / 10000.
    return floorDiv((Wide(ms) - m_startTicksTime) * 10000, 166667);
}

qint64 LessonViewInfo::calcOndemandTicksCount(double seconds) const
{
    // A position that is not finite counts as second 0, since it has no integer value to convert
    // to.
    if (!std::isfinite(seconds))
        return calcTicksCount(0) - StartTime() + m_ondemandStartTicks;
    // Whole seconds; positions beyond any real video are cut so the arithmetic cannot overflow.
    const double whole = std::clamp(std::trunc(seconds), -1e12, 1e12);
    return calcTicksCount(qint64(whole) * 1000) - StartTime() + m_ondemandStartTicks;
}

// Leaves the record alone: unless refreshSelectionRecord is called too, the next answer counts the
// old ones again.
void LessonViewInfo::refreshSelectionCounts()
{
    m_selectionSum = 0;
    for (int i = 1; i <= Const::SELECT_ITEM_COUNT; ++i)
        m_selectionList.insert(QString::number(i), 0);
}

void LessonViewInfo::refreshSelectionRecord()
{
    m_selectionRecord.clear();
}

bool LessonViewInfo::countSelectionAnswer(const QString& sender, const QString& choice)
{
    if (!m_selectionList.contains(choice))
        return false;
    m_selectionRecord.insert(sender, choice);
    refreshSelectionCounts();
    for (const QString& c : std::as_const(m_selectionRecord))
        ++m_selectionList[c];
    m_selectionSum = int(m_selectionRecord.size());
    return true;
}

void LessonViewInfo::setResponseYesMessage(const QStringList& words)
{
    m_responseYesMessage = words;
    makeYesValueList();
}

void LessonViewInfo::setResponseNoMessage(const QStringList& words)
{
    m_responseNoMessage = words;
    makeNoValueList();
}

void LessonViewInfo::makeResponseList(const QString& text)
{
    // An empty text keeps the lists built earlier, although setResponseMessage has already stored
    // it.
    if (text.isEmpty())
        return;
    // A missing marker gives -1, which steers the split. With only "#bad", -1 < bad makes the text
    // before it the yes part; with neither marker the whole text is the yes part.
    const qsizetype good = text.indexOf(QStringLiteral("#good"));
    const qsizetype bad = text.indexOf(QStringLiteral("#bad"));
    QString yesPart;
    QString noPart;
    const bool goodFirst = good < bad;
    if (goodFirst) {
        yesPart = text.left(bad);
        noPart = text.mid(bad);
    } else {
        yesPart = good < 0 ? text : text.mid(good);
        noPart = good < 0 ? QString() : text.left(good);
    }
    yesPart = trimBlanks(yesPart);
    noPart = trimBlanks(noPart);
    // The part that stands first still ends in the comma before the second marker. Cutting there
    // turns #good:["a","b"], into #good:["a","b"], so that wordsOf finds the bracket at the end.
    QString& first = goodFirst ? yesPart : noPart;
    const qsizetype lastComma = first.lastIndexOf(u',');
    if (lastComma >= 0)
        first.truncate(lastComma);

    setResponseYesMessage(wordsOf(yesPart, QStringLiteral("#good")));
    setResponseNoMessage(wordsOf(noPart, QStringLiteral("#bad")));
}

void LessonViewInfo::makeYesValueList()
{
    m_responseYesValues = valueList(m_responseYesMessage);
}

void LessonViewInfo::makeNoValueList()
{
    m_responseNoValues = valueList(m_responseNoMessage);
}
