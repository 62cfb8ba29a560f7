/*
 * Checks the client side of remote shared objects against an in-process FakeRtmpPeer that plays
 * the server. The object first sends a "use" request; only when the server has answered with
 * success and its current data does it count as connected and send the changes made meanwhile.
 * Fixture follows that path: open() gets as far as the "use", synchronise() sends the server's
 * answer, and deliver() sends further events and waits for a marker. Tests then compare the sync
 * lists, the status codes, the local data and the requests the peer received.
 */
#include "FakeRtmpPeer.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"

#include <QSignalSpy>
#include <QtTest>

using namespace platform::rtmp;

namespace {

// The name is left out, not stored empty, because sync entries are compared as whole maps and a
// "clear" entry has no name.
QVariantMap item(const QString& code, const QString& name = {})
{
    QVariantMap m{{"code", code}};
    if (!name.isEmpty())
        m.insert("name", name);
    return m;
}

SharedObjectMessage serverMessage(const QString& name, QList<SoEvent> events)
{
    SharedObjectMessage m;
    m.name = name;
    m.version = 1;
    m.events = std::move(events);
    return m;
}

// Records the sync lists and status codes in the order they are emitted. The object comes from
// getRemote() and is not deleted here.
struct Fixture
{
    FakeRtmpPeer peer;
    NetConnection nc;
    SharedObject* so = nullptr;
    QList<QVariantList> syncs;
    QStringList statuses;

    // True means that the "use" has reached the peer. The object is not synchronised yet, so a
    // test can still act before the server's answer.
    bool open(const QString& name = QStringLiteral("lesson1"))
    {
        QSignalSpy spy(&nc, &NetConnection::netStatus);
        nc.connect(peer.url());
        if (!spy.wait(5000))
            return false;
        so = SharedObject::getRemote(name, nc.uri(), false, &nc);
        QObject::connect(so, &SharedObject::sync, so, [this](const QVariantList& l) { syncs << l; });
        QObject::connect(so, &SharedObject::netStatus, so,
                         [this](const QVariantMap& info) { statuses << info.value("code").toString(); });
        // Comes after the handlers are attached, so that no event of the object is missed.
        so->connect(&nc);
        return QTest::qWaitFor([&] { return !peer.sharedObjectMessages().isEmpty(); }, 5000);
    }
    // Sends the messages, then a marker status event; returns once the marker arrived.
    bool deliver(const QList<SharedObjectMessage>& messages)
    {
        for (const SharedObjectMessage& m : messages)
            peer.sharedObject(m);
        // The peer's messages are handled only when the event loop runs again, in the wait below,
        // so this count does not include them yet.
        const int before = statuses.size();
        SoEvent marker = SoEvent::of(SoEventType::Status);
        marker.code = "Marker";
        marker.level = "status";
        peer.sharedObject(serverMessage(so->name(), {marker}));
        // removeAll() returns how many entries it removed. That makes the result false if no
        // marker came, and leaves only real codes in statuses for the test to compare.
        return QTest::qWaitFor([&] { return statuses.size() > before; }, 5000) && statuses.removeAll("Marker");
    }
    // Sends the success and the server's data in one message, as the answer to "use". The client
    // turns both into a single sync list.
    bool synchronise(const QList<SoProperty>& properties)
    {
        QList<SoEvent> events{SoEvent::of(SoEventType::UseSuccess)};
        SoEvent change = SoEvent::of(SoEventType::Change);
        change.properties = properties;
        events << change;
        return deliver({serverMessage(so->name(), events)});
    }
    // The client's requests after the "use".
    QList<SoEvent> requests() const
    {
        QList<SoEvent> out;
        const auto messages = peer.sharedObjectMessages();
        // Starts at 1 because message 0 is the "use". Events are joined into one list, so the
        // result does not depend on how the client groups them into messages.
        for (qsizetype i = 1; i < messages.size(); ++i)
            out += messages[i].events;
        return out;
    }
};

} // namespace

