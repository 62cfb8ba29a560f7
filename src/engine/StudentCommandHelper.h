#pragma once

#include "engine/CommandControlHelper.h"
#include "engine/DrawItem.h"

#include "platform/time/Scheduler.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <memory>
#include <optional>

class DrawLayer;
class ILessonViewController;
class IStudentLessonViewController;
class LessonViewInfo;

// The student's command dispatcher on a lesson screen: runs the lecturer's commands against
// the screen's controls and controller, keeps the first-synchronisation record of strokes
// and replays it, takes the channel's texts in (the lecturer's after the writing delay),
// writes the student's own commands and batches chat lines.
//
// Trust follows the slot a text came from: texts of students' slots run only the chat
// display commands and the status request, and only a lecturer slot's sender "koushi" is
// the lecturer.
class StudentCommandHelper : public CommandControlHelper
{
    Q_OBJECT
public:
    // target: the lesson screen; its controller operations are reached when it is an
    // ILessonViewController (and an IStudentLessonViewController for the participation
    // endings). The other arguments are those of CommandControlHelper.
    StudentCommandHelper(ILessonScreen* target, const QString& userId, const QString& slotPrefix,
                         const QString& url, const QString& id, ReceiveCallback revFunc = {},
                         BoardCallback setWbFunc = {}, AfterInitCallback setAfterInitFunc = {},
                         ICommandChannel::Factory channelFactory = {}, QObject* parent = nullptr);
    ~StudentCommandHelper() override;

    // Receiving entry: drops the student's own texts, runs a lecturer text from a lecturer
    // slot after writingDelayMs (never before an older one still waiting) outside the first
    // synchronisation, and every other text at once.
    void parseAndExecMessage(const QString& text, int writingDelayMs, SlotKind kind);

    QString SendCommand(const QString& command, const QVariantMap& data) override;
    bool doCommand() override;
    // Chat batches that waited for the channel go out as one batch of all their lines.
    QString joinQueued(const QString& earlier, const QString& later) const override;

    // The chat bodies of a chat batch envelope this dispatcher wrote; none for any other text.
    QStringList chatBodies(const QString& envelope) const;

    // Gear-menu entries ({data, label}) for a play mode.
    static QVariantList makeLessonConfigMenuList(const QString& playMode, bool videoPlays,
                                                 bool chatHidden);

    // The channel's first-synchronisation flag.
    bool initMode() const;
    // True while a text from a student's slot runs: a sender name "koushi" in it is not the
    // lecturer's.
    bool inStudentText() const { return m_studentText; }
    // Replays the first-synchronisation record and empties it.
    void initDrawLines();
    void canvas_all_erase();
    void drawAllData();
    bool checkAllDraw() const;
    void clearDrawElement(const QString& layerName);
    void clearAllDrawCtrl();
    void clearFingerInfo() {}

    // The ink of the lecturer's boards (the stroke layers `activeDraw` n and `readyDraw` n),
    // by layer name, for a replay of the lecture log to go on from a kept moment.
    using BoardInk = QHash<QString, DrawItem::Snapshot>;
    // Hands collected strokes over and waits until every board's ink is drawn, then takes it.
    BoardInk boardInk();
    // Shows the kept ink on the lecturer's boards; a board not in it is emptied.
    void restoreBoardInk(const BoardInk& ink);
    // While held, the lecturer's strokes and erases leave those layers alone (every other
    // effect of the commands still happens): a replay up to a kept moment runs held, then
    // restores that moment's ink.
    void setBoardInkHeld(bool held);
    bool boardInkHeld() const { return m_inkHeld; }

    // The next participation serial ("@Join" + serial).
    int msgSerial() const { return m_msgSerial; }
    // The drawer of a layer, or nullptr before its first stroke.
    DrawItem* drawCtrl(const QString& layerName) const { return m_drawCtrls.value(layerName); }
    // Board number to its entries ({word, record}) of the current first synchronisation.
    QMap<int, QVariantList> drawInitInfo() const { return m_drawInitInfo; }
    int waitingTextCount() const { return int(m_waiting.size()); }
    bool batchOpen() const { return m_responseTimer != 0; }

