#pragma once

#include "menus/ClassListLogic.h"
#include "menus/IClassListHost.h"
#include "menus/MenuViewInfo.h"
#include "platform/net/HttpClient.h"
#include "platform/time/Scheduler.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/device/DownloadLogic.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <memory>
#include <vector>

class ComuServerHelper;
class LoginLogic;
class MenuCalloutView;
class MenuScreenHost;

// The controller base of the menu and buy screens: the screen's life (creation,
// activation, deactivation, removal), the session re-validation and the read of the
// current menu, the header, the refresh timer and the rows; then the tap on a row (its
// authorisation rule, keyword and session check) and the action of its type, and the
// start URL's action at creation.
//
// Everything the screen shows and every shell service goes through the host. After the
// screen's removal nothing it started acts: reads are closed and replies are dropped.
class CommonClassListController : public CommonMainViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(MenuScreenHost* screen READ screenHost CONSTANT)
    Q_MOC_INCLUDE("menus/MenuScreenHost.h")

public:
    // The lesson screens, pushed by kind with the lesson start data {playMode, classID}.
    static const QString LESSON_VIEW; // "LessonView"
    static const QString MOVIE_VIEW;  // "MovieView"
    static const QString LOAD_MENU_BUY; // "Buy"

    // nextViewClass: the kind pushed for lesson items. osType: the concrete screen's
    // operating-system word, with which the menu model is built.
    CommonClassListController(IClassListHost& host, const QString& nextViewClass, const QString& osType,
                              QObject* parent = nullptr);
    ~CommonClassListController() override;

    // The kind a menu screen built now opens lessons in: the movie screen while a start
    // URL with the play view "movie" waits (unless "#movie" is excluded), else the lesson
    // screen.
    static QString lessonViewFor(const QStringList& excludedTypes);

    // The row renderer of an item in a list of rowCount rows: the rows form one panel
    // with rounded outer corners.
    static QString selectMenuRenderer(const QVariantMap& item, int rowCount);
    static inline const QString RENDERER_ALL_CORNERS = QStringLiteral("MenuRendererAC");
    static inline const QString RENDERER_TOP_CORNERS = QStringLiteral("MenuRendererTC");
    static inline const QString RENDERER_BOTTOM_CORNERS = QStringLiteral("MenuRendererBC");
    static inline const QString RENDERER_SQUARE = QStringLiteral("MenuRenderer");

    virtual QStringList exclusionMenuTypes() const { return {}; }
    // The lesson download switch: off in the app (no row shows a download mark and every
    // on-demand row opens its lesson); a screen that turns it on downloads a lesson's
    // files when its row's download mark is tapped.
    virtual bool isDownlodable() const { return false; }

    // The view's creation, activation and removal reach the screen events below; so do
    // the application's deactivation and re-activation while the screen is shown.
    void initialized(QQuickItem* view, const QString& id) override;
    void viewActivated() override;

    // Screen events.
    void creationCompleteHandler() override;
    virtual void activateEvent();
    virtual void deactivateEvent();
    virtual void removingEvent();

    virtual void reloadMenu(bool isReload = false);
    virtual void reloadMenuOrIdentification(bool isReload = false);
    virtual void setMenuInfo();
    virtual void showMenuList();

    void callBackIdentification();
    void errorIdentification(int status);
    void errorNotGetEcUrl();
    void errorCantLoginBySessionId(int status);
    static bool checkMakeEcUrl(const QString& serviceId);

    // The service list: a user's change, and a committed selection.
    virtual void serviceChanged(const QVariantMap& service);
    virtual void serviceCommitted(const QVariantMap& service);
    // A tapped row: its item becomes menuInfo and the tap starts. x: where the tap landed
    // in a list of that width (-1 when not known).
    void menuRowCommitted(const QVariantMap& item, qreal x = -1, qreal listWidth = -1);
    // Whether the tap on menuInfo's row is a download tap: with the switch on, a tap in
    // the rightmost 60 pixels of a downloadable on-demand row. Sets the item's
    // "#downloadID" on a download tap and removes it otherwise.
    void checkClickDownload(qreal x, qreal listWidth);
    bool isClickDownload() const { return m_isClickDownload; }

    // The view's events, by the row's position in its list (and where in the row).
    Q_INVOKABLE void lstService_changeHandler(int index);
    Q_INVOKABLE void lstService_valueCommitHandler(int index);
    Q_INVOKABLE void lstMenu_valueCommitHandler(int index, qreal x = -1);
    // The gear image: opens the gear callout, or closes an open one without a choice.
    Q_INVOKABLE void imgConfig_clickHandler();
    // The screen's own button (the buy button, or the buy screen's class-list button).
    Q_INVOKABLE virtual void screenButton_clickHandler() {}
    // Closes the gear callout; a non-empty choice then goes to configCallout_closeHandler.
    void closeCallout(const QString& data = QString()) override;
    bool calloutOpen() const;
    // The gear callout's entries and height.
    virtual QVariantList calloutEntries() const { return {}; }
    virtual int calloutHeight() const { return 222; }
    virtual void configCallout_closeHandler(const QString& data) { Q_UNUSED(data) }

    virtual void selectMenu();
    virtual void actionMenu();
    virtual void checkKeyword(bool authFlg = false);
    virtual void autoAuthSucceedCallBack(const QString& reply);
    virtual void keywordAuthSucceedCallBack(const QString& reply);
    virtual void authFailedCallBack(const QString& reply);
    void checkPermission();

    // State, for the screens and tests.
    MenuViewInfo& menuViewInfo() { return m_menuViewInfo; }
    ClassListLogic& classLogic() { return *m_classLogic; }
    QVariantMap menuInfo() const { return m_menuInfo; }
    void setMenuInfoItem(const QVariantMap& item) { m_menuInfo = item; }
    QString nextViewClass() const { return m_nextViewClass; }
    bool isActiveFlg() const { return m_isActiveFlg; }
    // Between an activation and the next deactivation or the removal (isActiveFlg stays
    // set once the screen was first activated).
    bool isActive() const { return m_isActive; }
    bool isClickLesson() const { return m_isClickLesson; }
    bool isClickDuplicateDenial() const { return m_isClickDuplicateDenial; }
    bool isRemoved() const { return m_removed; }
    // The refresh timer: its period, and whether it runs.
    qint64 refreshPeriodMs() const { return m_timerPeriodMs; }
    bool refreshTimerRunning() const;
    const QVariantList& services() const { return m_services; }
    // The rows the menu list shows.
    const QVariantList& menuRows() const { return m_rows; }
    // The real screen's host, or null when the controller is driven by a recording one.
    MenuScreenHost* screenHost() const;
    // Every loader of this screen's menu reads, in the order they were started.
    const std::vector<ClassListLogic::Loader>& loaders() const { return m_loaders; }

