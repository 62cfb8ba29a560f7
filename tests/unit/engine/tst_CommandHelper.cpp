#include "engine/CommandDuplicationChecker.h"
#include "engine/CommandHelper.h"
#include "engine/ICommandTransport.h"

#include "platform/time/ManualClock.h"

#include <QTest>

#include <memory>

namespace {

const QString kUrl = QStringLiteral("rtmp://127.0.0.1/lesson");
const QString kLesson = QStringLiteral("lesson1");
const QString kOwnSlot = QStringLiteral("@Canvas_u1");

// The shared object as the channel sees it. Everything the channel asks of it goes to log;
// the test plays the server through listener.
class FakeTransport : public ICommandTransport
{
public:
    explicit FakeTransport(QStringList* log) : m_log(log) {}

    void setListener(Listener l) override { listener = std::move(l); }
    void connect(const QString& url) override
    {
        *m_log << QStringLiteral("connect ") + url;
        hasSo = false;
        synced = false;
    }
    void openSharedObject(const QString& name) override
    {
        *m_log << QStringLiteral("open ") + name;
        hasSo = true;
        synced = false;
    }
    void reconnectSharedObject() override
    {
        *m_log << QStringLiteral("reopen");
        synced = false;
    }
    void close() override
    {
        *m_log << QStringLiteral("close");
        hasSo = false;
        synced = false;
    }
    bool hasSharedObject() const override { return hasSo; }
    bool isSynchronised() const override { return hasSo && synced; }
    QVariantMap data() const override { return hasSo ? stored : QVariantMap(); }
    void write(const QString& slot, const QVariant& value) override
    {
        writes << std::make_pair(slot, value);
        stored.insert(slot, value);
    }

    Listener listener;
    QVariantMap stored;
    bool hasSo = false;
    bool synced = false;
    QList<std::pair<QString, QVariant>> writes;

private:
    QStringList* m_log;
};

QVariant slotValue(const QString& text)
{
    if (text.startsWith(QLatin1String("i:")))
        return text.mid(2).toInt();
    if (text.startsWith(QLatin1String("d:")))
        return text.mid(2).toDouble();
    return text;
}

// One channel on a fake shared object and a manual clock. What reaches the channel's
// callbacks goes to events: "C:" + text (student slot), "K:" + text (lecturer slot),
// "B:" + board, "I" (after the first synchronisation).
struct Rig {
    explicit Rig(const QString& url = kUrl, bool withBoard = true)
    {
        ICommandChannel::Params params;
        params.serverUrl = url;
        params.sharedObjectName = kLesson;
        params.ownSlot = kOwnSlot;
        params.receive = [this](const QString& text, ICommandChannel::SlotKind kind) {
            events << (kind == ICommandChannel::SlotKind::Koushi ? QStringLiteral("K:") : QStringLiteral("C:")) + text;
            initModeSeen << ch->initMode();
            // Texts that make the callback act on the channel while it is being handled.
            if (text.startsWith(QLatin1String("send:")))
                ch->cmdSend(text.mid(5));
            else if (text == QLatin1String("close"))
                ch->disConnected();
            else if (text == QLatin1String("destroy"))
                ch.reset();
        };
        if (withBoard)
            params.board = [this](int board) { events << QStringLiteral("B:") + QString::number(board); };
        params.afterInit = [this] { events << QStringLiteral("I"); };
        // Texts starting with "m" join as the dispatcher's chat batches do; no other text does.
        params.join = [](const QString& a, const QString& b) {
            return a.startsWith(u'm') && b.startsWith(u'm') ? a + b : QString();
        };
        ch = std::make_unique<CommandHelper>(params, [this] {
            ++transportsMade;
            auto t = std::make_unique<FakeTransport>(&log);
            fake = t.get();
            return t;
        });
    }

    void connectionStatus(const QString& code)
    {
        const QString full = code.contains(u'.') ? code : QStringLiteral("NetConnection.Connect.") + code;
        // As on the wire: the shared object loses its view when the connection ends.
        if (full != QLatin1String("NetConnection.Connect.Success"))
            fake->synced = false;
        const auto fn = fake->listener.connectionStatus;
        fn(full);
    }
    void ok() { connectionStatus(QStringLiteral("Success")); }
    void soStatus(const QString& code) { fake->listener.sharedObjectStatus(code); }

    // entries: "[code ]slot[=value]" (code "change" unless given; no "=": the slot is gone)
    // or "clear". The stored are stored first, then one synchronisation lists the entries.
    void sync(const QStringList& entries)
    {
        QVariantList changes;
        for (const QString& entry : entries) {
            if (entry == QLatin1String("clear")) {
                changes << QVariantMap{{QStringLiteral("code"), QStringLiteral("clear")}};
                continue;
            }
            QString code = QStringLiteral("change");
            QString rest = entry;
            for (const char* c : {"success ", "reject ", "delete ", "change "}) {
                if (rest.startsWith(QLatin1String(c))) {
                    code = QString::fromLatin1(c).trimmed();
                    rest = rest.mid(code.size() + 1);
                }
            }
            const qsizetype eq = rest.indexOf(u'=');
            const QString slot = eq < 0 ? rest : rest.left(eq);
            if (eq < 0)
                fake->stored.remove(slot);
            else
                fake->stored.insert(slot, slotValue(rest.mid(eq + 1)));
            changes << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), slot}};
        }
        fake->synced = true;
        FakeTransport* t = fake;
        const auto fn = t->listener.sync;
        fn(changes);
    }
    void syncText(const QString& semicolonSeparated)
    {
        sync(semicolonSeparated.isEmpty() ? QStringList() : semicolonSeparated.split(u';'));
    }

    QStringList writes() const
    {
        QStringList out;
        for (const auto& [slot, value] : fake->writes)
            out << slot + u'=' + value.toString();
        return out;
    }

    platform::ManualClock clock;
    QStringList log;
    QStringList events;
    QList<bool> initModeSeen;
    int transportsMade = 0;
    FakeTransport* fake = nullptr;
    std::unique_ptr<CommandHelper> ch;
};

