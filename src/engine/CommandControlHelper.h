#pragma once

#include "engine/ICommandChannel.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ILessonScreen;

// Base of the lesson's command dispatchers: owns the command channel, wraps outgoing
// messages in the command envelope and runs each incoming message through an explicit table
// from the handler name ("do_" + command without "#", lower case) to a member function.
// Subclasses fill the table with their handlers ("do_...") and senders ("send_...").
class CommandControlHelper : public QObject
{
    Q_OBJECT
public:
    using SlotKind = ICommandChannel::SlotKind;
    using ReceiveCallback = ICommandChannel::ReceiveCallback;
    using BoardCallback = ICommandChannel::BoardCallback;
    using AfterInitCallback = ICommandChannel::AfterInitCallback;
    // Fields of a message body, in the order in which they are written.
    using Fields = QList<std::pair<QString, QString>>;

    // slotPrefix is "@Canvas"; the own slot is slotPrefix + "_" + userId. The channel is made
    // with channelFactory, or ICommandChannel::defaultFactory() when none is given, and
    // connects at once when serverUrl is not empty.
    CommandControlHelper(ILessonScreen* target, const QString& userId, const QString& slotPrefix,
                         const QString& serverUrl, const QString& sharedObjectName,
                         ReceiveCallback receive = {}, BoardCallback board = {},
                         AfterInitCallback afterInit = {}, ICommandChannel::Factory channelFactory = {},
                         QObject* parent = nullptr);
    ~CommandControlHelper() override;

    ILessonScreen* target() const { return m_target; }
    QString ownSlot() const { return m_ownSlot; }
    QString serverUrl() const { return m_serverUrl; }
    QString sharedObjectName() const { return m_sharedObjectName; }
    // The channel, or nullptr when no channel factory was available.
    ICommandChannel* channel() const { return m_channel.get(); }
    // The record being dispatched: `#datalist` (the parsed message) and, for lecture-log
    // records, `#ticks`. It stays set after the dispatch.
    const QVariantMap& cmdData() const { return m_cmdData; }

    // The sender id written into every envelope: the user id given at creation, or the id
    // of the student's own record while a free-space start URL is held.
    virtual QString userId() const;

    void reConnect();
    void close();

    // Builds the message with the sender "send_" + command (no "#", lower case) and writes it
    // into the channel; gives the text written, or "" when there is no such sender or it gave "".
    virtual QString SendCommand(const QString& command, const QVariantMap& data);
    // Makes record the current command record and runs its handler.
    bool execCommand(const QVariantMap& record);
    // Runs the handler of the current record; false when there is none.
    virtual bool doCommand();
    // execCommand with {#datalist: message} for each parsed message in order.
    void execMsgList(const QVariantList& messages);
    // The channel's "STUDENTS" list: merged with the slots when the sender id is "koushi".
    QStringList getStudents();
    // The channel's revision of that list; 0 when it must be read again each time (no
    // channel, or the lecturer's id, whose read merges the slots in).
    quint64 studentsRevision() const;

    // Envelope text from "#errorCode: " up to and including the ", " after the subject.
    QString createHeader(const QString& subject, int errorCode = 0) const;
    // "[" + header + "#content: [" + body + "]]".
    QString createSendMessage(const QString& subject, const QString& body, int errorCode = 0) const;
    // "" for no body, the body for one, the "#msgstack" batch for several.
    static QString createResponseMsgHeader(const QStringList& bodies);
    // "#command: #" + word + ", #data: [" + "#name: \"value\"" pairs + "]".
    static QString createMessageBody(const QString& commandWord, const Fields& fields);
    // Red, green and blue bytes of 0xRRGGBB; a text "0x..." counts as that number.
    static std::array<int, 3> getColorRGB(const QVariant& color);
    // The quoted `#senderID` of an envelope without its quotes; none without one.
    static std::optional<QString> parseSenderID(const QString& envelope);

    // "do_" + the record's command name without "#", lower case ("" without a command name);
    // for "#execcommand" the name is `#data` `#msg`.
    static QString handlerName(const QVariantMap& record);
    // "send_" + command without "#", lower case.
    static QString senderName(const QString& command);

    bool hasHandler(const QString& name) const { return m_handlers.contains(name); }
    bool hasSender(const QString& name) const { return m_senders.contains(name); }

protected:
    // Two texts that waited together for one slot of the channel, as one; "" when they
    // cannot be (the default).
    virtual QString joinQueued(const QString& earlier, const QString& later) const;

    using Handler = std::function<bool()>;
    using Sender = std::function<QString(const QVariantMap&)>;

    // Names are all lower case ("do_canvas_displaystroke", "send_getcurrentstatus").
    template <typename D>
    void registerHandler(const QString& name, bool (D::*fn)())
    {
        Q_ASSERT(name == name.toLower());
        D* self = static_cast<D*>(this);
        m_handlers.insert(name, [self, fn] { return (self->*fn)(); });
    }
    template <typename D>
    void registerSender(const QString& name, QString (D::*fn)(const QVariantMap&))
    {
        Q_ASSERT(name == name.toLower());
        D* self = static_cast<D*>(this);
        m_senders.insert(name, [self, fn](const QVariantMap& data) { return (self->*fn)(data); });
    }

    // Runs the named sender; "" without one.
    QString runSender(const QString& name, const QVariantMap& data);

private:
    void receive(const QString& text, SlotKind kind);

    ILessonScreen* m_target = nullptr;
    QString m_userId;
    QString m_ownSlot;
    QString m_serverUrl;
    QString m_sharedObjectName;
    ReceiveCallback m_receive;
    std::unique_ptr<ICommandChannel> m_channel;
    QVariantMap m_cmdData;
    QHash<QString, Handler> m_handlers;
    QHash<QString, Sender> m_senders;
};