protected:
    IClassListHost& host() { return m_host; }
    // True while the screen is not removed; every callback asks first.
    bool alive() const { return !m_removed; }
    void bringIntoSight();

private:
    // The lesson download chain: the confirmation, then one transfer after the other
    // behind the progress pop-up, ending finished, cancelled, broken or failed.
    using BytesFunc = std::function<void(const QByteArray&)>;
    using ErrorFunc = std::function<void(const QString&)>;
    void confirmDownload();
    void startDownload();
    void downloadClassInfo();
    void downloadAppendInfo();
    void downloadClassLog();
    void downloadQTSMT();
    void downloadMovieInfo();
    void downloadMovieFiles(int index);
    void downloadMovie();
    void downloadFileInfo();
    void downloadFiles(int index);
    void downloadFinish();
    void cancelFunc();
    void breakFunc();
    void systemErrorFunc(const QString& error);
    void clearDownloadInfo();
    void downloadProgress(qint64 received, qint64 total);
    // A transfer of url with that progress message: loadUrlRequest keeps the whole body
    // and stores it at storagePath (nothing when empty) before complete runs;
    // streamUrlRequest writes the body to storagePath as it arrives.
    void loadUrlRequest(const QString& url, const QString& message, const QString& storagePath, BytesFunc complete,
                        ErrorFunc error, const platform::HttpLimits& limits);
    void streamUrlRequest(const QString& url, const QString& message, const QString& storagePath,
                          std::function<void()> complete, ErrorFunc error);
    void transfer(const QString& url, const QString& message, const QString& storagePath, bool streamed,
                  BytesFunc complete, ErrorFunc error, const platform::HttpLimits& limits);
    void endTransfer();
    QString downloadLessonId() const;

    void actionUrlStart();
    void startRefreshTimer(qint64 periodMs);
    void stopRefreshTimer();
    // A request of this screen that got no reply.
    void transportFailed();
    // One of the screen's load-failure alerts at a time (see the .cpp).
    void showLoadAlert(const QString& message, std::function<void()> afterOk = {});
    ClassListLogic::FailFunc failHandler();
    void pushLesson(const QString& playMode, const QString& classId);
    template <typename Fn>
    auto guard(Fn fn);

    IClassListHost& m_host;
    QString m_nextViewClass;
    QVariantMap m_menuInfo;
    std::shared_ptr<IKeywordPopup> m_keyPopup;
    platform::TimerId m_reloadTimer = 0;
    qint64 m_timerPeriodMs = 0;
    bool m_isActiveFlg = false;
    bool m_isActive = false;
    bool m_isClickLesson = false;
    bool m_isClickDuplicateDenial = false;
    bool m_removed = false;
    bool m_logoTapAttached = false;
    MenuViewInfo m_menuViewInfo;
    std::vector<ClassListLogic::Loader> m_loaders;
    ComuServerHelper* m_comuHelper;
    DownloadLogic m_downloadLogic;
    LoginLogic* m_loginLogic;
    ClassListLogic* m_classLogic;
    QVariantList m_services;
    QVariantList m_rows;
    QPointer<MenuCalloutView> m_callout;
    bool m_appActive = true;
    bool m_loadAlertShown = false;

    // The lesson download.
    bool m_isClickDownload = false;
    bool m_isCancel = false;
    bool m_downloading = false;
    QString m_WBLibUrl;
    QString m_appendUrl;
    int m_appendCount = 1;
    QStringList m_readConfigUrls;
    QStringList m_fileList;
    std::unique_ptr<platform::HttpRequest> m_transfer;
    std::unique_ptr<QFile> m_streamFile;
};