QString chatBody(const QString& name, const QString& msg, const QString& to = {}, const QString& loginId = QStringLiteral("L1"))
{
    if (to.isEmpty())
        return QStringLiteral(R"(#command: #showstudentsrespons, #data: [#name: "%1", #msg: "%2"], #loginId: "%3")")
            .arg(name, msg, loginId);
    return QStringLiteral(R"(#command: #showprivstudentsrespons, #data: [#name: "%1", #msg: "%2", #to: "%3"], #loginId: "%4")")
        .arg(name, msg, to, loginId);
}

QString envelope(const QString& body)
{
    return QStringLiteral(R"([#errorCode: 0, #recipients: ["@Canvas_u2"], #senderID: "u2", #subject: "Response data", #content: [)")
        + body + QStringLiteral("]]");
}

QString chat(const QString& name, const QString& msg, const QString& to = {}, const QString& loginId = QStringLiteral("L1"))
{
    return envelope(chatBody(name, msg, to, loginId));
}

QString batch(const QStringList& bodies)
{
    return envelope(QStringLiteral("#command: #msgstack, #data: [") + bodies.join(QStringLiteral("], [")) + u']');
}

QString lecturer(const QString& command, const QString& tag)
{
    return QStringLiteral(R"([#errorCode: 0, #senderID: "koushi", #content: [#command: %1, #data: "%2"]])").arg(command, tag);
}

} // namespace

class tst_CommandHelper : public QObject
{
    Q_OBJECT

private slots:
    void synchronisation_data();
    void synchronisation();
    void connectionLifecycle_data();
    void connectionLifecycle();
    void retriesHaveNoLimit();
    void initMode();
    void queuedWrites_data();
    void queuedWrites();
    void callbackEndsTheChannel_data();
    void callbackEndsTheChannel();
    void duplicateFilter_data();
    void duplicateFilter();
    void choiceAnswersPassWhileAQuestionShows();
    void students();
    void studentsRevision();
    void emptyUrl();
    void factoryMakesChannels();
};

