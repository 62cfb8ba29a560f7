/*
 * Checks the contract of EncryptedStore: values survive a round trip, missing entries are not
 * errors, services are separate, and callbacks behave when they throw or when their store is gone.
 * Operations answer later through the event loop, and wait() turns most of them into a plain
 * return value. One random service name serves the whole run, so tests share it and have to use
 * different keys or clean up after themselves.
 */
#include "platform/store/EncryptedStore.h"
#include "platform/time/Guard.h"

#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <optional>
#include <stdexcept>

using namespace platform;

// Runs against the real secret service. Needs a D-Bus session with an unlocked keyring,
// as scripts/test provides; without any session bus there is nothing to test against.
class tst_EncryptedStore : public QObject
{
    Q_OBJECT

    QString m_service = QStringLiteral("sorvanti-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // The start argument receives the callback and passes it to the store call under test, so one
    // helper serves write, read and remove. An empty result means that no answer came within 20
    // seconds; a failed operation still returns a Result, with ok false.
    static std::optional<EncryptedStore::Result> wait(EncryptedStore& store, auto start)
    {
        std::optional<EncryptedStore::Result> got;
        start([&](const EncryptedStore::Result& r) { got = r; });
        if (!QTest::qWaitFor([&] { return got.has_value(); }, 20000))
            return std::nullopt;
        Q_UNUSED(store);
        return got;
    }

private slots:
    void initTestCase()
    {
        // A session bus is named by the environment or sits at the per-user default place.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const bool defaultBus = !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && !defaultBus)
            QSKIP("No D-Bus session bus: run inside dbus-run-session with an unlocked "
                  "gnome-keyring (scripts/test does this).");
    }

    void writeReadOverwriteRemove()
    {
        EncryptedStore store(m_service);
        const QString key = QStringLiteral("password");
        // Mixes non-ASCII letters, a blank and a quote to catch losses in encoding or quoting on
        // the way to the keyring and back.
        const QString secret = QStringLiteral("pä ss\"w①rd");

        auto r = wait(store, [&](auto cb) { store.write(key, secret, cb); });
        // The optional is tested before its error is read, as a timeout leaves nothing to read.
        QVERIFY2(r && r->ok, r ? qPrintable(r->error) : "no answer");

        r = wait(store, [&](auto cb) { store.read(key, cb); });
        QVERIFY(r && r->ok && r->found);
        QCOMPARE(r->value, secret);

        // Writing to an existing key has to replace its value, not fail or keep the old one.
        r = wait(store, [&](auto cb) { store.write(key, QStringLiteral("second"), cb); });
        QVERIFY(r && r->ok);
        r = wait(store, [&](auto cb) { store.read(key, cb); });
        QVERIFY(r && r->ok);
        QCOMPARE(r->value, QStringLiteral("second"));

        r = wait(store, [&](auto cb) { store.remove(key, cb); });
        QVERIFY(r && r->ok);
        r = wait(store, [&](auto cb) { store.read(key, cb); });
        QVERIFY(r && r->ok);
        QVERIFY(!r->found);
        QVERIFY(r->value.isEmpty());
    }

    void missingEntriesAreNotErrors()
    {
        EncryptedStore store(m_service);
        auto r = wait(store, [&](auto cb) { store.read(QStringLiteral("never-written"), cb); });
        QVERIFY(r && r->ok && !r->found);
        // Removing an absent key also counts as success, so callers can clean up without checking
        // first.
        r = wait(store, [&](auto cb) { store.remove(QStringLiteral("never-written"), cb); });
        QVERIFY(r && r->ok);
    }

    void servicesKeepTheirEntriesApart()
    {
        // Both stores use the key "k"; only the service name differs, so b must not find what a
        // wrote.
        EncryptedStore a(m_service + QStringLiteral("-a"));
        EncryptedStore b(m_service + QStringLiteral("-b"));
        auto r = wait(a, [&](auto cb) { a.write(QStringLiteral("k"), QStringLiteral("va"), cb); });
        QVERIFY(r && r->ok);
        r = wait(b, [&](auto cb) { b.read(QStringLiteral("k"), cb); });
        QVERIFY(r && r->ok && !r->found);
        // Only a wrote an entry, so only that one has to be taken out of the keyring.
        wait(a, [&](auto cb) { a.remove(QStringLiteral("k"), cb); });
    }

    void callbackFailureGoesToTheUncaughtHandler()
    {
        std::exception_ptr seen;
        // The callback runs from the event loop, where the test cannot catch its exception; the
        // handler records it instead.
        setUncaughtHandler([&](std::exception_ptr e) { seen = e; });
        EncryptedStore store(m_service);
        bool called = false;
        store.read(QStringLiteral("x"), [&](const EncryptedStore::Result&) {
            called = true;
            throw std::runtime_error("from callback");
        });
        QTRY_VERIFY_WITH_TIMEOUT(called, 20000);
        QVERIFY(seen);
        // The handler refers to a local variable, so it has to be replaced before this function
        // returns.
        setUncaughtHandler({});
    }

    void noCallbackAfterTheStoreIsGone()
    {
        // Declared outside the inner block, so the flag outlives the store whose callback refers
        // to it.
        bool called = false;
        {
            EncryptedStore store(m_service);
            store.read(QStringLiteral("x"), [&](const EncryptedStore::Result&) { called = true; });
        }
        // Give the job time to finish; its answer must not reach the dead owner's callback.
        EncryptedStore probe(m_service);
        // The same read is made through a living store, and its answer shows that the event loop
        // ran and the service replied after the first store was destroyed.
        auto r = wait(probe, [&](auto cb) { probe.read(QStringLiteral("x"), cb); });
        QVERIFY(r);
        QVERIFY(!called);
    }
};

// No window is opened here, so an application object without GUI support is enough.
QTEST_GUILESS_MAIN(tst_EncryptedStore)
#include "tst_EncryptedStore.moc"