    // Handlers.
    bool do_sendsetspritemember();
    bool do_sendshowsprite();
    bool do_hidesprite();
    bool do_hideallsprites();
    bool do_setwbno();
    bool do_reacquisition();
    bool do_sendsetcurrentstatus();
    bool do_canvas_displaystroke();
    bool do_canvas_displaystroke_student();
    bool do_canvas_erase();
    bool do_showstudentsrespons();
    bool do_showprivstudentsrespons();
    bool do_disablechat();
    bool do_enablechat();
    bool do_enableprivatechat();
    bool do_disableprivatechat();
    bool do_privatechattokoushi();
    bool do_shutterlock();
    bool do_shutterunlock();
    bool do_setlecturetitle();
    bool do_showselectionlist();
    bool do_hideselectionlist();
    bool do_hideselection();
    bool do_playondemand();
    bool do_stopondemand();
    bool do_pauseondemand();
    bool do_seekondemand();
    bool do_resumeondemand();
    bool do_sendchangertmpurl();
    bool do_sendchangehlsurl();
    bool do_reversemovie();
    bool do_videozoom();
    bool do_whiteboardzoom();
    bool do_zoomoff();
    bool do_allowstudentdraw();
    bool do_allowstudentmovie();
    bool do_allowstudentupload();
    bool do_uploadapproval();
    bool do_uploadresponse();
    bool do_startstudentmovie();
    bool do_endstudentdraw();
    bool do_endstudentmovie();
    bool do_endstudentupload();
    bool do_zoomstudentmovie();
    bool do_zoomoutstudentmovie();
    bool do_getcurrentstatus();

    // Senders: each gives the whole envelope, or "" for a chat line (it waits for its batch).
    QString send_getcurrentstatus(const QVariantMap& data);
    QString send_startstudentdraw(const QVariantMap& data);
    QString send_startstudentmovie(const QVariantMap& data);
    QString send_endstudentdraw(const QVariantMap& data);
    QString send_endstudentmovie(const QVariantMap& data);
    QString send_endstudentupload(const QVariantMap& data);
    QString send_canvas_displaystroke_student(const QVariantMap& data);
    QString send_showstudentsrespons(const QVariantMap& data);
    QString send_showprivstudentsrespons(const QVariantMap& data);

private slots:
    void seekReplayDone();

private:
    struct SeekBatch {
        DrawItem* item = nullptr;
        bool onScreen = false;
        QList<DrawItem::StrokeArgs> strokes;
    };
    struct WaitingText {
        qint64 dueMs = 0;
        QVariantList messages;
    };

    ILessonViewController* ctl() const;
    IStudentLessonViewController* studentCtl() const;
    LessonViewInfo* info() const;
    QString ownId() const;
    bool isLive() const;
    QVariantMap message() const;
    QVariantMap data() const;
    QString dataText(const QString& key) const;
    int dataInt(const QString& key) const;
    QObject* control(const QString& id) const;
    QObject* control(const QString& stem, int n) const;
    void setProp(const QString& id, const char* name, const QVariant& value) const;

    void setMainWb(int n);
    void chgPlayMovieHls(const QString& address);
    void chgPlayMovieRtmp(const QString& server, const QString& stream);
    void rereadBoardImages(bool thenUpload);
    void setChatPermit(bool open);
    void setSelectionPermit();
    void record(const QString& word);
    void draw_canvas(const QVariantMap& stroke, const QString& fullLayer, const QString& fullMerge,
                     const QString& thumbLayer, const QString& thumbMerge, bool atOnce);
    void drawOn(const QString& layerName, const QString& mergeName, bool withPointer,
                const QVariantMap& stroke, int drawingTime);
    DrawItem* drawerFor(const QString& layerName, const QString& mergeName, bool withPointer);
    static DrawItem::StrokeArgs strokeArgs(const QVariantMap& stroke);
    void collectSeekStroke(const QString& layerName, const QString& mergeName, bool withPointer,
                           const QVariantMap& stroke, bool onScreen);
    void flushSeekStrokes();
    void eraseBoard(int n);

    bool isOwnText(const QString& sender) const;
    void runWaiting();
    void armWaiting();

    QString send_response(const QString& command, const QVariantMap& data, bool isPrivate);
    void sendResponseMsg();

    bool m_replays = false;
    bool m_studentText = false;
    bool m_inkHeld = false;
    std::unique_ptr<LessonViewInfo> m_fallbackInfo;
    QHash<QString, DrawItem*> m_drawCtrls;
    QMap<int, QVariantList> m_drawInitInfo;
    // Strokes of a seek's replay, per drawer, until the replay returns to the event loop.
    QList<SeekBatch> m_seekStrokes;
    bool m_seekFlushPosted = false;

    std::deque<WaitingText> m_waiting;
    platform::TimerId m_waitTimer = 0;

    int m_msgSerial = 0;

    QStringList m_responseMessage;
    QVariantList m_responseMessageCmd;
    platform::TimerId m_responseTimer = 0;
};