class tst_SharedObjectClient : public QObject
{
    Q_OBJECT

private slots:
    void useOnConnect();
    void useWaitsForTheConnection();
    void firstSynchronisationFillsTheData();
    void setPropertySendsOnlyChanges();
    void requestsWaitForTheSynchronisation_data();
    void requestsWaitForTheSynchronisation();
    void serverEventsApplyToTheData_data();
    void serverEventsApplyToTheData();
    void statusEventsAreNetStatus();
    void otherObjectsAndBadMessagesAreIgnored();
    void closeReleases();
};

void tst_SharedObjectClient::useOnConnect()
{
    Fixture f;
    QVERIFY(f.open());
    const auto messages = f.peer.sharedObjectMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().name, QStringLiteral("lesson1"));
    QVERIFY(!messages.first().persistent());
    QCOMPARE(messages.first().events.size(), 1);
    // Nothing but the "use" may be sent before the server answers.
    QCOMPARE(messages.first().events.first().type, SoEventType::Use);
    // The connection's object encoding is AMF3: message type 16.
    QCOMPARE(f.peer.ofType(MessageType::SharedObjectAmf3).size(), 1);
    // Sending the request is not enough: the object counts as connected only after the server's
    // success event.
    QVERIFY(!f.so->isConnected());
}

void tst_SharedObjectClient::useWaitsForTheConnection()
{
    FakeRtmpPeer peer;
    NetConnection nc;
    // Built directly and with true for persistence, which the request has to carry as a flag.
    SharedObject so("waiting", peer.url(), true);
    nc.connect(peer.url());
    // No events are processed between the two calls, so the connection cannot be up yet. The
    // object has to remember the request and send it after the success.
    so.connect(&nc); // before the connection succeeded
    QTRY_VERIFY_WITH_TIMEOUT(!peer.sharedObjectMessages().isEmpty(), 5000);
    const SharedObjectMessage use = peer.sharedObjectMessages().first();
    QCOMPARE(use.name, QStringLiteral("waiting"));
    QVERIFY(use.persistent());
    QCOMPARE(use.events.first().type, SoEventType::Use);
}

void tst_SharedObjectClient::firstSynchronisationFillsTheData()
{
    Fixture f;
    QVERIFY(f.open());
    QSignalSpy dataChanged(f.so, &SharedObject::dataChanged);
    QVERIFY(f.synchronise({{"@Koushi1", "text one"}, {"LOGSTPOS", 1}, {"STUDENTS", QVariantList{"u1", "u2"}}}));
    QCOMPARE(f.syncs.size(), 1);
    // The list starts with "clear", because the server's view replaces what was there, and then
    // names each slot in the order sent.
    QCOMPARE(f.syncs.first(), (QVariantList{item("clear"), item("change", "@Koushi1"), item("change", "LOGSTPOS"),
                                             item("change", "STUDENTS")}));
    QVERIFY(f.so->isConnected());
    const QVariantMap data = f.so->data();
    QCOMPARE(data.size(), 3);
    QCOMPARE(data.value("@Koushi1").toString(), QStringLiteral("text one"));
    QCOMPARE(data.value("LOGSTPOS").toInt(), 1);
    QCOMPARE(data.value("STUDENTS").toList(), (QVariantList{"u1", "u2"}));
    QVERIFY(dataChanged.size() >= 1);
}

