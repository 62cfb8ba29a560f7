// The sample server's shared objects through the real client stack on loopback: two
// clients of one object, the control hook, large and Japanese values, reconnection.

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"

#include "support/DevServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace platform::rtmp;

Q_DECLARE_METATYPE(platform::rtmp::ObjectEncoding)

namespace {

constexpr int kWaitMs = 10'000;

// One client: its connection and its view of the shared object.
struct Client
{
    std::unique_ptr<NetConnection> nc;
    std::unique_ptr<SharedObject> so;
    std::unique_ptr<QSignalSpy> syncs;

    // Every change item of every sync so far, as "code name".
    QStringList items() const
    {
        QStringList out;
        for (const QList<QVariant>& args : std::as_const(*syncs)) {
            for (const QVariant& item : args.value(0).toList()) {
                const QVariantMap m = item.toMap();
                out << (m.value("code").toString() + QLatin1Char(' ') + m.value("name").toString()).trimmed();
            }
        }
        return out;
    }
};

} // namespace

class tst_SharedObjectServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clientsSeeEachOthersChanges_data();
    void clientsSeeEachOthersChanges();
    void firstSyncListsEverySlot();
    void largeAndJapaneseValuesRoundTrip();
    void removeReachesTheOthers();
    void reconnectResynchronises();
    void sameObjectResynchronisesOnANewConnection();
    void controlHookWritesArrive();
    void controlHookRejectsBadRequests();

private:
    std::unique_ptr<Client> connectClient(const QString& soName, ObjectEncoding encoding = ObjectEncoding::Amf3);
    QString url() const { return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(m_server->port("RTMP")); }

    std::unique_ptr<DevServer> m_server;
};

void tst_SharedObjectServer::init()
{
    m_server = std::make_unique<DevServer>(QString(), QStringList{"--rtmp-port", "0"},
                                           QStringList{"HTTP", "RTMP", "SO_CONTROL"});
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
}

void tst_SharedObjectServer::cleanup()
{
    m_server.reset();
}

std::unique_ptr<Client> tst_SharedObjectServer::connectClient(const QString& soName, ObjectEncoding encoding)
{
    auto c = std::make_unique<Client>();
    c->nc = std::make_unique<NetConnection>();
    c->nc->setObjectEncoding(encoding);
    QSignalSpy status(c->nc.get(), &NetConnection::netStatus);
    c->nc->connect(url());
    if (!status.wait(kWaitMs) || status.first().value(0).toMap().value("code") != "NetConnection.Connect.Success") {
        qWarning() << "connect failed:" << status;
        return nullptr;
    }
    c->so.reset(SharedObject::getRemote(soName, c->nc->uri(), false));
    c->syncs = std::make_unique<QSignalSpy>(c->so.get(), &SharedObject::sync);
    c->so->connect(c->nc.get());
    while (!c->so->isConnected() && c->syncs->wait(kWaitMs)) {
    }
    if (!c->so->isConnected())
        return nullptr;
    return c;
}

void tst_SharedObjectServer::clientsSeeEachOthersChanges_data()
{
    QTest::addColumn<ObjectEncoding>("writer");
    QTest::addColumn<ObjectEncoding>("reader");
    QTest::newRow("amf3 to amf3") << ObjectEncoding::Amf3 << ObjectEncoding::Amf3;
    QTest::newRow("amf0 to amf3") << ObjectEncoding::Amf0 << ObjectEncoding::Amf3;
    QTest::newRow("amf3 to amf0") << ObjectEncoding::Amf3 << ObjectEncoding::Amf0;
}

void tst_SharedObjectServer::clientsSeeEachOthersChanges()
{
    QFETCH(ObjectEncoding, writer);
    QFETCH(ObjectEncoding, reader);
    auto a = connectClient("lesson1", writer);
    auto b = connectClient("lesson1", reader);
    QVERIFY(a && b);
    a->syncs->clear();
    b->syncs->clear();

    a->so->setProperty("@Canvas_a", QStringLiteral("#command:\"hello\""));
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().value("@Canvas_a"), QVariant(QStringLiteral("#command:\"hello\"")), kWaitMs);
    QCOMPARE(b->items(), QStringList{"change @Canvas_a"});
    QTRY_COMPARE_WITH_TIMEOUT(a->items(), QStringList{"success @Canvas_a"}, kWaitMs);

    // And back the other way, with a number.
    b->so->setProperty("LOGSTPOS", 10);
    QTRY_COMPARE_WITH_TIMEOUT(a->so->data().value("LOGSTPOS").toInt(), 10, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(b->items().last(), QStringLiteral("success LOGSTPOS"), kWaitMs);
    QCOMPARE(a->items().last(), QStringLiteral("change LOGSTPOS"));

    // A third client of another object sees none of it.
    auto other = connectClient("lesson2");
    QVERIFY(other);
    QVERIFY(other->so->data().isEmpty());
}

