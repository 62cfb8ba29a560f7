#pragma once

#include "engine/CommandDuplicationChecker.h"
#include "engine/ICommandChannel.h"
#include "engine/ICommandTransport.h"

#include "platform/time/Scheduler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

// One client's end of the lesson's command channel: the lesson's remote shared object.
// The student writes into its own slot; each synchronisation becomes an ordered series of
// texts: the students' slots first (through the duplicate filter), then the lecturer's
// "@Koushi" serials in ascending order from the next expected serial on, then the
// lecturer's on-demand video commands from the last stop on. Connection failures are
// retried after 1 s and shared-object failures after 10 s, without limit. Texts written
// while the channel cannot send are queued and written, in order, once it can again;
// queued texts for one slot that the dispatcher can join go out as one, so that no
// client coming back meanwhile finds only the last of them in the slot, and a queued
// text replaces the one before it in its slot only once the server has answered that. A
// written text stays until the server confirms it; when the connection or the object is
// lost before that, the first synchronisation of the new view decides: a text the slot
// holds there (or one written before it) has arrived, the rest are written again.
class CommandHelper : public QObject, public ICommandChannel
{
    Q_OBJECT
public:
    static constexpr qint64 ConnectionRetryMs = 1000;
    static constexpr qint64 SharedObjectRetryMs = 10000;

    // Connects at once when params.serverUrl is not empty. transports makes the transport
    // (the RTMP one when none is given).
    explicit CommandHelper(const Params& params, ICommandTransport::Factory transports = {},
                           QObject* parent = nullptr);
    ~CommandHelper() override;

    // A channel factory for the dispatchers, making CommandHelpers over transports.
    static ICommandChannel::Factory factory(ICommandTransport::Factory transports = {});

    bool initMode() const override { return m_initMode; }
    // Written into the current write slot now when the channel can send, else queued.
    void cmdSend(const QString& text) override;
    void sendRecipients(const QString& slot) override { m_sendRecipients = slot; }
    QString currentRecipients() const { return m_sendRecipients; }
    // disConnected(), then connects again with a non-empty URL.
    void reConnect() override;
    // Sending off, every pending retry stopped, shared object and connection closed.
    void disConnected() override;
    QStringList getStudents() override;
    QStringList getStudentsWithoutUpdate() const override;
    quint64 studentsRevision() const override { return m_studentsRevision; }
    void setStudents() override;
    void setIsShowSelection(bool showing) override { m_checker.setIsShowSelection(showing); }

    bool isSending() const { return m_sending; }
    // The lowest lecturer serial still to be delivered; kept across reconnections.
    qint64 nextSerial() const { return m_nextSerial; }
    // Texts waiting for the channel to be able to send.
    int queuedCount() const;
    // Texts written that the server has not confirmed yet.
    int unconfirmedCount() const;

private:
    void connectNow();
    void onConnectionStatus(const QString& code);
    void onSharedObjectStatus(const QString& code);
    void onSync(const QVariantList& changes);
    bool canWrite() const;
    void flushWrites();
    void confirmWrites(const QVariantList& changes);
    void settleWrites(const QVariantMap& data);
    platform::TimerId startRetry(qint64 delayMs, std::function<void()> action);

    QString m_serverUrl;
    QString m_sharedObjectName;
    QString m_sendRecipients;
    ReceiveCallback m_receive;
    BoardCallback m_board;
    AfterInitCallback m_afterInit;
    std::function<QString(const QString&, const QString&)> m_join;
    std::unique_ptr<ICommandTransport> m_transport;

    bool m_open = false;          // between a connect and disConnected()
    bool m_sending = false;
    bool m_initMode = false;
    bool m_resumeOnSync = false;  // the shared object was connected again after a failure
    bool m_newView = false;       // the next synchronisation is a new view of the object
    qint64 m_nextSerial = 0;
    quint64 m_studentsRevision = 1;
    quint64 m_generation = 0;     // counts closings; handling stops when it changes
    QList<platform::TimerId> m_retryTimers;
    platform::TimerId m_connectionRetry = 0;
    platform::TimerId m_sharedObjectRetry = 0;
    CommandDuplicationChecker m_checker;
    struct Write
    {
        QString slot;
        QString text;
        bool written = false; // handed to the shared object, not confirmed yet
        bool held = false;    // could not be written when sent
    };
    QList<Write> m_queue; // oldest first
};
