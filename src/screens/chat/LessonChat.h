#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ChatListModel;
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
    // its first synchronisation.
    static Action classify(const QString& name, const QString& msg, bool initMode);
    // The four-choice answer of a text: "1" to "4" for a text starting with that digit and a
    // full stop, else empty.
    static QString choiceOf(const QString& text);

    struct Hooks {
        std::function<bool()> initMode;   // absent: never in the first synchronisation
        std::function<bool()> seeking;    // an on-demand seek is in progress
        std::function<bool()> freeSpace;  // a free-space lesson
        std::function<void()> eraseBoards;
        std::function<void()> checkSession;
        std::function<void()> finishLesson;
        std::function<void(const QString& msg)> responseGraph;
        std::function<void()> scrollToTop;
        std::function<void()> updateStudentOrderList;
    };

    LessonChat(LessonViewInfo* info, LectureLogic* logic, ChatListModel* list, Hooks hooks,
               QObject* parent = nullptr);

    // own: the student's own echoed line (it is handled like any other); to: the recipient
    // of a private line, else empty.
    void addChatMsg(const QString& name, const QString& msg, bool own = false, const QString& to = {});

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