void tst_SharedObjectClient::setPropertySendsOnlyChanges()
{
    Fixture f;
    QVERIFY(f.open());
    // Set before the server's answer, so it is kept back and goes out as the first request after
    // it.
    f.so->setProperty("early", "held until the synchronisation");
    QVERIFY(f.synchronise({{"@Canvas_u1", "hello"}, {"n", 1}}));
    f.so->setProperty("@Canvas_u1", "hello"); // equal: not sent
    f.so->setProperty("n", 1.0);              // equal as a number: not sent
    f.so->setProperty("@Canvas_u1", "again");
    f.so->setDirty("n");                      // sent although unchanged
    f.so->setDirty("missing");                // nothing to send
    f.so->setProperty("n", QVariant());       // removal
    // Of the calls above, four lead to a request: the early value, the new text, the dirty "n" and
    // the removal. The two equal values and the missing slot add nothing.
    QTRY_COMPARE_WITH_TIMEOUT(f.requests().size(), 4, 5000);
    QList<SoEvent> r = f.requests();
    QCOMPARE(r[0].type, SoEventType::RequestChange);
    QCOMPARE(r[0].properties, (QList<SoProperty>{{"early", "held until the synchronisation"}}));
    // With the early value gone, the indexes below count the requests made after the
    // synchronisation.
    r.removeFirst();
    QCOMPARE(r[0].type, SoEventType::RequestChange);
    QCOMPARE(r[0].properties, (QList<SoProperty>{{"@Canvas_u1", "again"}}));
    QCOMPARE(r[1].type, SoEventType::RequestChange);
    QCOMPARE(r[1].properties.first().name, QStringLiteral("n"));
    QCOMPARE(r[1].properties.first().value.toInt(), 1);
    QCOMPARE(r[2].type, SoEventType::RequestRemove);
    QCOMPARE(r[2].names, QStringList{"n"});
    // The peer confirms none of these changes, so the local data must follow the client's own
    // calls at once.
    QCOMPARE(f.so->data().value("@Canvas_u1").toString(), QStringLiteral("again"));
    QVERIFY(!f.so->data().contains("n"));
}

// Requests made before the server's view arrived ("set:slot=value", "remove:slot",
// "dirty:slot"), the view, and the requests sent after it.
void tst_SharedObjectClient::requestsWaitForTheSynchronisation_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QVariantMap>("view");
    QTest::addColumn<QStringList>("expectedRequests");
    QTest::addColumn<QVariantMap>("expectedData");

    QTest::newRow("a value set before is sent after")
        << QStringList{"set:early=1"} << QVariantMap{{"x", "s"}} << QStringList{"change early=1"}
        << QVariantMap{{"x", "s"}, {"early", "1"}};
    QTest::newRow("a value the server holds already is not sent")
        << QStringList{"set:a=x"} << QVariantMap{{"a", "x"}} << QStringList{} << QVariantMap{{"a", "x"}};
    QTest::newRow("a value sent dirty goes although the server holds it")
        << QStringList{"set:a=x", "dirty:a"} << QVariantMap{{"a", "x"}} << QStringList{"change a=x"}
        << QVariantMap{{"a", "x"}};
    QTest::newRow("a value replacing the server's is sent")
        << QStringList{"set:a=mine"} << QVariantMap{{"a", "server"}} << QStringList{"change a=mine"}
        << QVariantMap{{"a", "mine"}};
    // Setting "b" again moves it behind "a": the sets b=1, a=1, b=2 go out as a=1, b=2, and the
    // value b=1 is never sent.
    QTest::newRow("only the latest value of a slot, in the order of the latest sets")
        << QStringList{"set:b=1", "set:a=1", "set:b=2"} << QVariantMap{}
        << QStringList{"change a=1", "change b=2"} << QVariantMap{{"a", "1"}, {"b", "2"}};
    QTest::newRow("a removal is sent when the server holds the slot")
        << QStringList{"set:a=1", "remove:a"} << QVariantMap{{"a", "s"}} << QStringList{"remove a"} << QVariantMap{};
    // The value was never sent to the server, so setting and removing the slot cancel out.
    QTest::newRow("a removal of a slot the server lacks sends nothing")
        << QStringList{"set:a=1", "remove:a"} << QVariantMap{} << QStringList{} << QVariantMap{};
}

