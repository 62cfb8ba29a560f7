/*
 * Turns the text of a service list into the addresses, per-service tables and time zones held by
 * SystemParams. The text is parsed into local copies, which are stored together at the end, and
 * the caller's callback runs after that. The root, shop and setup tables are rebuilt from each
 * list, while the time zones and the web application's address start from their current values and
 * survive where the list gives none.
 */
#include "shell/login/ServiceListLogic.h"

#include "shell/core/Const.h"
#include "shell/net/KvfText.h"
#include "shell/start/NotificationLogic.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"


namespace {

bool isLineEnd(QChar c)
{
    // Besides CR and LF, the Unicode line separator (U+2028) and paragraph separator (U+2029) end
    // a line.
    return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029);
}

} // namespace

ServiceListLogic::ServiceListLogic(QObject* parent)
    : QObject(parent)
{
}

void ServiceListLogic::readServiceList(const QString& appKey, std::function<void()> afterCbServiceList)
{
    ReadKVFFile::readServiceList(
        [appKey, after = std::move(afterCbServiceList)](const QString& text) {
            cbReadServiceList(text, appKey);
            if (after)
                after();
        },
        this);
}

void ServiceListLogic::cbReadServiceList(const QString& text, const QString& appKey)
{
    NotificationLogic::readMessages(text);
    SystemParams::Table roots;
    SystemParams::Table shops;
    SystemParams::Table setups;
    SystemParams::Table zones = SystemParams::timeZoneDesignationList();
    QString webApp = SystemParams::WebAppUrl();
    QString defaultZone = SystemParams::timeZoneDesignation();
    // Empty values are not stored: a service without a shop address has no entry in shops, and one
    // without a time zone keeps the entry it had.
    const auto put = [](SystemParams::Table& table, const QString& id, const QString& value) {
        if (!value.isEmpty())
            table.insert(id, value);
    };
    for (const QString& block : KvfText::blocks(text, QStringLiteral("distribution"))) {
        const QString distributionId = KvfText::quotedValue(block, QStringLiteral("distributionID"));
        const QString zone = timeZoneValue(block);
        // The default distribution carries application-wide values and not those of a service, so
        // it is kept out of the tables. If several such blocks give a value, the last one counts.
        if (distributionId == Const::DEFAULT_DISTRIBUTION_ID) {
            const QString url = KvfText::quotedValue(block, appKey, true);
            if (!url.isEmpty())
                webApp = url;
            if (!zone.isEmpty())
                defaultZone = zone;
            continue;
        }
        const QString serviceId = KvfText::quotedValue(block, QStringLiteral("serviceID"));
        put(roots, serviceId, KvfText::quotedValue(block, QStringLiteral("rootURL")));
        put(shops, serviceId, KvfText::quotedValue(block, QStringLiteral("ecURL")));
        put(setups, serviceId, KvfText::quotedValue(block, QStringLiteral("setupConfigURL")));
        put(zones, serviceId, zone);
    }
    // The paths below are appended directly, so the base must end in a slash: "host/app" becomes
    // "host/app/". This has to come before the four addresses are built.
    if (!webApp.endsWith(u'/'))
        webApp += u'/';
    SystemParams::setRootUrlList(roots);
    SystemParams::setEcUrlList(shops);
    SystemParams::setSetupUrlList(setups);
    SystemParams::setTimeZoneDesignationList(zones);
    SystemParams::setTimeZoneDesignation(defaultZone);
    SystemParams::setWebAppUrl(webApp);
    SystemParams::setAuthUrl(webApp + Const::PATH_LOGIN_AUTH);
    SystemParams::setIdAuthUrl(webApp + Const::PATH_ID_AUTH);
    SystemParams::setSessionUrl(webApp + Const::PATH_SESSION_CHECK);
    SystemParams::setIdCheckUrl(webApp + Const::PATH_ID_CHECK);
}

QString ServiceListLogic::timeZoneValue(const QString& block)
{
    static const QString head = QStringLiteral("#timeZoneDesignation");
    QString result = QStringLiteral("");
    qsizetype from = 0;
    while (from < block.size()) {
        const qsizetype at = block.indexOf(head, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Moves past this match before any test, so a rejected line cannot be found again and loop
        // forever.
        from = at + 1;
        if (!KvfText::isLineStart(block, at))
            continue;
        qsizetype p = at + head.size();
        while (p < block.size() && (block.at(p) == u' ' || block.at(p) == u'\t'))
            ++p;
        // The colon and the opening quote must be neighbours; p stays on the colon, so the value
        // starts at p + 2.
        if (p + 1 >= block.size() || block.at(p) != u':' || block.at(p + 1) != u'"')
            continue;
        qsizetype lineEnd = p;
        while (lineEnd < block.size() && !isLineEnd(block.at(lineEnd)))
            ++lineEnd;
        // Searching back from the line's end lets the value hold quotes itself: :"a"b" gives a"b.
        // If the opening quote at p + 1 is the only one found, the line is skipped.
        const qsizetype close = block.lastIndexOf(u'"', lineEnd - 1);
        if (close <= p + 1)
            continue;
        const QString value = block.mid(p + 2, close - p - 2);
        // An empty pair of quotes does not erase a value found on an earlier line.
        if (!value.isEmpty())
            result = value;
    }
    return result;
}
