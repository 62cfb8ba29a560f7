/*
 * Reads menu files for one screen, turns their rows into displayable items and posts the access
 * log. A read hands ReadKVFFile a callback; the reply is parsed into the shared MenuViewInfo model
 * and then one of two follow-ups given by the screen runs, setMenuInfo after a first read or
 * showMenuList after a reload. The screen later sends the model's items through checkMenuInfo
 * before it shows them. The selected service and the session are not held here but fetched from
 * SystemParams when needed, so they must be set before a read or a check starts. The background
 * choice, the log form and the mask are plain calculations without state.
 */
#include "menus/ClassListLogic.h"

#include "menus/MenuAlignment.h"
#include "menus/MenuFileText.h"
#include "menus/MenuViewInfo.h"
#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/Const.h"
#include "shell/text/LocalizeHelper.h"
#include "shell/login/LoginInfo.h"
#include "shell/core/MenuType.h"
#include "shell/net/NetworkHelper.h"
#include "shell/core/SystemParams.h"

#include <QPointer>

#include <cmath>

namespace {

// Item keys as they stand in a parsed menu, with the leading "#". kServiceId, kClassId and
// kGroupId have a second role: they are also the values of "#auth" that say which key the
// permission check goes by.
const QString kType = QStringLiteral("#type");
const QString kTitle = QStringLiteral("#title");
const QString kComment = QStringLiteral("#comment");
const QString kAlignment = QStringLiteral("#alignment");
const QString kAuth = QStringLiteral("#auth");
const QString kServiceId = QStringLiteral("#serviceID");
const QString kClassId = QStringLiteral("#classID");
const QString kGroupId = QStringLiteral("#groupID");
const QString kMenuId = QStringLiteral("#menuID");
const QString kUrl = QStringLiteral("#url");
const QString kChannelId = QStringLiteral("#channelID");
const QString kSorvantiId = QStringLiteral("#sorvantiID");
const QString kDownloadId = QStringLiteral("#downloadID");

// The passed values of an access log, by the item keys they come from.
void pass(QVariantMap& values, const QVariantMap& item, const QString& key)
{
    // mid(1) drops the "#", so "#menuID" arrives as "menuID", the spelling accessLogForm looks up.
    // A key the item lacks stays absent instead of turning into an empty value.
    if (item.contains(key))
        values.insert(key.mid(1), item.value(key));
}

QString text(const QVariantMap& values, const QString& key)
{
    // An absent key gives an invalid QVariant and thus an empty string, so callers can treat
    // absent and empty alike with isEmpty().
    return values.value(key).toString();
}

} // namespace