void tst_SharedObjectClient::requestsWaitForTheSynchronisation()
{
    QFETCH(QStringList, before);
    QFETCH(QVariantMap, view);
    QFETCH(QStringList, expectedRequests);
    QFETCH(QVariantMap, expectedData);
    Fixture f;
    QVERIFY(f.open());
    for (const QString& step : before) {
        // Splits "set:early=1" into the operation "set" and the argument "early=1", then at the
        // first "=" into slot and value. A value may itself contain "=".
        const qsizetype colon = step.indexOf(u':');
        const QString op = step.left(colon);
        const QString arg = step.mid(colon + 1);
        if (op == "set")
            f.so->setProperty(arg.section(u'=', 0, 0), arg.section(u'=', 1));
        else if (op == "remove")
            f.so->setProperty(arg, QVariant());
        else if (op == "dirty")
            f.so->setDirty(arg);
    }
    // A real wait, so that a request sent too early has time to reach the peer before the count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(f.peer.sharedObjectMessages().size(), 1); // the use only
    QList<SoProperty> properties;
    for (auto it = view.cbegin(); it != view.cend(); ++it)
        properties.append({it.key(), it.value()});
    QVERIFY(f.synchronise(properties));
    // A message sent after them all tells when the peer has every request.
    f.so->send("marker");
    QTRY_VERIFY_WITH_TIMEOUT(!f.requests().isEmpty() && f.requests().last().type == SoEventType::SendMessage, 5000);
    QStringList requests;
    for (const SoEvent& e : f.requests()) {
        // The marker's own event matches neither branch and stays out of the list. Only the first
        // property or the joined names are written, in the form the rows use.
        if (e.type == SoEventType::RequestChange)
            requests << "change " + e.properties.first().name + "=" + e.properties.first().value.toString();
        else if (e.type == SoEventType::RequestRemove)
            requests << "remove " + e.names.join(',');
    }
    QCOMPARE(requests, expectedRequests);
    QCOMPARE(f.so->data(), expectedData);
}

void tst_SharedObjectClient::serverEventsApplyToTheData_data()
{
    QTest::addColumn<QList<SoEvent>>("events");
    QTest::addColumn<QVariantList>("expectedSync");
    QTest::addColumn<QVariantMap>("expectedData");

    // The rows build on the state the test sets up: "a" is "mine", set by this client and not yet
    // confirmed, and "b" is "2" from the server.
    QTest::newRow("change by another client")
        << QList<SoEvent>{SoEvent::change(SoEventType::Change, "c", "3")}
        << QVariantList{item("change", "c")} << QVariantMap{{"a", "mine"}, {"b", "2"}, {"c", "3"}};
    QTest::newRow("success of this client's change")
        << QList<SoEvent>{SoEvent::named(SoEventType::Success, "a")}
        << QVariantList{item("success", "a")} << QVariantMap{{"a", "mine"}, {"b", "2"}};
    // The same kind of event is reported as "change" for another slot, but as "reject" where this
    // client has an unconfirmed change. The server's value wins.
    QTest::newRow("server overrides this client's change: reject")
        << QList<SoEvent>{SoEvent::change(SoEventType::Change, "a", "server")}
        << QVariantList{item("reject", "a")} << QVariantMap{{"a", "server"}, {"b", "2"}};
    QTest::newRow("remove")
        << QList<SoEvent>{SoEvent::named(SoEventType::Remove, "b")}
        << QVariantList{item("delete", "b")} << QVariantMap{{"a", "mine"}};
    // The clear also drops this client's unconfirmed "a", so only "z" is left.
    QTest::newRow("clear, then changes in the same message")
        << QList<SoEvent>{SoEvent::of(SoEventType::Clear), SoEvent::change(SoEventType::Change, "z", 9)}
        << QVariantList{item("clear"), item("change", "z")} << QVariantMap{{"z", 9}};
    // Events apply one after the other: "b" is changed and then deleted, so the sync list names it
    // twice while the data no longer holds it.
    QTest::newRow("several events, one sync in order")
        << QList<SoEvent>{SoEvent::change(SoEventType::Change, "b", "two"), SoEvent::named(SoEventType::Success, "a"),
                          SoEvent::named(SoEventType::Remove, "b")}
        << QVariantList{item("change", "b"), item("success", "a"), item("delete", "b")}
        << QVariantMap{{"a", "mine"}};
}