// Each row: the synchronisations after one successful connection (";" between entries)
// and everything the callbacks were handed, in order.
void tst_CommandHelper::synchronisation_data()
{
    QTest::addColumn<QStringList>("syncs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<qint64>("nextSerial");

    QTest::newRow("start position drops lower serials, the rest ascend")
        << QStringList{"LOGSTPOS=i:10;@Koushi3=a3;@Koushi10=a10;@Koushi12=a12;@Koushi11=a11"}
        << QStringList{"K:a10", "K:a11", "K:a12", "I"} << qint64(13);
    QTest::newRow("a serial already passed is never delivered; later ones ascend")
        << QStringList{"LOGSTPOS=i:10;@Koushi10=a10;@Koushi12=a12;@Koushi11=a11", "@Koushi12=again",
                       "@Koushi15=a15;@Koushi14=a14"}
        << QStringList{"K:a10", "K:a11", "K:a12", "I", "K:a14", "K:a15"} << qint64(16);
    QTest::newRow("serials sort as numbers, not as text")
        << QStringList{"@Koushi10=ten;@Koushi9=nine;@Koushi100=hundred"}
        << QStringList{"K:nine", "K:ten", "K:hundred", "I"} << qint64(101);
    QTest::newRow("start position as a double")
        << QStringList{"LOGSTPOS=d:5;@Koushi4=a4;@Koushi5=a5"} << QStringList{"K:a5", "I"} << qint64(6);
    QTest::newRow("start position as a text")
        << QStringList{"LOGSTPOS=5;@Koushi4=a4;@Koushi5=a5"} << QStringList{"K:a5", "I"} << qint64(6);
    QTest::newRow("start position not a number counts as 0")
        << QStringList{"LOGSTPOS=abc;@Koushi0=a0;@Koushi1=a1"} << QStringList{"K:a0", "K:a1", "I"} << qint64(2);
    QTest::newRow("start position is read on the first synchronisation only")
        << QStringList{"@Koushi1=a1", "LOGSTPOS=i:50;@Koushi3=a3"} << QStringList{"K:a1", "I", "K:a3"} << qint64(4);
    QTest::newRow("a gap is not waited for")
        << QStringList{"@Koushi1=a1;@Koushi4=a4", "@Koushi2=a2;@Koushi5=a5"}
        << QStringList{"K:a1", "K:a4", "I", "K:a5"} << qint64(6);
    QTest::newRow("students' texts come before the lecturer's, each with its slot kind")
        << QStringList{"@Koushi1=k1;@Canvas_u2=s2;@Koushi0=k0;@Canvas_u3=s3"}
        << QStringList{"C:s2", "C:s3", "K:k0", "K:k1", "I"} << qint64(2);
    QTest::newRow("the student's own slot comes back too")
        << QStringList{"@Koushi1=k1", "success @Canvas_u1=mine"} << QStringList{"K:k1", "I", "C:mine"} << qint64(2);
    QTest::newRow("join, bookkeeping and unknown stored carry no texts")
        << QStringList{"@Join3=j;@Koushi=x;@KoushiA=y;@Koushi-1=z;STUDENTS=u1;STARTWBNO=abc;other=o;@Koushi2=k2"}
        << QStringList{"K:k2", "I"} << qint64(3);
    QTest::newRow("removed stored and other change codes are skipped")
        << QStringList{"change @Koushi1;reject @Koushi2=r;delete @Canvas_u2;clear;success @Koushi4=s4"}
        << QStringList{"K:s4", "I"} << qint64(5);
    QTest::newRow("a slot listed twice in one synchronisation is handled once")
        << QStringList{"@Koushi1=k1;@Canvas_u2=s2;@Koushi1=k1;@Canvas_u2=s2", "@Koushi2=k2;@Koushi2=k2"}
        << QStringList{"C:s2", "K:k1", "I", "K:k2"} << qint64(3);
    QTest::newRow("line breaks are removed")
        << QStringList{"@Koushi1=a\r\nb\rc\nd;@Canvas_u2=e\r\nf"} << QStringList{"C:ef", "K:abcd", "I"} << qint64(2);
    QTest::newRow("on-demand commands are held; a stop drops those held before it")
        << QStringList{"@Koushi1=" + lecturer("#playondemand", "p1") + ";@Koushi2=" + lecturer("#setwbno", "b2")
                       + ";@Koushi3=" + lecturer("#seekondemand", "s3") + ";@Koushi4=" + lecturer("#stopondemand", "x4")
                       + ";@Koushi5=" + lecturer("#playondemand", "p5")}
        << QStringList{"K:" + lecturer("#setwbno", "b2"), "K:" + lecturer("#stopondemand", "x4"),
                       "K:" + lecturer("#playondemand", "p5"), "I"}
        << qint64(6);
    QTest::newRow("pause and resume are held in their order")
        << QStringList{"@Koushi1=" + lecturer("#pauseondemand", "1") + ";@Koushi2=" + lecturer("#x", "2") + ";@Koushi3="
                       + lecturer("#resumeondemand", "3")}
        << QStringList{"K:" + lecturer("#x", "2"), "K:" + lecturer("#pauseondemand", "1"),
                       "K:" + lecturer("#resumeondemand", "3"), "I"}
        << qint64(4);
    QTest::newRow("a stop on its own goes after the other texts")
        << QStringList{"@Koushi1=" + lecturer("#stopondemand", "1") + ";@Koushi2=" + lecturer("#x", "2")}
        << QStringList{"K:" + lecturer("#x", "2"), "K:" + lecturer("#stopondemand", "1"), "I"} << qint64(3);
    QTest::newRow("holding lasts one synchronisation")
        << QStringList{"@Koushi1=" + lecturer("#playondemand", "1"), "@Koushi2=" + lecturer("#stopondemand", "2")}
        << QStringList{"K:" + lecturer("#playondemand", "1"), "I", "K:" + lecturer("#stopondemand", "2")} << qint64(3);
    QTest::newRow("a video word as the very first character is not held")
        << QStringList{"@Koushi1=#playondemand;@Koushi2=x"} << QStringList{"K:#playondemand", "K:x", "I"} << qint64(3);
    QTest::newRow("an empty shared object is not yet the first synchronisation")
        << QStringList{"clear", "LOGSTPOS=i:2;@Koushi1=a1;@Koushi2=a2"} << QStringList{"K:a2", "I"} << qint64(3);
    QTest::newRow("the lecturer's texts are never filtered as repeats")
        << QStringList{"@Koushi1=" + chat("koushi", "hi") + ";@Koushi2=" + chat("koushi", "hi")}
        << QStringList{"K:" + chat("koushi", "hi"), "K:" + chat("koushi", "hi"), "I"} << qint64(3);
    QTest::newRow("a student's chat arriving again is dropped")
        << QStringList{"@Canvas_u2=" + chat("Taro", "hi"), "@Canvas_u2=" + chat("Taro", "hi"),
                       "@Canvas_u2=" + chat("Taro", "ho")}
        << QStringList{"C:" + chat("Taro", "hi"), "I", "C:" + chat("Taro", "ho")} << qint64(0);
    QTest::newRow("malformed texts reach the callback unchanged")
        << QStringList{"@Canvas_u2=[;@Canvas_u3=]]]]#showstudentsrespons[[[;@Canvas_u4=" + QString(5000, u'[')
                       + ";@Koushi1=#content: [#command: #msgstack, #data: [[[[[#command:"}
        << QStringList{"C:[", "C:]]]]#showstudentsrespons[[[", "C:" + QString(5000, u'['),
                       "K:#content: [#command: #msgstack, #data: [[[[[#command:", "I"}
        << qint64(2);
}

void tst_CommandHelper::synchronisation()
{
    QFETCH(QStringList, syncs);
    QFETCH(QStringList, expected);
    QFETCH(qint64, nextSerial);

    Rig rig;
    rig.ok();
    for (const QString& s : syncs)
        rig.syncText(s);
    QCOMPARE(rig.events, expected);
    QCOMPARE(rig.ch->nextSerial(), nextSerial);
}

// Steps: "ok" (connection success), "conn:<code>", "so:<code>" (shared-object status),
// "sync:<entries>", "+<ms>" (advance the clock), "disconnect", "reconnect",
// "|" (a mark in the transport log).
void tst_CommandHelper::connectionLifecycle_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<bool>("sending");

    const QString connect = "connect " + kUrl;
    const QString open = "open " + kLesson;

    QTest::newRow("a dropped connection is retried after 1 s")
        << QStringList{"ok", "conn:Closed", "+999", "|", "+1"} << QStringList{connect, open, "|", "close", connect}
        << QStringList{} << false;
    QTest::newRow("a failed connection is retried after 1 s")
        << QStringList{"conn:Failed", "+999", "|", "+1", "ok"} << QStringList{connect, "|", "close", connect, open}
        << QStringList{} << true;
    QTest::newRow("a rejection and the close after it retry once")
        << QStringList{"conn:Rejected", "conn:Closed", "+1000", "+5000"} << QStringList{connect, "close", connect}
        << QStringList{} << false;
    QTest::newRow("any other notice of the connection reconnects")
        << QStringList{"ok", "conn:NetConnection.Connect.NetworkChange", "+1000"}
        << QStringList{connect, open, "close", connect} << QStringList{} << false;
    QTest::newRow("a close after disConnected starts nothing")
        << QStringList{"ok", "disconnect", "conn:Closed", "conn:Failed", "+60000"} << QStringList{connect, open, "close"}
        << QStringList{} << false;
    QTest::newRow("disConnected stops a pending retry")
        << QStringList{"conn:Failed", "+500", "disconnect", "+60000"} << QStringList{connect, "close"} << QStringList{}
        << false;
    QTest::newRow("reConnect replaces a pending retry")
        << QStringList{"conn:Failed", "+500", "reconnect", "+60000"} << QStringList{connect, "close", connect}
        << QStringList{} << false;
    QTest::newRow("a shared-object failure uses the object again after 10 s on the same connection")
        << QStringList{"ok", "so:SharedObject.BadPersistence", "+9999", "|", "+1"} << QStringList{connect, open, "|", "reopen"}
        << QStringList{} << false;
    QTest::newRow("the object's success and closed statuses are no failure")
        << QStringList{"ok", "so:NetConnection.Connect.Success", "so:NetConnection.Connect.Closed", "+60000"}
        << QStringList{connect, open} << QStringList{} << true;
    QTest::newRow("a drop after a shared-object failure still reconnects, and ends the object's retry")
        << QStringList{"ok", "so:SharedObject.BadPersistence", "conn:Closed", "+1000", "ok", "+20000"}
        << QStringList{connect, open, "close", connect, open} << QStringList{} << true;
    QTest::newRow("each new connection has its own first synchronisation; the next serial survives")
        << QStringList{"ok", "sync:LOGSTPOS=i:5;@Koushi5=a5;@Koushi6=a6", "conn:Closed", "+1000", "ok",
                       "sync:LOGSTPOS=i:5;@Koushi5=a5;@Koushi6=a6;@Koushi7=a7"}
        << QStringList{connect, open, "close", connect, open} << QStringList{"K:a5", "K:a6", "I", "K:a7", "I"} << true;
    QTest::newRow("board number on the first synchronisation, once for the channel object")
        << QStringList{"ok", "sync:STARTWBNO=i:3;@Koushi1=a", "sync:STARTWBNO=i:4", "conn:Closed", "+1000", "ok",
                       "sync:STARTWBNO=i:5"}
        << QStringList{connect, open, "close", connect, open} << QStringList{"B:3", "K:a", "I", "I"} << true;
    QTest::newRow("board number missing at first waits for a later connection's first synchronisation")
        << QStringList{"ok", "sync:@Koushi1=a", "sync:STARTWBNO=i:2", "conn:Failed", "+1000", "ok", "sync:STARTWBNO=d:6"}
        << QStringList{connect, open, "close", connect, open} << QStringList{"K:a", "I", "B:6", "I"} << true;
    QTest::newRow("a board number that is no number is not handed on")
        << QStringList{"ok", "sync:STARTWBNO=x", "reconnect", "ok", "sync:STARTWBNO=7"}
        << QStringList{connect, open, "close", connect, open} << QStringList{"I", "B:7", "I"} << true;
}

