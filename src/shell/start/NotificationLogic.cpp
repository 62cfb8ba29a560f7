/*
 * Turns notification blocks of a text into records and picks the one to show. readMessages()
 * parses with readBlocks(), drops invalid records and stores the rest in SystemParams;
 * getNotification() later reads those lists and asks NotificationTargetLogic which records apply.
 * The stored order matters, because the search runs from the end. A process-wide flag stops
 * further notifications, but only setShown() changes it, so the caller has to report that one was
 * shown.
 */
#include "shell/start/NotificationLogic.h"

#include "shell/start/NotificationTargetLogic.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"

#include <QRegularExpression>

namespace {

// getNotification() reads this but does not set it; until setShown(true) is called, repeated calls
// can return the same record.
bool g_shown = false;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// A key line: "#", the key (any letter case), blanks, ":", blanks; gives the value part.
bool keyValue(const QString& line, const QString& key, QString& value)
{
    // The "#" must be the very first character, so an indented line is no key line. The key is
    // passed without its "#".
    if (!line.startsWith(u'#') || line.size() < key.size() + 1)
        return false;
    if (QStringView(line).mid(1, key.size()).compare(key, Qt::CaseInsensitive) != 0)
        return false;
    qsizetype i = key.size() + 1;
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    // Requiring the colon after optional blanks keeps longer names apart: "#titleX:" does not
    // match the key "title".
    if (i >= line.size() || line.at(i) != u':')
        return false;
    ++i;
    while (i < line.size() && isBlank(line.at(i)))
        ++i;
    // May be empty; the line still counts as a key line, and quoted() or hashWord() then finds no
    // value in it.
    value = line.mid(i);
    return true;
}

// From the first to the last double quote; "" when there are fewer than two or nothing
// lies between them (an empty quoted value is no value).
QString quoted(const QString& value)
{
    // Taking the outermost quotes keeps inner ones: "a "b" c" yields a "b" c. Text after the last
    // quote is dropped.
    const qsizetype first = value.indexOf(u'"');
    const qsizetype last = value.lastIndexOf(u'"');
    if (first < 0 || last <= first)
        return {};
    return value.mid(first + 1, last - first - 1);
}

// A "#" word: the value begins with "#" and runs to the end of the line.
QString hashWord(const QString& value)
{
    // Blanks at the end of the line stay in the word, and the exact list lookups of the validation
    // then refuse it.
    return value.startsWith(u'#') ? value : QString();
}

// A missing key reads as an empty text, so blank() covers both absent and empty fields.
QString text(const QVariantMap& r, const char* key) { return r.value(QLatin1String(key)).toString(); }
bool blank(const QVariantMap& r, const char* key) { return text(r, key).isEmpty(); }

} // namespace

QVariantList NotificationLogic::readBlocks(const QString& text, const QString& tag, bool information)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    QVariantList records;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        // An opening tag without a closing one ends the scan; records found before it are kept.
        const qsizetype end = text.indexOf(close, start + open.size(), Qt::CaseInsensitive);
        if (end < 0)
            break;
        // The next search starts behind the closing tag, so an opening tag nested in a block does
        // not start a record of its own.
        from = end + close.size();
        const QString block = text.mid(start, from - start);

        QVariantMap r;
        bool allService = false;
        QString url;
        // When a key occurs twice, the later usable value replaces the earlier one, while an
        // unusable value leaves it alone. allService, once set, stays set.
        for (const QString& line : StringHelper::splitLines(block)) {
            QString v;
            if (keyValue(line, QStringLiteral("service"), v)) {
                // The service is either a quoted id or a "#" word. Of the words, only those
                // beginning with "#all" have an effect.
                if (v.startsWith(u'#')) {
                    if (v.startsWith(QStringLiteral("#all"), Qt::CaseInsensitive))
                        allService = true;
                } else if (const QString q = quoted(v); !q.isEmpty()) {
                    r.insert(QStringLiteral("service"), q);
                }
            } else if (keyValue(line, QStringLiteral("platform"), v)) {
                if (const QString w = hashWord(v); !w.isEmpty())
                    r.insert(QStringLiteral("platform"), w);
            } else if (keyValue(line, QStringLiteral("title"), v)) {
                if (const QString q = quoted(v); !q.isEmpty())
                    r.insert(QStringLiteral("title"), q);
            } else if (keyValue(line, QStringLiteral("message"), v)) {
                if (const QString q = quoted(v); !q.isEmpty())
                    r.insert(QStringLiteral("message"), q);
            } else if (keyValue(line, QStringLiteral("url"), v)) {
                if (const QString q = quoted(v); !q.isEmpty())
                    url = q;
            } else if (information && keyValue(line, QStringLiteral("application"), v)) {
                if (const QString w = hashWord(v); !w.isEmpty())
                    r.insert(QStringLiteral("application"), w);
            } else if (information && keyValue(line, QStringLiteral("version"), v)) {
                if (const QString q = quoted(v); !q.isEmpty())
                    r.insert(QStringLiteral("version"), q);
            } else if (information && keyValue(line, QStringLiteral("range"), v)) {
                if (const QString w = hashWord(v); !w.isEmpty())
                    r.insert(QStringLiteral("range"), w);
            }
        }
        // Both entries are written even when the block has no such line. The url may therefore be
        // empty, and the validation does not ask for it.
        r.insert(QStringLiteral("allService"), allService);
        r.insert(QStringLiteral("url"), url);
        records.append(r);
    }
    return records;
}