void tst_SharedObjectClient::serverEventsApplyToTheData()
{
    QFETCH(QList<SoEvent>, events);
    QFETCH(QVariantList, expectedSync);
    QFETCH(QVariantMap, expectedData);
    Fixture f;
    QVERIFY(f.open());
    QVERIFY(f.synchronise({{"a", "1"}, {"b", "2"}}));
    f.so->setProperty("a", "mine"); // this client's pending change
    // The change has to be on its way before the server's events are sent, as only then is it
    // pending. The peer does not answer it by itself.
    QTRY_COMPARE_WITH_TIMEOUT(f.requests().size(), 1, 5000);
    // Removes the list of the first synchronisation, so that exactly one list per server message
    // can be checked below.
    f.syncs.clear();
    QVERIFY(f.deliver({serverMessage("lesson1", events)}));
    QCOMPARE(f.syncs, QList<QVariantList>{expectedSync});
    QCOMPARE(f.so->data(), expectedData);
}

void tst_SharedObjectClient::statusEventsAreNetStatus()
{
    Fixture f;
    QVERIFY(f.open());
    SoEvent status = SoEvent::of(SoEventType::Status);
    status.code = "SharedObject.BadPersistence";
    status.level = "error";
    // Sent without a synchronisation before it: a refusal can be the server's first answer, and it
    // has to be reported all the same.
    QVERIFY(f.deliver({serverMessage("lesson1", {status})}));
    QCOMPARE(f.statuses, QStringList{"SharedObject.BadPersistence"});
    QVERIFY(f.syncs.isEmpty());
}

void tst_SharedObjectClient::otherObjectsAndBadMessagesAreIgnored()
{
    Fixture f;
    QVERIFY(f.open());
    QVERIFY(f.synchronise({{"a", "1"}}));
    f.syncs.clear();
    // Uses a slot name that exists here too, so a client that did not compare object names would
    // overwrite "a".
    f.peer.sharedObject(serverMessage("otherLesson", {SoEvent::change(SoEventType::Change, "a", "x")}));
    Message bad;
    bad.csid = 3;
    bad.type = MessageType::SharedObjectAmf3;
    // Carries this object's own name and ends after the version, so it has to be dropped for being
    // incomplete and not for belonging to another object.
    bad.payload = QByteArray::fromHex("00 0007 6c6573736f6e31 00000001"); // cut short
    f.peer.send(bad);
    // Sends only the marker. Its arrival shows that both messages were handled and that the object
    // still takes events after the bad one.
    QVERIFY(f.deliver({}));
    QVERIFY(f.syncs.isEmpty());
    QCOMPARE(f.so->data(), (QVariantMap{{"a", "1"}}));
    QVERIFY(f.nc.connected());
}

void tst_SharedObjectClient::closeReleases()
{
    Fixture f;
    QVERIFY(f.open());
    QVERIFY(f.synchronise({{"a", "1"}}));
    f.so->close();
    // One request after the "use", the release. The count is checked again at the end to show that
    // setProperty() on the closed object added nothing.
    QTRY_COMPARE_WITH_TIMEOUT(f.requests().size(), 1, 5000);
    QCOMPARE(f.requests().first().type, SoEventType::Release);
    QVERIFY(!f.so->isConnected());
    // After close nothing is sent and nothing applied.
    f.so->setProperty("a", "2");
    // Without this, the list from the synchronisation would make the later check for an empty list
    // fail.
    f.syncs.clear();
    f.peer.sharedObject(serverMessage("lesson1", {SoEvent::change(SoEventType::Change, "q", "x")}));
    // A closed object reports no statuses, so deliver() cannot be used. The marker is sent on the
    // connection instead, behind the change that must be ignored.
    QSignalSpy nc(&f.nc, &NetConnection::netStatus);
    f.peer.command("onStatus", 0, {amfNull(), QVariantMap{{"code", "Marker"}, {"level", "status"}}});
    QVERIFY(nc.wait(5000));
    QVERIFY(f.syncs.isEmpty());
    QCOMPARE(f.requests().size(), 1);
}

// Gives an event loop without a GUI. The moc include has to stay below, since the test class is
// declared in this source file.
QTEST_GUILESS_MAIN(tst_SharedObjectClient)
#include "tst_SharedObjectClient.moc"