void tst_CommandHelper::connectionLifecycle()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedEvents);
    QFETCH(bool, sending);

    Rig rig;
    for (const QString& step : steps) {
        if (step == QLatin1String("ok"))
            rig.ok();
        else if (step.startsWith(QLatin1String("conn:")))
            rig.connectionStatus(step.mid(5));
        else if (step.startsWith(QLatin1String("so:")))
            rig.soStatus(step.mid(3));
        else if (step.startsWith(QLatin1String("sync:")))
            rig.syncText(step.mid(5));
        else if (step.startsWith(u'+'))
            rig.clock.advance(step.mid(1).toLongLong());
        else if (step.startsWith(QLatin1String("view:"))) {
            const QString entry = step.mid(5);
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0)
                rig.fake->stored.remove(entry);
            else
                rig.fake->stored.insert(entry.left(eq), entry.mid(eq + 1));
        } else if (step == QLatin1String("disconnect"))
            rig.ch->disConnected();
        else if (step == QLatin1String("reconnect"))
            rig.ch->reConnect();
        else if (step == QLatin1String("|"))
            rig.log << step;
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    QCOMPARE(rig.log, expectedLog);
    QCOMPARE(rig.events, expectedEvents);
    QCOMPARE(rig.ch->isSending(), sending);
    // Nothing runs later: at most one retry is ever pending.
    QVERIFY(rig.clock.pendingCount() <= 1);
}

