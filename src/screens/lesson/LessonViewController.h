#pragma once

#include "engine/IStudentLessonViewController.h"
#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/layout/LessonLayout.h"
#include "screens/layout/StageItemCtrl.h"
#include "screens/tiles/StudentLiveController.h"
#include "screens/upload/UploadViewController.h"
#include "screens/lesson/LessonScreenController.h"
#include "screens/lesson/OnDemandReplay.h"
#include "shell/core/User.h"

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AlertHelper;
class BoardLayers;
class ChatListModel;
class LessonParticipation;
class GrpResponse;
class LessonChat;
class MenuCalloutView;
class ReadyStrip;
class ScreenModeChanger;

// Controller of the lesson screen (LessonView), live and on-demand lessons: its set-up
// when the screen is created, its part of the start chain (the thumbnails, the lecture log
// filed for the replay) and the lesson start, the status request, the re-synchronisation
// (reload, and the re-activation of a live lesson), the entry of every command text of the
// channel, and the removal that ends everything the screen started.
class LessonViewController : public LessonScreenController, public IStudentLessonViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")
    Q_PROPERTY(ChatListModel* chatList READ chatList CONSTANT)
    Q_PROPERTY(QStringList chatTargets READ chatTargets NOTIFY chatTargetsChanged)
    Q_PROPERTY(GrpResponse* response READ response CONSTANT)
    Q_PROPERTY(int joinMode READ joinMode NOTIFY joinModeChanged)
    // The controllers of the two student video tiles and of the upload pop-up.
    Q_PROPERTY(StudentLiveController* studentLiveController READ studentLiveController CONSTANT)
    Q_PROPERTY(StudentLiveController* studentLiveController2 READ studentLiveController2 CONSTANT)
    Q_PROPERTY(UploadViewController* uploadController READ uploadController CONSTANT)
    // The open chapter list's controller; null while none is open.
    Q_PROPERTY(AnalysisLstViewController* analysisController READ analysisController NOTIFY analysisControllerChanged)

