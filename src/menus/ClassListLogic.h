#pragma once

#include "shell/core/ILogic.h"
#include "shell/net/ReadKVFFile.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class ComuServerHelper;
class MenuViewInfo;

// The menu logic of one menu screen: reads of the menu files into the screen's model,
// the item check, the keyword, the access log, the identification reply, the background
// choice and the live preview's mask.
//
// A reply that arrives after the selected service changed is dropped: its rows belong to
// a service the screen no longer shows. Reads end silently with the logic.
class ClassListLogic : public QObject, public ILogic
{
    Q_OBJECT

public:
    using Loader = ReadKVFFile::Loader;
    using Action = std::function<void()>;
    using ReplyFunc = std::function<void(const QString&)>;
    using StatusFunc = std::function<void(int)>;
    // A request that got no reply (the shell raises the connect error after it).
    using FailFunc = std::function<void(int)>;

    ClassListLogic(MenuViewInfo& model, ComuServerHelper* comuHelper, Action setMenuInfo, Action showMenuList,
                   QObject* parent = nullptr);

    Loader readMainMenu(const QString& serviceId, bool isReload, FailFunc fail = {});
    Loader readSubMenu(const QString& serviceId, const QString& menuId, bool isReload, FailFunc fail = {});
    Loader readBuyLessonMenu(const QString& serviceId, const QString& userId, const QString& discernmentId,
                             bool isReload, FailFunc fail = {});
    // A reply without an id goes to errorFunc as a failed identification.
    void readIdentificationID(const QString& loginId, const QString& password, Action after = {},
                              StatusFunc errorFunc = {}, FailFunc fail = {});

    // Stores index, rewrites the alignment, sets the icon; false: the item is not shown.
    bool checkMenuInfo(int index, QVariantMap& item) const;
    // "#passwd" when present (even empty), else "#keyword", else "".
    static QString getKeyword(const QVariantMap& item);

    void sendAutoLogMessage(bool result, const QVariantMap& item, ReplyFunc success, ReplyFunc failure,
                            FailFunc fail = {});
    void sendKeywordLogMessage(bool result, const QVariantMap& item, ReplyFunc success, ReplyFunc failure,
                               FailFunc fail = {});
    void sendDownloadLogMessage(bool result, const QString& downloadId);
    // values: the passed values under "serviceID", "auth", "classID", "groupID", "menuID",
    // "url", "downloadID", "channelID", "sorvantiID"; a value not in the map is not passed.
    virtual void sendLogMessage(const QString& type, bool result, const QVariantMap& values, ReplyFunc success,
                                ReplyFunc failure, FailFunc fail = {});
    // The form of one access log.
    static QVariantMap accessLogForm(const QString& type, bool result, const QVariantMap& values);

    virtual void cbReadMenu(const QString& text);
    virtual void cbReloadMenu(const QString& text);
    virtual void readMenuList(const QString& text, const Action& after);

    QString getBackgroundUrl(int width, int height) const;
    // The picture for a stage of that size: "-169" before the last "." of the last path
    // segment when the stage is nearer 16:9 than 4:3.
    static QString backgroundUrlFor(const QString& url, int width, int height);
    // Four rectangles that cover the screen except the port.
    static QList<QRect> makeHLSMask(const QRectF& port, const QRectF& screen);

    // The "now" of the last item parse: none for the device clock.
    std::optional<qint64> checkDate() const { return m_checkDate; }

private:
    Loader keep(Loader loader, const FailFunc& fail);
    ReadKVFFile::TextFunc getCbMethod(bool isReload);
    void cbReadIdentification(const QString& text, const StatusFunc& errorFunc);

    MenuViewInfo& m_model;
    ComuServerHelper* m_comuHelper;
    Action m_setMenuInfo;
    Action m_showMenuList;
    Action m_afterCbIdentification;
    std::optional<qint64> m_checkDate;
    QString m_backData;
};