void tst_CommandHelper::retriesHaveNoLimit()
{
    Rig rig;
    for (int i = 0; i < 200; ++i) {
        rig.connectionStatus(QStringLiteral("Failed"));
        rig.clock.advance(CommandHelper::ConnectionRetryMs);
    }
    QCOMPARE(rig.log.count("connect " + kUrl), 201);
    for (int i = 0; i < 50; ++i) {
        rig.ok();
        rig.soStatus(QStringLiteral("SharedObject.UriMismatch"));
        rig.clock.advance(CommandHelper::SharedObjectRetryMs);
        rig.soStatus(QStringLiteral("SharedObject.UriMismatch"));
        rig.clock.advance(CommandHelper::SharedObjectRetryMs);
        rig.connectionStatus(QStringLiteral("Closed"));
        rig.clock.advance(CommandHelper::ConnectionRetryMs);
    }
    QCOMPARE(rig.log.count("reopen"), 100);
    QCOMPARE(rig.log.count("connect " + kUrl), 251);
    QCOMPARE(rig.clock.pendingCount(), 0);
}

void tst_CommandHelper::initMode()
{
    Rig rig;
    QVERIFY(!rig.ch->initMode());
    rig.ok();
    QVERIFY(rig.ch->initMode());
    rig.sync({QStringLiteral("clear")});
    QVERIFY2(rig.ch->initMode(), "an empty object is not yet the first synchronisation");

    // Work that a callback schedules runs after the handling: initMode is off by then.
    bool laterInitMode = true;
    rig.sync({QStringLiteral("@Koushi1=a"), QStringLiteral("@Canvas_u2=b")});
    platform::Time::scheduler().startOnce(10, [&] { laterInitMode = rig.ch->initMode(); });
    QCOMPARE(rig.initModeSeen, (QList<bool>{true, true}));
    QVERIFY(!rig.ch->initMode());
    rig.clock.advance(10);
    QVERIFY(!laterInitMode);

    rig.sync({QStringLiteral("@Koushi2=c")});
    QCOMPARE(rig.initModeSeen.last(), false);

    rig.connectionStatus(QStringLiteral("Closed"));
    rig.clock.advance(CommandHelper::ConnectionRetryMs);
    rig.ok();
    QVERIFY(rig.ch->initMode());
    rig.sync({QStringLiteral("@Koushi3=d")});
    QCOMPARE(rig.initModeSeen.last(), true);
    QVERIFY(!rig.ch->initMode());
    QCOMPARE(rig.events.count("I"), 2);
}

