#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ChatListModel;
class User;
class LectureLogic;
class LessonViewInfo;

// How a chat text that reaches the lesson screen becomes a line of its chat list: the
// lesson markers, the local diagnostics, the idle notices, the four-choice tally and the
// response bars. The screen wires the effects that reach beyond the list through Hooks.
class LessonChat : public QObject
{
    Q_OBJECT
public:
    enum class Action {
        Drop,           // nothing happens
        StartLesson,    // the lecturer's start marker: boards erased and session checked outside the first sync
        FinishLesson,   // the lecturer's end marker after the first sync
        ShowFreeBytes,  // a local diagnostic line
        ShowStatus,
        ShowSetup,
        ShowLine,       // an ordinary line: tally, response bars, shown
    };
    // The first rule that applies to a text from name; initMode: the command channel is in
    // its first synchronisation; studentSlot: the text came from a student's slot, where
    // the name "koushi" is not the lecturer.
    static Action classify(const QString& name, const QString& msg, bool initMode, bool studentSlot = false);
    // The four-choice answer of a text: "1" to "4" for a text starting with that digit and a
    // full stop, else empty.
    static QString choiceOf(const QString& text);

    struct Hooks {
        std::function<bool()> initMode;   // absent: never in the first synchronisation
        std::function<bool()> seeking;    // an on-demand seek is in progress
        std::function<bool()> studentSlot; // the text being handled came from a student's slot
        std::function<bool()> freeSpace;  // a free-space lesson
        std::function<void()> eraseBoards;
        std::function<void()> checkSession;
        std::function<void()> finishLesson;
        std::function<void(const QString& msg)> responseGraph;
        std::function<void()> scrollToTop;
        std::function<void()> updateStudentOrderList;
        // The command helper's SendCommand; absent when the lesson has none, and then
        // nothing is sent.
        std::function<void(const QString& command, const QVariantMap& record)> sendCommand;
        std::function<void(bool transparent)> clearSelectItemsOnly;
    };

    // The chat targets: the two fixed entries, then the roster unless private chat goes to
    // the lecturer only; selected is the default entry's index.
    struct ChatTargets {
        QStringList ids;
        int selected = 0;
    };
    static ChatTargets chatSendList(int chatModePrv, const QList<User>& students);
    // Whether a tap on the target label opens or closes the target list.
    static bool targetListOpens(int chatModePrv);
    // CtrlChatList: without lock the shutter toggles; lock false shows it, true hides it.
    static bool nextShutterShown(bool shown, std::optional<bool> lock);
    // lblChatList's text for the shutter's state.
    static QString chatListLabel(bool shutterShown);

    LessonChat(LessonViewInfo* info, LectureLogic* logic, ChatListModel* list, Hooks hooks,
               QObject* parent = nullptr);

    // own: the student's own echoed line (it is handled like any other); to: the recipient
    // of a private line, else empty.
    void addChatMsg(const QString& name, const QString& msg, bool own = false, const QString& to = {});

    // A line to everyone (to empty) or a private line, from the student's own user.
    void sendMessage(const QString& text, const QString& to = {});
    enum class SendResult { NotAllowed, Nothing, Sent };
    // sendExec for the input's text and the selected target's id (empty: none selected).
    // NotAllowed: chat is not allowed, the screen shows its notice; Sent: the input is to be
    // emptied.
    SendResult sendExec(const QString& input, const QString& target);

    // The tally as shown: labelSelection1..4 and the widths of graphSelection1..4.
    QStringList selectionLabels() const;
    QList<int> selectionBarWidths() const;

signals:
    // The per-sender record changed; the labels and bars are to be read again.
    void selectionTallyChanged();

private:
    bool hook(const std::function<bool()>& fn) const { return fn && fn(); }
    void countAnswer(const QString& name, const QString& msg);
    void show(const QString& name, const QString& msg, const QString& chatItem);

    LessonViewInfo* m_info = nullptr;
    LectureLogic* m_logic = nullptr;
    ChatListModel* m_list = nullptr;
    Hooks m_hooks;
};