ClassListLogic::ClassListLogic(MenuViewInfo& model, ComuServerHelper* comuHelper, Action setMenuInfo,
                               Action showMenuList, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_comuHelper(comuHelper)
    , m_setMenuInfo(std::move(setMenuInfo))
    , m_showMenuList(std::move(showMenuList))
{
}

// Hangs the caller's failure handler on a loader and hands the same loader back, so the read
// methods can return it directly. A null loader or an empty handler passes through unchanged.
ClassListLogic::Loader ClassListLogic::keep(Loader loader, const FailFunc& fail)
{
    if (!loader || !fail)
        return loader;
    // fail is captured by copy because the listener may run long after the caller's reference has
    // ended; of the failure, just its code is passed on.
    auto listener = [fail](const platform::HttpFailure& failure) { fail(failure.code); };
    // A handler that answers the failure itself takes the place of the connect error.
    if (NetworkHelper::ownsFailure(fail))
        loader->setFailListener(std::move(listener));
    else
        loader->addFailListener(std::move(listener));
    return loader;
}

// Builds the reply callback of one read. The selected service is noted now and compared when the
// reply comes: a read begun under "A" and answered after a switch to "B" returns before it can
// touch the model.
ReadKVFFile::TextFunc ClassListLogic::getCbMethod(bool isReload)
{
    const QString service = SystemParams::ServiceId();
    // The QPointer turns null when the logic is destroyed, so a late reply finds no object instead
    // of a dangling one.
    QPointer<ClassListLogic> self(this);
    return [self, service, isReload](const QString& text) {
        if (!self || SystemParams::ServiceId() != service)
            return;
        if (isReload)
            self->cbReloadMenu(text);
        else
            self->cbReadMenu(text);
    };
}

// serviceId says what to fetch, while the late-reply test in getCbMethod goes by the selected
// service. Callers therefore select the service first and then read it.
ClassListLogic::Loader ClassListLogic::readMainMenu(const QString& serviceId, bool isReload, FailFunc fail)
{
    return keep(ReadKVFFile::readMainMenu(serviceId, getCbMethod(isReload), this), fail);
}

ClassListLogic::Loader ClassListLogic::readSubMenu(const QString& serviceId, const QString& menuId, bool isReload,
                                                   FailFunc fail)
{
    return keep(ReadKVFFile::readSubMenu(serviceId, menuId, getCbMethod(isReload), this), fail);
}

ClassListLogic::Loader ClassListLogic::readBuyLessonMenu(const QString& serviceId, const QString& userId,
                                                         const QString& discernmentId, bool isReload, FailFunc fail)
{
    return keep(ReadKVFFile::readBuyLessonMenu(serviceId, userId, discernmentId, getCbMethod(isReload), this), fail);
}

void ClassListLogic::readIdentificationID(const QString& loginId, const QString& password, Action after,
                                          StatusFunc errorFunc, FailFunc fail)
{
    // The follow-up lives in a member, not in the callback. A second call before the first reply
    // replaces it, and whichever reply comes next runs the newer one.
    m_afterCbIdentification = std::move(after);
    // errorFunc goes two ways: to the reader for its own status errors, and into the callback for
    // a reply that came but holds no id.
    ReadKVFFile::readIdentificationID(
        loginId, password, [this, errorFunc](const QString& text) { cbReadIdentification(text, errorFunc); },
        errorFunc, std::move(fail), this);
}

void ClassListLogic::cbReadIdentification(const QString& text, const StatusFunc& errorFunc)
{
    // Uses the m_checkDate left by the last readMenuList and takes no new one; before a first menu
    // read it is empty, which stands for the device clock.
    const QString filtered = CommonHelper::editValidTimeData(text, m_checkDate);
    const QVariantMap record = MenuFileText::readSuccess(filtered);
    const QString id = record.value(QStringLiteral("#ID")).toString();
    // Without an id the catalogue could only be asked for as the user "null".
    if (id.isEmpty()) {
        // Status 200 because a reply did arrive; what is missing is the id inside it.
        if (errorFunc)
            errorFunc(200);
        return;
    }
    // Stored before the follow-up runs, because the screen's callBackIdentification fetches the id
    // from SystemParams again rather than getting it as an argument.
    SystemParams::setIdentificationId(id);
    if (m_afterCbIdentification)
        m_afterCbIdentification();
}

// The header goes into the model before the rows are read, since the follow-up at the end of
// readMenuList takes the background, the logo link and the refresh period from it.
void ClassListLogic::cbReadMenu(const QString& text)
{
    MenuFileText::readHeader(text, m_model);
    readMenuList(text, m_setMenuInfo);
}

// Leaves the header of the reply unread, so background, logo link and refresh period keep the
// values of the last full read while the rows are renewed.
void ClassListLogic::cbReloadMenu(const QString& text)
{
    readMenuList(text, m_showMenuList);
}

void ClassListLogic::readMenuList(const QString& text, const Action& after)
{
    // Cleared first, or a menu read under the device clock would be filtered by the server time of
    // an earlier read.
    m_checkDate.reset();
    m_backData.clear();
    const std::optional<LoginInfo> session = SystemParams::loginInfo();
    // A missing session counts as server time: m_checkDate stays empty only for a session whose
    // TimeMode is USED_LOCAL_TIME.
    if (!session || session->TimeMode() != ComuServerHelper::USED_LOCAL_TIME) {
        m_backData = text;
        m_checkDate = ReadKVFFile::serverNowMs();
    }
    // The model must hold the new items before the follow-up runs, because showMenuList builds its
    // rows from the model and not from the text.
    m_model.setMenuItem(MenuFileText::readItems(CommonHelper::editValidTimeData(text, m_checkDate)));
    if (after)
        after();
}

// Completes one item for display and says whether it is shown. The item is changed even when the
// answer is false, so a caller drops a rejected one. The screen passes the number of rows accepted
// so far as index, which leaves no gaps: of A, B, C with B rejected, C gets 1.
bool ClassListLogic::checkMenuInfo(int index, QVariantMap& item) const
{
    item.insert(QStringLiteral("index"), index);
    // A title that is present but empty hides the row; an item without the title key goes on.
    if (item.contains(kTitle) && item.value(kTitle).toString().isEmpty())
        return false;

    const std::optional<LoginInfo> session = SystemParams::loginInfo();
    const QVariantMap services = session ? session->ServiceList() : QVariantMap();
    const QString auth = item.value(kAuth).toString();
    // Looks in the selected service's record, for example whether its "classId" list contains the
    // item's "#classID" value. Without a session, or without a record for the service, the answer
    // is false.
    auto listHolds = [&](const QString& listKey, const QString& itemKey) {
        const auto entry = services.constFind(SystemParams::ServiceId());
        if (entry == services.cend())
            return false;
        return entry->toMap().value(listKey).toStringList().contains(item.value(itemKey).toString());
    };
    // "#auth" picks the key to test. When it names none of the three, or one the item does not
    // have, no test applies and the row stays in.
    if (auth == kServiceId && item.contains(kServiceId)) {
        if (!services.contains(item.value(kServiceId).toString()))
            return false;
    } else if (auth == kClassId && item.contains(kClassId)) {
        if (!listHolds(QStringLiteral("classId"), kClassId))
            return false;
    } else if (auth == kGroupId && item.contains(kGroupId)) {
        if (!listHolds(QStringLiteral("groupId"), kGroupId))
            return false;
    }

    // Overwrites the raw alignment with its style, so an item should come through here once from
    // its raw form. showMenuList ensures that by working on a copy of the model's item.
    item.insert(kAlignment, MenuAlignment::styleOf(item.value(kAlignment).toString()));

    const QString type = item.value(kType).toString();
    QString icon;
    if (type == MenuType::MENU_KIND_LIVE)
        icon = LocalizeHelper::localImage(QStringLiteral("assets/menuLive.png"));
    else if (type == MenuType::MENU_KIND_OD)
        icon = LocalizeHelper::localImage(QStringLiteral("assets/menuOD.png"));
    else if (type == MenuType::MENU_KIND_KOUSHI)
        icon = LocalizeHelper::localImage(QStringLiteral("assets/menuKoushi.png"));
    else if (type == MenuType::MENU_KIND_HP)
        icon = LocalizeHelper::localImage(QStringLiteral("assets/menuLink.png"));
    else if (type == MenuType::MENU_KIND_MENU || type == MenuType::MENU_KIND_MARKER)
        icon = QStringLiteral("assets/menuMenu.png");
    else if (type == MenuType::MENU_KIND_BUY)
        icon = QStringLiteral("assets/icon_not_purchased.png");
    else if (type == MenuType::MENU_KIND_BOUGHT)
        icon = QStringLiteral("assets/icon_purchased.png");
    else if (type != MenuType::MENU_KIND_MSG)
        return false;
    // A MENU_KIND_MSG row is accepted without a picture and gets no "icon" key, whereas a type not
    // named above has already been rejected.
    if (!icon.isEmpty())
        item.insert(QStringLiteral("icon"), icon);

    // A missing comment becomes one ideographic space (U+3000), so the row still has a non-empty
    // comment; one that is present but empty is left as it is.
    if (!item.contains(kComment))
        item.insert(kComment, QString(QChar(0x3000)));
    return true;
}

// The order matters: an empty "#passwd" hides a filled "#keyword" beside it, and the empty result
// makes checkKeyword go on without a popup.
QString ClassListLogic::getKeyword(const QVariantMap& item)
{
    if (item.contains(QStringLiteral("#passwd")))
        return item.value(QStringLiteral("#passwd")).toString();
    if (item.contains(QStringLiteral("#keyword")))
        return item.value(QStringLiteral("#keyword")).toString();
    return QStringLiteral("");
}

// Logs the outcome of the "#auth" test. "#auth" itself is passed along because accessLogForm
// decides by it whether the class or the group id goes out.
void ClassListLogic::sendAutoLogMessage(bool result, const QVariantMap& item, ReplyFunc success, ReplyFunc failure,
                                        FailFunc fail)
{
    QVariantMap values;
    for (const QString& key : {kAuth, kServiceId, kClassId, kGroupId, kMenuId, kUrl})
        pass(values, item, key);
    sendLogMessage(Const::LOG_TYPE_AUTO, result, values, std::move(success), std::move(failure), std::move(fail));
}

void ClassListLogic::sendKeywordLogMessage(bool result, const QVariantMap& item, ReplyFunc success,
                                           ReplyFunc failure, FailFunc fail)
{
    // The service is the selected one, not the item's own "#serviceID". No "auth" is passed, so
    // this log's form has neither a classid nor a groupid.
    QVariantMap values{{QStringLiteral("serviceID"), SystemParams::ServiceId()}};
    for (const QString& key : {kChannelId, kSorvantiId, kDownloadId, kMenuId, kUrl})
        pass(values, item, key);
    sendLogMessage(Const::LOG_TYPE_KEYWORD, result, values, std::move(success), std::move(failure),
                   std::move(fail));
}

void ClassListLogic::sendDownloadLogMessage(bool result, const QString& downloadId)
{
    sendLogMessage(Const::LOG_TYPE_DOWNLOAD, result, {{QStringLiteral("downloadID"), downloadId}}, {}, {});
}

// Renames the passed values to the form's lower-case fields. With auth "#classID", classID "c1"
// and groupID "g1" the form gets classid=c1 and no groupid, because the auth value names the
// class.
QVariantMap ClassListLogic::accessLogForm(const QString& type, bool result, const QVariantMap& values)
{
    const std::optional<LoginInfo> session = SystemParams::loginInfo();
    QVariantMap form{{QStringLiteral("sessionid"), session ? session->SessionId() : QStringLiteral("")},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("result"), result ? QStringLiteral("true") : QStringLiteral("false")}};
    // Sent even when empty, as long as it was passed; the optional fields below are left out when
    // empty.
    if (values.contains(QStringLiteral("serviceID")))
        form.insert(QStringLiteral("serviceid"), text(values, QStringLiteral("serviceID")));
    const QString auth = text(values, QStringLiteral("auth"));
    if (auth == kClassId && values.contains(QStringLiteral("classID")))
        form.insert(QStringLiteral("classid"), text(values, QStringLiteral("classID")));
    else if (auth == kGroupId && values.contains(QStringLiteral("groupID")))
        form.insert(QStringLiteral("groupid"), text(values, QStringLiteral("groupID")));
    static const std::pair<QString, QString> optional[] = {{QStringLiteral("menuID"), QStringLiteral("menuid")},
                                                            {QStringLiteral("url"), QStringLiteral("url")},
                                                            {QStringLiteral("downloadID"), QStringLiteral("downloadid")}};
    for (const auto& [from, to] : optional) {
        const QString value = text(values, from);
        if (!value.isEmpty())
            form.insert(to, value);
    }
    // A download id rules out a lesson id. Otherwise channel and lesson share the field
    // "sorvantiid" and the channel wins: channelID "c7" with sorvantiID "l3" sends c7.
    if (!form.contains(QStringLiteral("downloadid"))) {
        const QString channel = text(values, QStringLiteral("channelID"));
        const QString lesson = text(values, QStringLiteral("sorvantiID"));
        if (!channel.isEmpty())
            form.insert(QStringLiteral("sorvantiid"), channel);
        else if (!lesson.isEmpty())
            form.insert(QStringLiteral("sorvantiid"), lesson);
    }
    return form;
}