// Steps as in connectionLifecycle, plus "send:<text>", "recip:<slot>" and "view:<slot>[=value]"
// (what the server holds, set without a synchronisation; no "=": it holds nothing); "|"
// marks the list of writes.
void tst_CommandHelper::queuedWrites_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedWrites");

    const QString own = kOwnSlot + u'=';
    QTest::newRow("written at once while the channel can send; the same text twice is written twice")
        << QStringList{"ok", "sync:@Koushi1=a", "send:x", "send:x"} << QStringList{own + "x", own + "x"};
    QTest::newRow("before the connection: held until the shared object has synchronised, one per answer")
        << QStringList{"send:a", "send:b", "|", "ok", "|", "sync:@Koushi1=k", "|", "sync:success " + kOwnSlot + "=a"}
        << QStringList{"|", "|", own + "a", "|", own + "b"};
    QTest::newRow("between the connection's success and the object's synchronisation: held")
        << QStringList{"ok", "send:a", "|", "sync:"} << QStringList{"|", own + "a"};
    QTest::newRow("after a failure: held, written once connected and synchronised again")
        << QStringList{"ok", "sync:@Koushi1=k", "conn:Failed", "send:c", "+1000", "ok", "|", "sync:@Koushi1=k"}
        << QStringList{"|", own + "c"};
    QTest::newRow("after a drop: held, written once connected and synchronised again, one per answer")
        << QStringList{"ok", "sync:@Koushi1=k", "conn:Closed", "send:c", "send:d", "|", "+1000", "ok", "sync:", "|",
                       "sync:success " + kOwnSlot + "=c"}
        << QStringList{"|", own + "c", "|", own + "d"};
    // A held text must not replace the one before it in its slot before the others read it.
    QTest::newRow("held texts a slot can join go out as one, past other slots' texts between them")
        << QStringList{"ok", "sync:@Koushi1=k", "conn:Closed", "send:m1", "recip:@Join5", "send:p1",
                       "recip:" + kOwnSlot, "send:m2", "recip:@Join5", "send:p2", "recip:" + kOwnSlot, "send:m3",
                       "|", "+1000", "ok", "sync:", "|", "sync:success @Join5=p1"}
        << QStringList{"|", own + "m1m2m3", "@Join5=p1", "|", "@Join5=p2"};
    QTest::newRow("a held text that cannot be joined waits for the answer to the one before it")
        << QStringList{"ok", "sync:@Koushi1=k", "conn:Closed", "send:s1", "send:m2", "|", "+1000", "ok", "sync:", "|",
                       "send:m3", "|", "sync:success " + kOwnSlot + "=s1"}
        << QStringList{"|", own + "s1", "|", "|", own + "m2m3"};
    QTest::newRow("after a shared-object failure: sending resumes when the object synchronised again")
        << QStringList{"ok", "sync:@Koushi1=k", "so:SharedObject.BadPersistence", "send:d", "sync:@Koushi2=k2", "|",
                       "+10000", "|", "sync:@Koushi2=k2", "send:e", "|", "sync:success " + kOwnSlot + "=d"}
        << QStringList{"|", "|", own + "d", "|", own + "e"};
    QTest::newRow("each text keeps the write slot it was sent to")
        << QStringList{"recip:@Join5", "send:p", "recip:" + kOwnSlot, "send:q", "ok", "sync:"}
        << QStringList{"@Join5=p", own + "q"};
    QTest::newRow("held across disConnected and written after reConnect")
        << QStringList{"ok", "sync:@Koushi1=k", "disconnect", "send:e", "|", "reconnect", "ok", "sync:"}
        << QStringList{"|", own + "e"};
    // A write stays until answered; the new view after a loss tells what arrived.
    QTest::newRow("a write lost with the connection is written again in the new view")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "view:" + kOwnSlot, "conn:Closed", "+1000", "ok", "|",
                       "sync:@Koushi1=k"}
        << QStringList{own + "a", "|", own + "a"};
    QTest::newRow("a write the new view holds has arrived and is not written again")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "conn:Closed", "+1000", "ok", "sync:@Koushi1=k", "send:b"}
        << QStringList{own + "a", own + "b"};
    QTest::newRow("writes up to the one the new view holds arrived, the later ones are written again")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "send:b", "send:c", "recip:@Join5", "send:j",
                       "view:" + kOwnSlot + "=b", "view:@Join5", "conn:Closed", "+1000", "ok", "|", "sync:"}
        << QStringList{own + "a", own + "b", own + "c", "@Join5=j", "|", own + "c", "@Join5=j"};
    QTest::newRow("an answered write is not written again, whatever the new view holds")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "sync:success " + kOwnSlot + "=a", "view:" + kOwnSlot,
                       "conn:Closed", "+1000", "ok", "|", "sync:"}
        << QStringList{own + "a", "|"};
    QTest::newRow("an answer confirms the oldest write of its slot")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "send:b", "sync:success " + kOwnSlot + "=a",
                       "view:" + kOwnSlot, "conn:Closed", "+1000", "ok", "|", "sync:"}
        << QStringList{own + "a", own + "b", "|", own + "b"};
    QTest::newRow("a write lost with the shared object is written again once it synchronised again")
        << QStringList{"ok", "sync:@Koushi1=k", "send:a", "view:" + kOwnSlot, "so:SharedObject.BadPersistence",
                       "+10000", "|", "sync:"}
        << QStringList{own + "a", "|", own + "a"};
    QTest::newRow("texts sent from a callback of the first synchronisation follow the held ones, one per answer")
        << QStringList{"send:a", "ok", "sync:@Koushi1=send:b", "send:c", "|", "sync:success " + kOwnSlot + "=a", "|",
                       "sync:success " + kOwnSlot + "=b"}
        << QStringList{own + "a", "|", own + "b", "|", own + "c"};
}

void tst_CommandHelper::queuedWrites()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedWrites);

    Rig rig;
    QList<int> markAt; // number of writes at each mark
    for (const QString& step : steps) {
        if (step == QLatin1String("ok"))
            rig.ok();
        else if (step.startsWith(QLatin1String("conn:")))
            rig.connectionStatus(step.mid(5));
        else if (step.startsWith(QLatin1String("so:")))
            rig.soStatus(step.mid(3));
        else if (step.startsWith(QLatin1String("sync:")))
            rig.syncText(step.mid(5));
        else if (step.startsWith(u'+'))
            rig.clock.advance(step.mid(1).toLongLong());
        else if (step.startsWith(QLatin1String("send:")))
            rig.ch->cmdSend(step.mid(5));
        else if (step.startsWith(QLatin1String("recip:")))
            rig.ch->sendRecipients(step.mid(6));
        else if (step.startsWith(QLatin1String("view:"))) {
            const QString entry = step.mid(5);
            const qsizetype eq = entry.indexOf(u'=');
            if (eq < 0)
                rig.fake->stored.remove(entry);
            else
                rig.fake->stored.insert(entry.left(eq), entry.mid(eq + 1));
        } else if (step == QLatin1String("disconnect"))
            rig.ch->disConnected();
        else if (step == QLatin1String("reconnect"))
            rig.ch->reConnect();
        else if (step == QLatin1String("|"))
            markAt << int(rig.fake->writes.size());
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    QStringList writes;
    const QStringList all = rig.writes();
    for (int i = 0, m = 0; i <= all.size(); ++i) {
        while (m < markAt.size() && markAt.at(m) == i) {
            writes << QStringLiteral("|");
            ++m;
        }
        if (i < all.size())
            writes << all.at(i);
    }
    QCOMPARE(writes, expectedWrites);
    QCOMPARE(rig.ch->queuedCount(), 0);
}

