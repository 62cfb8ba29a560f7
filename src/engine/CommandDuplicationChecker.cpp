/*
 * Tells whether a received text only repeats chat that its senders sent last. Chat messages are
 * grouped by sender and compared with the lists kept from earlier calls; a text with news replaces
 * those lists, so each call affects the next.
 */
#include "engine/CommandDuplicationChecker.h"

#include "engine/CommandParser.h"

#include <QList>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace {

const QString kCommand = QStringLiteral("#command");
const QString kData = QStringLiteral("#data");
const QString kName = QStringLiteral("#name");
const QString kMsg = QStringLiteral("#msg");

bool isChatMessage(const QVariantMap& message)
{
    const QString command = message.value(kCommand).toString();
    return command.contains(QLatin1String("#showstudentsrespons"))
        || command.contains(QLatin1String("#showprivstudentsrespons"));
}

bool isChoiceAnswer(const QString& msg)
{
    // "2. yes" counts; "5." and "12." do not.
    return msg.size() >= 2 && msg.at(0) >= u'1' && msg.at(0) <= u'4' && msg.at(1) == u'.';
}

} // namespace

bool CommandDuplicationChecker::isDuplicatedCommand(const QString& text)
{
    // The chat messages of the text grouped by sender name, names in order of appearance.
    QList<std::pair<QString, QVariantList>> groups;
    const QVariantList messages = CommandParser::createMsgList(text);
    for (const QVariant& item : messages) {
        const QVariantMap message = item.toMap();
        if (!isChatMessage(message))
            continue;
        const QVariantMap data = message.value(kData).toMap();
        // Skipped answers are neither compared nor remembered, so the same choice may be sent
        // again.
        if (m_isShowSelection && isChoiceAnswer(data.value(kMsg).toString()))
            continue;
        const QString name = data.value(kName).toString();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
        if (it == groups.end()) {
            groups.append({name, {}});
            it = groups.end() - 1;
        }
        it->second.append(message);
    }
    // Needed before all_of, which is true for an empty list and would report a text without chat
    // as a repeat.
    if (groups.isEmpty())
        return false;

    const bool repeat = std::all_of(groups.cbegin(), groups.cend(), [&](const auto& g) {
        const auto last = m_lastBySender.constFind(g.first);
        return last != m_lastBySender.constEnd() && last.value() == g.second;
    });
    if (repeat)
        return true;
    // One changed sender makes the whole text new. Only the latest list is kept, so A, B, A is no
    // repeat.
    for (const auto& g : std::as_const(groups))
        m_lastBySender.insert(g.first, g.second);
    return false;
}