void ClassListLogic::sendLogMessage(const QString& type, bool result, const QVariantMap& values, ReplyFunc success,
                                    ReplyFunc failure, FailFunc fail)
{
    // result is the outcome being logged, not the server's answer. It selects which callback sees
    // the reply, and that callback must look into the text itself to find an error.
    ReplyFunc reply = result ? std::move(success) : std::move(failure);
    NetworkHelper::post(
        SystemParams::IdAuthUrl(), accessLogForm(type, result, values),
        [reply](const QString& text) {
            if (reply)
                reply(text);
        },
        {}, std::move(fail), this);
}

QString ClassListLogic::getBackgroundUrl(int width, int height) const
{
    return backgroundUrlFor(m_model.BackGroundURL(), width, height);
}

QString ClassListLogic::backgroundUrlFor(const QString& url, int width, int height)
{
    if (url.isEmpty())
        return QStringLiteral("");
    const double d43 = std::abs(width / 4.0 - height / 3.0);
    const double d169 = std::abs(width / 16.0 - height / 9.0);
    if (d169 > d43)
        return url;
    // Only a "." of the last path segment names the extension; a host's dots do not.
    qsizetype end = url.size();
    // end becomes the earlier of "#" and "?", so slashes and dots in a query or fragment are not
    // taken for parts of the path.
    for (QChar stop : {u'#', u'?'}) {
        const qsizetype at = url.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    // The search starts after "://", so the slash found is the first one behind the host. A URL
    // without a scheme is a path from position 0; a host without a path gives -1 and is returned
    // unchanged.
    const qsizetype pathFrom = schemeEnd >= 0 && schemeEnd < end ? url.indexOf(u'/', schemeEnd + 3) : 0;
    if (pathFrom < 0 || pathFrom >= end)
        return url;
    // In "img/v1.2/bg.png" the last segment starts at 9 and the dot is at 11, giving
    // "img/v1.2/bg-169.png". In "img/v1.2/bg" the last dot is at 6, before the segment, so nothing
    // is inserted.
    const qsizetype segment = url.lastIndexOf(u'/', end - 1);
    const qsizetype segmentFrom = segment >= pathFrom ? segment + 1 : pathFrom;
    const qsizetype dot = url.lastIndexOf(u'.', end - 1);
    if (dot < segmentFrom)
        return url;
    return url.left(dot) + QStringLiteral("-169") + url.mid(dot);
}

// Returns the strips above, left of, below and right of the port. A 400 x 300 port at (100, 50) on
// 1280 x 700 gives 1280 x 50 at the top, 100 x 300 on the left, 1280 x 350 from y 350 and 780 x
// 300 from x 500. The port has to lie inside the screen, or a strip gets a negative size.
QList<QRect> ClassListLogic::makeHLSMask(const QRectF& port, const QRectF& screen)
{
    const int top = static_cast<int>(port.top());
    const int left = static_cast<int>(port.left());
    const int height = static_cast<int>(port.height());
    const int bottom = static_cast<int>(port.top() + port.height());
    const int right = static_cast<int>(port.left() + port.width());
    const int sw = static_cast<int>(screen.width());
    const int sh = static_cast<int>(screen.height());
    return {QRect(0, 0, sw, top), QRect(0, top, left, height), QRect(0, bottom, sw, sh - bottom),
            QRect(right, top, sw - right, height)};
}