// A callback that closes or destroys the channel ends the handling of that synchronisation.
void tst_CommandHelper::callbackEndsTheChannel_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("closed") << "close";
    QTest::newRow("destroyed") << "destroy";
}

void tst_CommandHelper::callbackEndsTheChannel()
{
    QFETCH(QString, action);

    Rig rig;
    rig.ok();
    rig.ch->cmdSend(QStringLiteral("held"));
    rig.sync({QStringLiteral("@Canvas_u2=s"), QStringLiteral("@Koushi1=one"), QStringLiteral("@Koushi2=") + action,
              QStringLiteral("@Koushi3=three")});
    QCOMPARE(rig.events, (QStringList{"C:s", "K:one", "K:" + action}));
    if (action == QLatin1String("close")) {
        QVERIFY(rig.fake->writes.isEmpty());
        QVERIFY(!rig.ch->isSending());
        QCOMPARE(rig.log.last(), QStringLiteral("close"));
    } else {
        QVERIFY(!rig.ch);
    }
    rig.clock.advance(60000);
    QCOMPARE(rig.clock.pendingCount(), 0);
}

// Texts in turn to one filter; "Q+" / "Q-" switch the four-choice question on and off.
// dropped: one character per text, "D" dropped as a repeat, "-" passed.
void tst_CommandHelper::duplicateFilter_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("dropped");

    const QString a = chatBody("Taro", "hello");
    const QString b = chatBody("Taro", "world");
    const QString x = chatBody("Taro", "first");
    QTest::newRow("the same chat again is dropped, however late")
        << QStringList{chat("Taro", "hello"), chat("Taro", "hello"), chat("Taro", "hello")} << "-DD";
    QTest::newRow("another sender in between does not end a repeat")
        << QStringList{chat("Taro", "hello"), chat("Hana", "hello"), chat("Taro", "hello")} << "--D";
    QTest::newRow("the sender's own line in between does")
        << QStringList{chat("Taro", "hello"), chat("Taro", "bye"), chat("Taro", "hello")} << "---";
    QTest::newRow("a private line differs from a public one with the same words")
        << QStringList{chat("Taro", "hello"), chat("Taro", "hello", "Hana"), chat("Taro", "hello", "Hana")} << "--D";
    QTest::newRow("recipient and login id are part of the message")
        << QStringList{chat("Taro", "hi", "Hana"), chat("Taro", "hi", "Ken"), chat("Taro", "hi", "Ken", "L2")} << "---";
    QTest::newRow("the same batch again is dropped whole")
        << QStringList{batch({a, b}), batch({a, b})} << "-D";
    QTest::newRow("a batch that starts with the sender's last list is new")
        << QStringList{chat("Taro", "hello"), batch({a, b}), batch({x, a}), batch({a, b})} << "----";
    QTest::newRow("a single line after a batch that ended with it is new")
        << QStringList{batch({x, a}), envelope(a)} << "--";
    QTest::newRow("texts that are no chat are never repeats")
        << QStringList{lecturer("#startstudentdraw", "1"), lecturer("#startstudentdraw", "1"), "", "", "[", "["}
        << "------";
    QTest::newRow("four-choice answers pass while a question shows, and are not remembered")
        << QStringList{"Q+", chat("Taro", "2."), chat("Taro", "2."), chat("Taro", "4.b"), chat("Taro", "4.b"),
                       chat("Taro", "5."), chat("Taro", "5.")}
        << "-----D";
    QTest::newRow("without a question the answers are ordinary lines")
        << QStringList{chat("Taro", "2."), chat("Taro", "2."), "Q+", chat("Taro", "2."), "Q-", chat("Taro", "2.")}
        << "-D-D";
    QTest::newRow("an answer does not end an earlier line's repeat")
        << QStringList{chat("Taro", "hello"), "Q+", chat("Taro", "3."), chat("Taro", "hello")} << "--D";
    QTest::newRow("malformed chat texts are no repeats")
        << QStringList{envelope("#command: #showstudentsrespons, #data: nothing"),
                       envelope("#command: #showstudentsrespons, #data: nothing"),
                       "#showstudentsrespons" + QString(3000, u'['), "#showstudentsrespons" + QString(3000, u'[')}
        << "----";
}

void tst_CommandHelper::duplicateFilter()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, dropped);

    CommandDuplicationChecker checker;
    QString result;
    for (const QString& text : texts) {
        if (text == QLatin1String("Q+"))
            checker.setIsShowSelection(true);
        else if (text == QLatin1String("Q-"))
            checker.setIsShowSelection(false);
        else
            result += checker.isDuplicatedCommand(text) ? u'D' : u'-';
    }
    QCOMPARE(result, dropped);
}