void tst_SharedObjectServer::firstSyncListsEverySlot()
{
    auto a = connectClient("lesson1");
    QVERIFY(a);
    a->so->setProperty("@Koushi0", QStringLiteral("first"));
    a->so->setProperty("@Koushi1", QStringLiteral("second"));
    a->so->setProperty("STARTWBNO", 3);
    QTRY_COMPARE_WITH_TIMEOUT(a->items().count(QStringLiteral("success STARTWBNO")), 1, kWaitMs);

    auto b = connectClient("lesson1");
    QVERIFY(b);
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().size(), 3, kWaitMs);
    QStringList first = b->items();
    QCOMPARE(first.value(0), QStringLiteral("clear"));
    first.removeFirst();
    first.sort();
    QCOMPARE(first, (QStringList{"change @Koushi0", "change @Koushi1", "change STARTWBNO"}));
    QCOMPARE(b->syncs->size(), 1); // one message, one sync
    QCOMPARE(b->so->data().value("@Koushi1"), QVariant(QStringLiteral("second")));
    QCOMPARE(b->so->data().value("STARTWBNO").toInt(), 3);
}

void tst_SharedObjectServer::largeAndJapaneseValuesRoundTrip()
{
    auto a = connectClient("lesson1");
    auto b = connectClient("lesson1", ObjectEncoding::Amf0);
    QVERIFY(a && b);
    const QString big = QString(QStringLiteral("授業終了～①髙")).repeated(12000); // ~240 KB of UTF-8
    const QString slot = QStringLiteral("@Canvas_山田");
    a->so->setProperty(slot, big);
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().value(slot).toString().size(), big.size(), kWaitMs);
    QCOMPARE(b->so->data().value(slot).toString(), big);
    // What the server stored is the same text.
    const QJsonObject state = m_server->sharedObject("lesson1");
    QCOMPARE(state.value("slots").toObject().value(slot).toString(), big);
}

