#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One client's end of the lesson's command channel, as the command dispatcher uses it.
// The channel is made through a factory so that the dispatcher does not depend on the
// transport (and tests can hand in a fake).
class ICommandChannel
{
public:
    // Where a received text came from: the lecturer's serial slots or a student's slot.
    // Trust is decided by the slot, never by what the text says about its sender.
    enum class SlotKind { Koushi, Canvas };

    using ReceiveCallback = std::function<void(const QString& text, SlotKind kind)>;
    using BoardCallback = std::function<void(int boardNo)>;
    using AfterInitCallback = std::function<void()>;

    struct Params {
        QString serverUrl;        // empty: no connection, nothing is sent or received
        QString sharedObjectName; // the lesson id
        QString ownSlot;          // "@Canvas_" + user id
        ReceiveCallback receive;
        BoardCallback board;
        AfterInitCallback afterInit;
        // Two texts waiting together for the same slot, as one text holding both (the
        // earlier first), or an empty text when they cannot be one.
        std::function<QString(const QString& earlier, const QString& later)> join;
    };

    // Makes a channel that connects at once when the server URL is not empty.
    using Factory = std::function<std::unique_ptr<ICommandChannel>(const Params& params)>;

    virtual ~ICommandChannel() = default;

    // True from a successful connection until its first synchronisation has been handled.
    virtual bool initMode() const = 0;
    // Writes the text into the current write slot.
    virtual void cmdSend(const QString& text) = 0;
    // Sets the current write slot (the own slot, or "@Join" + serial around a participation).
    virtual void sendRecipients(const QString& slot) = 0;
    virtual void reConnect() = 0;
    virtual void disConnected() = 0;
    // The "STUDENTS" list after the roster merge, and unchanged.
    virtual QStringList getStudents() = 0;
    virtual QStringList getStudentsWithoutUpdate() const = 0;
    virtual void setStudents() = 0;
    // Changes whenever the "STUDENTS" slot may have changed (a sync that names it, a clear,
    // a new shared object), so that readers can skip rebuilding what they made of it.
    // 0: not tracked, read it again each time.
    virtual quint64 studentsRevision() const { return 0; }
    // Whether a four-choice question shows (choice answers then pass the duplicate filter).
    virtual void setIsShowSelection(bool showing) = 0;

    // The factory used by dispatchers that are not given one. Unset, a dispatcher has no
    // channel and sends nothing.
    static void setDefaultFactory(Factory factory);
    static Factory defaultFactory();
};