public:
    // The screen kind the menus push with the lesson start data {playMode, classID}.
    static inline const QString KIND = QStringLiteral("LessonView");
    static void registerView();

    static constexpr int MOVIE_X = LessonLayout::MOVIE_X;
    static constexpr int MOVIE_Y = LessonLayout::MOVIE_Y;
    static constexpr int DRAW_ZOOM_CNT = 2;
    static constexpr int DRAW_ZOOM_DELAY = 2;
    static constexpr int MOVIE_WIDTH = 120;
    static constexpr int MOVIE_HEIGHT = 90;
    static inline const QString STATE_KEY_16_9 = QStringLiteral("state16_9");
    static inline const QString STATE_KEY_4_3 = QStringLiteral("state4_3");
    // The replay of a recorded lesson's log follows the video at the stage's frame rate.
    static constexpr int FRAME_INTERVAL = 16;
    static constexpr qint64 IDLE_NOTICE_AFTER = 5 * 60 * 1000;
    // The re-synchronisation follows a re-activation after this long.
    static constexpr int RESYNC_DELAY = 1000;
    // A reload reconnects the channel once the server has answered what was written on the
    // old connection, checked this often, or after the limit.
    static constexpr int WRITE_ANSWER_POLL = 10;
    static constexpr int WRITE_ANSWER_LIMIT = 2000;
    // No wait of a start or a re-synchronisation stays up longer than this.
    static constexpr int WAIT_LIMIT = 30000;
    // The chat area's place while the soft keyboard is shown.
    static constexpr int CHAT_KEYBOARD_Y = 150;

    explicit LessonViewController(QObject* parent = nullptr);
    ~LessonViewController() override;

    QQuickItem* targetView() const override { return view(); }
    void initialized(QQuickItem* view, const QString& id) override;
    bool initMode() const override;
    LectureLogic* makeLectureLogicInstance() override;
    void creationCompleteHandler() override;

    // The board pictures into the thumbnails; while the screen starts, the start chain goes on.
    void completeLoadFiles() override;
    void setScHelper(CommandControlHelper* helper) override;
    void readQTSMTData() override;
    void startLesson() override;

    // Status request to the lecturer.
    void SyncNowLesson();
    // Re-synchronisation: status request, video and command channel reconnected.
    void SyncAll();

    // The application's and the screen's activation notices of a live lesson.
    void onActivateEvent();
    void onDeactiveEvent();
    void onViewDeactivateEvent();
    void onKeyboardChange(const QRectF& keyboard);

    // Engine callbacks.
    void getMessage(const QString& text, ICommandChannel::SlotKind kind) override;
    void setAfterInitFunc() override;
    void updateStudentOrderList() override;
    void setLastResponseTime(const QDateTime& time) override { lastResponseTime = time; }
    void showWait() override;
    void hideWait() override;

    // Clip commands are dropped while the screen starts.
    void playOndemand(const QString& server, const QString& stream) override;
    void stopOndemand() override;

    // Screen mode and layout state.
    int screenMode() const override { return m_screenMode; }
    void setScreenMode(int mode) override { m_screenMode = mode; }
    QString currentState() const;
    // Lays the screen out for the current state (board, video column, chat area, strip).
    void setStageCtrlSize();
    // Switches the layout state, keeps it on the device and lays the screen out again.
    void changeState();
    const LessonLayout::StageLayout& stageLayout() const { return m_layout; }
    StageItemCtrl* stageItemCtrl() const { return m_stageItemCtrl.get(); }

    // Chat, four-choice question and response buttons.
    ChatListModel* chatList() const { return m_chatList.get(); }
    QStringList chatTargets() const { return m_chatTargets; }
    GrpResponse* response() const { return m_response.get(); }
    LessonChat* chat() const { return m_chat.get(); }
    void addChatMsg(const QString& name, const QString& msg, bool own,
                    const std::optional<QString>& recipient = std::nullopt) override;
    void sendMessage(const QString& text, const QString& to = {});
    void sendExec();
    void setChatSendList() override;
    void clickChatList();
    void CtrlChatList(std::optional<bool> lock = std::nullopt) override;
    void clearSelectItems() override;
    void clearSelectItemsOnly(bool transparent = false);

    // Screen modes: every trigger sets screenMode, then applies it.
    void changeScreenMode(int mode) override;
    ScreenModeChanger* modeChanger() const { return m_modes.get(); }
    void reverseVideo(int mode) override;

    // Gear menu, writing delay, strip and snapshots.
    void closeCallout(const QString& data = {}) override;
    MenuCalloutView* gearMenu() const;
    void drawFast();
    void drawSlow();
    ReadyStrip* readyStrip() const { return m_strip.get(); }
    QObject* snapSubTarget() const;


    BoardLayers* boardLayers() const { return m_layers.get(); }

    // Event stubs of the view.
    Q_INVOKABLE void btnClassList_clickHandler();
    Q_INVOKABLE void imgReload_clickHandler();
    Q_INVOKABLE void imgConfig_clickHandler();
    Q_INVOKABLE void configCallout_openHandler();
    Q_INVOKABLE void configCallout_closeHandler();
    Q_INVOKABLE void lblSubSnapShot_clickHandler();
    Q_INVOKABLE void videoClickCtrl_clickHandler();
    Q_INVOKABLE void videoClickCtrl_doubleClickHandler();
    Q_INVOKABLE void lblSendTo_clickHandler();
    Q_INVOKABLE void chatInput_enterHandler();
    Q_INVOKABLE void sendExec_clickHandler();
    Q_INVOKABLE void chatSendTo_changeHandler();
    Q_INVOKABLE void chatSendTo_clickHandler();
    // A tap in the chat input closes the target list.
    Q_INVOKABLE void chatInput_clickHandler();
    Q_INVOKABLE void lblChatList_clickHandler();
    Q_INVOKABLE void grpDrawArea_mouseDownHandler(qreal x, qreal y);
    Q_INVOKABLE void grpDrawArea_mouseMoveHandler(qreal x, qreal y);
    Q_INVOKABLE void grpDrawArea_mouseUpHandler(qreal x, qreal y);
    Q_INVOKABLE void grpDrawArea_rollOverHandler(qreal x, qreal y, bool pressed);
    Q_INVOKABLE void grpDrawArea_rollOutHandler(qreal x, qreal y);
    Q_INVOKABLE void areaActiveCtrl_clickHandler();
    Q_INVOKABLE void areaActiveCtrl_doubleClickHandler();
    Q_INVOKABLE void btnSnapShot_clickHandler();
    Q_INVOKABLE void btnAnalysis_clickHandler();
    // Opens the chapter list over a recorded lesson; nothing in a live one.
    void clickAnalysis();
    void closeAnalysis();
    Q_INVOKABLE void grpDrawZoom_clickHandler();
    Q_INVOKABLE void itemSelection_clickHandler(int choice);
    Q_INVOKABLE void readyGroup_mouseDownHandler(int board);
    Q_INVOKABLE void readyGroup_mouseExitHandler(int board);
    Q_INVOKABLE void grpReadyScrollLeft_clickHandler();
    Q_INVOKABLE void grpReadyScrollRight_clickHandler();
    Q_INVOKABLE void grpPause_clickHandler();
    Q_INVOKABLE void slVideo_changeEndHandler();
    Q_INVOKABLE void grpMovieZoom_clickHandler();
    Q_INVOKABLE void imgColor_clickHandler(const QString& id);
    Q_INVOKABLE void imgMode_clickHandler(const QString& id);
    Q_INVOKABLE void imgThicknessChange_clickHandler(const QString& id);
    Q_INVOKABLE void btnEndDraw_clickHandler();

    const OnDemandReplay& replay() const { return m_replay; }
    // Server-clock time of the student's last own message.
    QDateTime lastResponseTime;
    QRectF rectNormal;
    QList<QRectF> rectLists;
    bool initZoomFlg = false;
    QList<User> commonChatSend;

    // Taking part: the road from the lecturer's request to the end of the participation.
    LessonParticipation* participation() const { return m_join.get(); }
    int joinMode() const override;
    StudentLiveController* studentLiveController() const { return m_tile1; }
    StudentLiveController* studentLiveController2() const { return m_tile2; }
    UploadViewController* uploadController() const { return m_upload; }
    AnalysisLstViewController* analysisController() const { return m_analysis; }
    void checkAllowStudent(const QString& studentId, int mode, int index = 0, const QString& url = QString()) override;
    void endJoinLecture(const QString& studentId, int mode, int type = 0, const QString& fileName = {}) override;
    void startJoinLecture_Movie(const QString& url, const QString& streamName, const QString& studentId,
                                int streamType, int mirror) override;
    void endJoinLectureView(const std::optional<QString>& studentId, int mode,
                            std::optional<int> board = std::nullopt) override;
    void zoomStudentMovie(const std::optional<QString>& studentId) override;
    void zoomOutStudentMovie(const std::optional<QString>& studentId) override;