bool NotificationLogic::isValidAnnouncement(const QVariantMap& r)
{
    if (blank(r, "platform") || blank(r, "title") || blank(r, "message"))
        return false;
    const bool all = r.value(QStringLiteral("allService")).toBool();
    // Exactly one of the two must be given: a service id or "#all". A record with both, or with
    // neither, is refused.
    if (blank(r, "service") != all)
        return false;
    // The comparison is case-sensitive: "#android" is refused although the key in front of it may
    // have any letter case.
    static const QStringList platforms{"#all", "#Android", "#iPad", "#iPhone", "#Mac", "#Windows", "#AIR"};
    return platforms.contains(text(r, "platform"));
}

bool NotificationLogic::isValidInformation(const QVariantMap& r)
{
    // Information must meet all the rules of an announcement before its own three fields are
    // looked at.
    if (!isValidAnnouncement(r))
        return false;
    // The version is required even when the range is "#all", which does not compare it.
    if (blank(r, "application") || blank(r, "version") || blank(r, "range"))
        return false;
    static const QStringList applications{"#all", "#studio", "#player"};
    if (!applications.contains(text(r, "application")))
        return false;
    // The pattern is not anchored: "1.2.3b" passes because it contains three dotted numbers, "1.2"
    // does not.
    static const QRegularExpression versionLike(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+"));
    if (!versionLike.match(text(r, "version")).hasMatch())
        return false;
    static const QStringList ranges{"#all", "#equalTo", "#greaterThan", "#greaterThanOrEqualTo", "#lessThan",
                                    "#lessThanOrEqualTo"};
    return ranges.contains(text(r, "range"));
}

void NotificationLogic::readMessages(const QString& text)
{
    QVariantList announcements;
    for (const QVariant& r : readBlocks(text, QStringLiteral("announcement"), false)) {
        if (isValidAnnouncement(r.toMap()))
            announcements.append(r);
    }
    QVariantList information;
    for (const QVariant& r : readBlocks(text, QStringLiteral("information"), true)) {
        if (isValidInformation(r.toMap()))
            information.append(r);
    }
    // Both lists are replaced even when nothing valid was found, so no records of a previous text
    // remain.
    SystemParams::setAnnouncementList(announcements);
    SystemParams::setInformationList(information);
}

std::optional<QVariantMap> NotificationLogic::getNotification()
{
    if (g_shown)
        return std::nullopt;
    const QVariantList announcements = SystemParams::announcementList();
    // Runs from the end so that the record placed last in the text wins.
    for (qsizetype i = announcements.size() - 1; i >= 0; --i) {
        if (NotificationTargetLogic::isTargetAnnouncement(announcements.at(i), int(i), announcements))
            return announcements.at(i).toMap();
    }
    // Reached only when no announcement applies, so information never takes precedence over an
    // announcement.
    const QVariantList information = SystemParams::informationList();
    for (qsizetype i = information.size() - 1; i >= 0; --i) {
        if (NotificationTargetLogic::isTargetInformation(information.at(i), int(i), information))
            return information.at(i).toMap();
    }
    return std::nullopt;
}

void NotificationLogic::setShown(bool shown) { g_shown = shown; }
bool NotificationLogic::shown() { return g_shown; }
