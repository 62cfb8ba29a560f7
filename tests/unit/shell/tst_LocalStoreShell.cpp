/*
 * Exercises what the shell keeps on disk: saved key values, the application's documents folder and
 * the log file. The folders, the server date and the logging switch are static state shared by all
 * helpers, so each test starts by pointing them at a fresh temporary tree. Tests then go through
 * the shell helpers and check the result by reading it back, from a second helper, the platform
 * store or the folder itself.
 */
#include "shell/core/CommonHelper.h"
#include "shell/device/DirectoryHelper.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/core/LogTarget.h"
#include "shell/net/ReadKVFFile.h"

#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_LocalStoreShell : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    // Runs before each test function and each data row, so no row sees files or static state from
    // the one before.
    void init()
    {
        QDir(m_root.path()).removeRecursively();
        // removeRecursively deletes the root folder too, so it has to be made again.
        QDir().mkpath(m_root.path());
        platform::LocalStore::setFolder(m_root.filePath("stores"));
        platform::Device::setDocumentsFolder(m_root.filePath("Documents"));
        CommonHelper::reset();
        ReadKVFFile::reset();
        LogTarget::s_logging = false;
    }
    // The folder settings are static and would outlive m_root, whose directory is deleted with the
    // test object.
    void cleanupTestCase()
    {
        platform::LocalStore::setFolder({});
        platform::Device::setDocumentsFolder({});
        LogTarget::s_logging = false;
    }

    void savedDataIsSharedAndSurvivesTheRun()
    {
        LocalSharedObjectHelper a("sorvanti");
        LocalSharedObjectHelper b("sorvanti");
        a.saveData("state", "state4_3");
        // The second helper sees the value without any explicit save or reload, because helpers of
        // the same name share one store.
        QCOMPARE(b.getData("state").toString(), QStringLiteral("state4_3"));
        platform::LocalStore::setFolder(m_root.filePath("stores")); // a new run reads the file
        QCOMPARE(LocalSharedObjectHelper("sorvanti").getData("state").toString(), QStringLiteral("state4_3"));
        QVERIFY(!LocalSharedObjectHelper("other").getData("state").isValid());
    }

    void missingKeyWithAClassGivesAFreshUnstoredValue_data()
    {
        QTest::addColumn<QMetaType>("type");
        QTest::newRow("list") << QMetaType::fromType<QVariantList>();
        QTest::newRow("record") << QMetaType::fromType<QVariantMap>();
        QTest::newRow("text") << QMetaType::fromType<QString>();
    }
    void missingKeyWithAClassGivesAFreshUnstoredValue()
    {
        QFETCH(QMetaType, type);
        LocalSharedObjectHelper store("fresh");
        const QVariant v = store.getData("none", type);
        QCOMPARE(v.metaType(), type);
        QVERIFY(v.isValid());
        // The default handed out for a missing key must not be written, or a mere read would
        // create the entry.
        QVERIFY(!platform::LocalStore::open("fresh").contains("none"));
        store.saveData("some", QVariantList{1});
        // The type only shapes the default: in the record and text rows the stored list still
        // comes back as a list.
        QCOMPARE(store.getData("some", type), QVariant(QVariantList{1})); // a stored value wins
    }

    void appFolderByDevice_data()
    {
        QTest::addColumn<QString>("osType");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("ownFolder");
        QTest::newRow("iPhone") << "iOS" << "iPhone OS 17" << false;
        QTest::newRow("iPad") << "iOS" << "iPadOS 17" << true;
        QTest::newRow("Android") << "Android" << "Android 14" << true;
        QTest::newRow("desktop") << "pc" << "Debian GNU/Linux 12 (bookworm)" << true;
        // The plain documents folder needs both iOS and an iPhone description; the description
        // alone is not enough.
        QTest::newRow("iPhone text on another system") << "Android" << "iPhone-like" << true;
    }
    void appFolderByDevice()
    {
        QFETCH(QString, osType);
        QFETCH(QString, description);
        QFETCH(bool, ownFolder);
        const QString docs = m_root.filePath("Documents");
        const QString dir = DirectoryHelper::documentsDirectory(osType, description);
        QCOMPARE(dir, ownFolder ? docs + "/sorvanti" : docs);
        QVERIFY(QDir(dir).exists());
        // Removed meanwhile: looked up and created again on the next call.
        QDir(docs).removeRecursively();
        QVERIFY(QDir(DirectoryHelper::documentsDirectory(osType, description)).exists());
    }

    // The call without arguments takes the system type from CommonHelper, so that must be set
    // first.
    void thisDeviceUsesItsOwnFolder()
    {
        CommonHelper::setOsType("Android");
        QCOMPARE(DirectoryHelper::documentsDirectory(), m_root.filePath("Documents/sorvanti"));
    }

    void loggingOffWritesNothing()
    {
        LogTarget::getInstance().Log("CommandControlHelper", "concatChatData", "error text");
        QVERIFY(QDir(m_root.filePath("Documents")).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
        // The folder may be missing or present but without files; both mean that nothing was
        // logged.
        QVERIFY(!QDir(m_root.filePath("Documents/sorvanti")).exists()
                || QDir(m_root.filePath("Documents/sorvanti")).entryList(QDir::Files).isEmpty());
        QCOMPARE(&LogTarget::getInstance(), &LogTarget::getInstance());
    }

    void loggedLinesWhenSwitchedOn()
    {
        // The clock stands in June 2025 while the expected stamps show 2 January 2026, so the
        // lines and the file name must take their date from the server date.
        platform::ManualClock clock(1'750'000'000'000);
        const QDateTime server = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        ReadKVFFile::setServerDate(server);
        LogTarget::s_logging = true;
        LogTarget::getInstance().Log("NetStreamPlayer", "onStatus", "NetStream.Play.Start");
        LogTarget::getInstance().Log("CommandControlHelper", "concatChatData", "二行目\nの続き①");
        // Switched off before the checks, since a failing check leaves the function at once.
        LogTarget::s_logging = false;
        QFile f(m_root.filePath("Documents/sorvanti/SorvantiLog20260102.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds Shift_JIS bytes. A line break inside a message is kept as it is, so the
        // continuation line carries no stamp of its own.
        QCOMPARE(platform::ShiftJis::decode(f.readAll()),
                 QStringLiteral("[2026-01-02 03:04:05]NetStreamPlayer:onStatus:NetStream.Play.Start\n"
                                "[2026-01-02 03:04:05]CommandControlHelper:concatChatData:二行目\nの続き①\n"));
    }
};

QTEST_GUILESS_MAIN(tst_LocalStoreShell)
#include "tst_LocalStoreShell.moc"