signals:
    void chatTargetsChanged();
    void joinModeChanged();
    void analysisControllerChanged();

private:
    void removingLesson();
    void stageInit();
    void freeSpaceInitialized();
    // The reload's reconnection of the command channel, after waited ms of waiting for the
    // server's answer to the writes on the old connection.
    void reConnectAfterWrites(int waited);
    // The lecture log replayed in step with the video.
    void cbLogRead(const QString& text) override;
    // The idle notice, the usage log, then the playback's part.
    void allTimeHandler() override;
    void startAllTimer();
    // The wait of a start or a re-synchronisation, lifted at the latest after WAIT_LIMIT.
    void showWaitLimited(bool hide);
    void liftStartWait() override;
    // The board backgrounds in the lesson's board colour.
    void showBoardColour();
    // The alert about to open leaves the screen when it is closed.
    void startChainStopped() override;
    void setResponseInfo();
    void makeInteraction();
    void applySelectionTally();
    // The not-available notice's offset by the chat controls: the chat area's y less half
    // the notice's height.
    int chatNoticeOffset() const;
    void showCtrlVideoSeek(QQuickItem* area);
    void hideVideoSeek();
    void visibleScreenItems(bool visible);
    void applyMode(LessonLayout::ModeTrigger trigger);
    void gearAction(const QString& data);
    // The gear menu's entries for the state at this moment.
    QVariantList gearEntries() const;
    // Saves the picture of layers; once saved, the feedback image shows it over the place
    // it was taken from while savedEffect plays.
    void saveSnapshot(const QVariantList& layers, const QString& feedback, QQuickItem* over,
                      const QString& savedEffect);

    // The lesson video: made at the normal layout's place, placed after a wait for the
    // screen mode; its start, buffer and failure notices lift a wait.
    QRectF connectViewPort() const override { return rectNormal; }
    QRectF shownViewPort() const override;
    void setWaitCallbacks(BaseStreamHelper* player) override;
    // The veil also hides the chat list.
    void setVeiled(bool veiled) override;

    // Recorded lessons: the playback core's requests, the replay of the lecture log from the
    // start (after clearAll) and at every frame.
    void showPlaybackWait() override;
    void hidePlaybackWait() override;
    void relayout() override;
    void replayFromStart(bool deferClip) override;
    void clearAll();
    void cbEnterFrame();
    qint64 replayTick() const;

    std::unique_ptr<BoardLayers> m_layers;
    std::unique_ptr<ChatListModel> m_chatList;
    std::unique_ptr<LessonChat> m_chat;
    std::unique_ptr<GrpResponse> m_response;
    std::unique_ptr<AlertHelper> m_illegalCharAlert;
    QStringList m_chatTargets;
    std::unique_ptr<ScreenModeChanger> m_modes;
    std::unique_ptr<ReadyStrip> m_strip;
    QPointer<MenuCalloutView> m_gear;
    Qt::WindowStates m_windowStates;
    QPointer<StudentLiveController> m_tile1;
    QPointer<StudentLiveController> m_tile2;
    QPointer<UploadViewController> m_upload;
    QPointer<AnalysisLstViewController> m_analysis;
    std::unique_ptr<LessonParticipation> m_join;
    bool m_firstSyncDone = false;
    std::unique_ptr<StageItemCtrl> m_stageItemCtrl;
    LessonLayout::StageLayout m_layout;
    platform::TimerId m_waitLimit = 0;
    QList<platform::TimerId> m_resyncTimers;
    platform::TimerId m_reconnectTimer = 0;
    OnDemandReplay m_replay;
    platform::TimerId m_frameTimer = 0;
    int m_screenMode = 0;
    bool m_leaveOnAlert = false;
    QMetaObject::Connection m_alertWatch;
    QList<QMetaObject::Connection> m_activation;
};
