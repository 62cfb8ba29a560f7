/*
 * Turns the keyed text of a service block into a ServiceList entry. A QVariantMap sorts by key, so
 * the order of arrival is kept apart in m_serviceListOrder.
 */
#include "shell/login/LoginInfo.h"

namespace {

QString textOf(const QVariantMap& block, const QString& key)
{
    return block.value(key).toString();
}

} // namespace

QStringList LoginInfo::parseIdList(const QString& value)
{
    QStringList ids;
    // Empty pieces are kept: "12",,"34" gives 12, an empty text and 34. An empty value gives a
    // list of one empty text, not an empty list.
    const QStringList pieces = value.split(QLatin1Char(','));
    for (const QString& piece : pieces) {
        const qsizetype first = piece.indexOf(QLatin1Char('"'));
        const qsizetype last = piece.lastIndexOf(QLatin1Char('"'));
        // At least one character must stand between the two quotes.
        if (first >= 0 && last - first >= 2)
            ids.append(piece.mid(first + 1, last - first - 1));
        else
            ids.append(QStringLiteral(""));
    }
    return ids;
}

void LoginInfo::addServiceList(const QVariantMap& block)
{
    const QString id = textOf(block, QStringLiteral("#serviceID"));
    if (id.isEmpty())
        return;

    QString contentDownload = textOf(block, QStringLiteral("#contentDownload"));
    if (contentDownload.isEmpty())
        contentDownload = QStringLiteral("#enable");

    QVariantMap entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("name"), textOf(block, QStringLiteral("#serviceName")));
    entry.insert(QStringLiteral("classId"), parseIdList(textOf(block, QStringLiteral("#classID"))));
    entry.insert(QStringLiteral("groupId"), parseIdList(textOf(block, QStringLiteral("#groupID"))));
    entry.insert(QStringLiteral("contentDownload"), contentDownload);

    // Tested before the insert below, after which the id would look known and never enter the
    // order.
    if (!m_serviceList.contains(id))
        m_serviceListOrder.append(id);
    m_serviceList.insert(id, entry);
}