void tst_SharedObjectServer::removeReachesTheOthers()
{
    auto a = connectClient("lesson1");
    auto b = connectClient("lesson1");
    QVERIFY(a && b);
    a->so->setProperty("gone", QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(b->so->data().contains("gone"), kWaitMs);
    b->syncs->clear();
    a->so->setProperty("gone", QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(b->items(), QStringList{"delete gone"}, kWaitMs);
    QVERIFY(!b->so->data().contains("gone"));
    QVERIFY(!m_server->sharedObject("lesson1").value("slots").toObject().contains("gone"));
}

void tst_SharedObjectServer::reconnectResynchronises()
{
    auto a = connectClient("lesson1");
    auto b = connectClient("lesson1");
    QVERIFY(a && b);
    a->so->setProperty("before", QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(b->so->data().contains("before"), kWaitMs);

    // b drops; a writes while b is away; b comes back on a new connection.
    b->so->close();
    b->nc->close();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->sharedObject("lesson1").value("users").toInt(), 1, kWaitMs);
    a->so->setProperty("while away", QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(a->items().count(QStringLiteral("success while away")), 1, kWaitMs);

    b = connectClient("lesson1");
    QVERIFY(b);
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().size(), 2, kWaitMs);
    QCOMPARE(b->so->data().value("while away"), QVariant(QStringLiteral("2")));
    QVERIFY(b->items().contains(QStringLiteral("change before")));
}

void tst_SharedObjectServer::sameObjectResynchronisesOnANewConnection()
{
    auto a = connectClient("lesson1");
    auto b = connectClient("lesson1");
    QVERIFY(a && b);
    a->so->setProperty("kept", QStringLiteral("1"));
    a->so->setProperty("dropped", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().size(), 2, kWaitMs);

    // b's connection ends; its object keeps its now stale data while the others go on.
    b->nc->close();
    QVERIFY(!b->so->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->sharedObject("lesson1").value("users").toInt(), 1, kWaitMs);
    a->so->setProperty("dropped", QVariant());
    a->so->setProperty("while away", QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(a->items().count(QStringLiteral("success while away")), 1, kWaitMs);

    // The same object on a new connection: the server's state replaces the stale one.
    auto nc = std::make_unique<NetConnection>();
    QSignalSpy status(nc.get(), &NetConnection::netStatus);
    nc->connect(url());
    QVERIFY(status.wait(kWaitMs));
    QCOMPARE(status.first().value(0).toMap().value("code").toString(), QStringLiteral("NetConnection.Connect.Success"));
    b->syncs->clear();
    b->so->connect(nc.get());
    QTRY_VERIFY_WITH_TIMEOUT(b->so->isConnected() && !b->syncs->isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data(), (QVariantMap{{"kept", "1"}, {"while away", "2"}}), kWaitMs);
    QCOMPARE(b->items().value(0), QStringLiteral("clear"));

    // And it hears the others again.
    a->so->setProperty("after", 3);
    QTRY_COMPARE_WITH_TIMEOUT(b->so->data().value("after").toInt(), 3, kWaitMs);
    b->so->close();
    b->nc = std::move(nc);
}

void tst_SharedObjectServer::controlHookWritesArrive()
{
    auto a = connectClient("lesson1");
    QVERIFY(a);
    a->syncs->clear();

    QJsonObject reply;
    QCOMPARE(m_server->sharedObjectControl("POST", "/__control/so",
                                           {{"name", "lesson1"}, {"slot", "@Koushi5"}, {"value", QStringLiteral("板書")}},
                                           &reply),
             200);
    QTRY_COMPARE_WITH_TIMEOUT(a->so->data().value("@Koushi5"), QVariant(QStringLiteral("板書")), kWaitMs);
    QCOMPARE(a->items(), QStringList{"change @Koushi5"});
    const int version = reply.value("version").toInt();

    // Several slots in one write arrive as one sync; integers stay integers.
    a->syncs->clear();
    QCOMPARE(m_server->writeSlots("lesson1", {{"@Koushi6", "a"}, {"LOGSTPOS", 6}}), version + 2);
    QTRY_COMPARE_WITH_TIMEOUT(a->syncs->size(), 1, kWaitMs);
    QStringList items = a->items();
    items.sort();
    QCOMPARE(items, (QStringList{"change @Koushi6", "change LOGSTPOS"}));
    QCOMPARE(a->so->data().value("LOGSTPOS").typeId(), int(QMetaType::Int));

    // Written before any client uses the object: the first sync brings it.
    QVERIFY(m_server->writeSlots("empty-room", {{"STARTWBNO", 2}}) > 0);
    auto late = connectClient("empty-room");
    QVERIFY(late);
    QTRY_COMPARE_WITH_TIMEOUT(late->so->data().value("STARTWBNO").toInt(), 2, kWaitMs);

    // Removal through the hook.
    a->syncs->clear();
    QCOMPARE(m_server->removeSlots("lesson1", {"@Koushi5"}), version + 3);
    QTRY_COMPARE_WITH_TIMEOUT(a->items(), QStringList{"delete @Koushi5"}, kWaitMs);
}

void tst_SharedObjectServer::controlHookRejectsBadRequests()
{
    QCOMPARE(m_server->sharedObjectControl("POST", "/__control/so", {{"slot", "x"}, {"value", 1}}), 400); // no name
    QCOMPARE(m_server->sharedObjectControl("POST", "/__control/so", {{"name", "n"}, {"slot", "x"}}), 400); // no value
    QCOMPARE(m_server->sharedObjectControl("POST", "/__control/so", {{"name", "n"}}), 400);
    QCOMPARE(m_server->sharedObjectControl("POST", "/__control/nothing"), 404);
    QCOMPARE(m_server->sharedObject("n").value("slots").toObject().size(), 0);
}

QTEST_GUILESS_MAIN(tst_SharedObjectServer)
#include "tst_SharedObjectServer.moc"