void tst_CommandHelper::choiceAnswersPassWhileAQuestionShows()
{
    Rig rig;
    rig.ok();
    const QString answer = chat("Taro", "2.");
    rig.sync({"@Canvas_u2=" + answer});
    rig.ch->setIsShowSelection(true);
    rig.sync({"@Canvas_u2=" + answer});
    rig.ch->setIsShowSelection(false);
    rig.sync({"@Canvas_u2=" + answer});
    QCOMPARE(rig.events, (QStringList{"C:" + answer, "I", "C:" + answer}));
}

void tst_CommandHelper::students()
{
    Rig rig;
    QVERIFY(rig.ch->getStudentsWithoutUpdate().isEmpty());
    QVERIFY(rig.ch->getStudents().isEmpty());
    QVERIFY(rig.fake->writes.isEmpty());

    rig.ok();
    rig.sync({QStringLiteral("@Canvas_u1=a"), QStringLiteral("@Canvas_u2=b"), QStringLiteral("@Canvas_Hana<<k9>>=c"),
              QStringLiteral("@Koushi1=k")});
    QVERIFY2(rig.ch->getStudentsWithoutUpdate().isEmpty(), "no list yet");
    rig.fake->stored.insert(QStringLiteral("STUDENTS"), QVariantList{QStringLiteral("u2")});
    QCOMPARE(rig.ch->getStudentsWithoutUpdate(), QStringList{"u2"});
    QVERIFY(rig.fake->writes.isEmpty());

    const QStringList merged = rig.ch->getStudents();
    QCOMPARE(merged.first(), QStringLiteral("u2"));
    QCOMPARE(QSet<QString>(merged.begin(), merged.end()), (QSet<QString>{"u1", "u2", "Hana<<k9>>"}));
    QCOMPARE(merged.size(), 3);
    QCOMPARE(rig.fake->writes.size(), 1);
    QCOMPARE(rig.fake->writes.first().first, QStringLiteral("STUDENTS"));
    QCOMPARE(rig.fake->writes.first().second.toStringList(), merged);

    rig.ch->setStudents();
    QCOMPARE(rig.fake->writes.size(), 1); // nothing new, nothing written
    rig.sync({QStringLiteral("@Canvas_u7=d")});
    rig.ch->setStudents();
    QCOMPARE(rig.fake->writes.size(), 2);
    QCOMPARE(rig.ch->getStudentsWithoutUpdate(), merged + QStringList{"u7"});
}

// Readers of the student list rebuild what they made of it only when this changes: it must
// change with every way the list can change, and stay put for every other slot.
void tst_CommandHelper::studentsRevision()
{
    Rig rig;
    rig.ok();
    quint64 last = rig.ch->studentsRevision();
    const auto changed = [&] {
        const quint64 now = rig.ch->studentsRevision();
        const bool moved = now != last;
        last = now;
        return moved;
    };
    rig.sync({QStringLiteral("@Koushi1=k"), QStringLiteral("@Canvas_u1=a")});
    QVERIFY(!changed());
    rig.sync({QStringLiteral("STUDENTS=u1"), QStringLiteral("@Koushi2=k")});
    QVERIFY(changed());
    rig.sync({QStringLiteral("@Koushi3=k")});
    QVERIFY(!changed());
    rig.sync({QStringLiteral("delete STUDENTS")});
    QVERIFY(changed());
    rig.sync({QStringLiteral("clear")});
    QVERIFY(changed());
    rig.ch->disConnected();
    QVERIFY(changed());
    QVERIFY(rig.ch->studentsRevision() != 0);
}

void tst_CommandHelper::emptyUrl()
{
    Rig rig(QString{});
    QCOMPARE(rig.transportsMade, 0);
    rig.ch->cmdSend(QStringLiteral("x"));
    rig.ch->reConnect();
    rig.ch->disConnected();
    QCOMPARE(rig.transportsMade, 0);
    QCOMPARE(rig.ch->queuedCount(), 0);
    QVERIFY(!rig.ch->isSending());
    QVERIFY(rig.ch->getStudents().isEmpty());
    QCOMPARE(rig.clock.pendingCount(), 0);
}

void tst_CommandHelper::factoryMakesChannels()
{
    platform::ManualClock clock;
    QStringList log;
    FakeTransport* fake = nullptr;
    const ICommandChannel::Factory factory = CommandHelper::factory([&] {
        auto t = std::make_unique<FakeTransport>(&log);
        fake = t.get();
        return t;
    });
    ICommandChannel::Params params;
    params.serverUrl = kUrl;
    params.sharedObjectName = kLesson;
    params.ownSlot = kOwnSlot;
    QStringList got;
    params.receive = [&](const QString& text, ICommandChannel::SlotKind) { got << text; };
    std::unique_ptr<ICommandChannel> channel = factory(params);
    QVERIFY(fake);
    QCOMPARE(log, QStringList{"connect " + kUrl});
    fake->listener.connectionStatus(QStringLiteral("NetConnection.Connect.Success"));
    fake->stored.insert(QStringLiteral("@Koushi0"), QStringLiteral("t"));
    fake->synced = true;
    fake->listener.sync({QVariantMap{{"code", "change"}, {"name", "@Koushi0"}}});
    QCOMPARE(got, QStringList{"t"});
    channel->cmdSend(QStringLiteral("mine"));
    QCOMPARE(fake->writes.size(), 1);
    QCOMPARE(fake->writes.first().first, kOwnSlot);
}

QTEST_GUILESS_MAIN(tst_CommandHelper)
#include "tst_CommandHelper.moc"
