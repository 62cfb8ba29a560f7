/*
 * Checks the bookkeeping of downloaded lessons: which records and folders the expiry purge
 * removes, what a saved record contains and which paths are refused. DownloadLogic keeps its
 * record list in a LocalStore and the lesson files in a folder per lesson below the app storage
 * folder. getDownloadList() loads the list, drops expired records and deletes their folders, and
 * checkDownload() answers from that loaded list. Expiry follows the server date held by
 * ReadKVFFile, so a test sets that date and the folders first. init() rebuilds the directory tree
 * for each test, and cleanup() withdraws the clock and folders.
 */
#include "shell/device/DownloadLogic.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/net/ReadKVFFile.h"

#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "platform/time/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One day in milliseconds: 24 * 60 * 60 * 1000.
const qint64 kDay = 86'400'000;

// Builds a record in its stored form, whose keys have no "#", unlike the served fields passed to
// saveDownloadList(). The purge rows vary only the limit; the download date is set thirty days
// before it, as in a record that was really saved.
QVariantMap record(const QString& service, const QString& lesson, const QDateTime& limit)
{
    return {{"serviceID", service},   {"sorvantiID", lesson},       {"title", "t " + lesson},
            {"comment", "c"},         {"downloadDate", limit.addDays(-30)}, {"limitDate", limit}};
}

// Keeps the order of the list, so the comparisons below check the order as well as the content.
QStringList lessonsOf(const QVariantList& list)
{
    QStringList ids;
    for (const QVariant& r : list)
        ids << r.toMap().value("sorvantiID").toString();
    return ids;
}

// Creates the parent folders first, since opening a file does not. A failed open returns from here
// only and leaves the calling test running, though marked as failed.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class tst_DownloadPurge : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_storage;
    QString m_stores;
    std::unique_ptr<platform::ManualClock> m_clock;
    QDateTime m_now;

    // Writes to the same store name and key that DownloadLogic uses, and takes a plain QVariant so
    // that tests can also store something that is not a list.
    void storeList(const QVariant& list)
    {
        LocalSharedObjectHelper(DownloadLogic::STORE_NAME).saveData(DownloadLogic::LIST_KEY, list);
    }
    // What the store holds on disk, as the next run reads it.
    QVariant storedOnDisk()
    {
        platform::LocalStore::setFolder(m_stores);
        return platform::LocalStore::open(DownloadLogic::STORE_NAME).value(DownloadLogic::LIST_KEY);
    }

private slots:
    void init()
    {
        QDir(m_root.path()).removeRecursively();
        // removeRecursively() also takes away the directory itself, and QTemporaryDir creates it
        // only once, so it has to be made again.
        QDir().mkpath(m_root.path());
        // Lesson folders and store files get sibling folders, so purging the one cannot touch the
        // other.
        m_storage = m_root.filePath("private");
        m_stores = m_root.filePath("stores");
        platform::Device::setAppStorageFolder(m_storage);
        platform::LocalStore::setFolder(m_stores);
        m_clock = std::make_unique<platform::ManualClock>(1'750'000'000'000);
        ReadKVFFile::reset();
        // The server clock runs an hour behind the device: the purge must use it.
        m_now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000 - 3'600'000, Qt::UTC);
        ReadKVFFile::setServerDate(m_now);
        QCOMPARE(ReadKVFFile::ServerDate(), m_now);
    }
    void cleanup()
    {
        m_clock.reset();
        platform::Device::setAppStorageFolder({});
        platform::LocalStore::setFolder({});
    }

    void expiredRecordsGoWithTheirFoldersOthersKeepTheirOrder()
    {
        // Limits on both sides of the border: a millisecond before the server time is expired,
        // while exactly that time and a millisecond later are not. The device clock is an hour
        // ahead, so a purge that used it would remove all four records.
        storeList(QVariantList{record("S", "L1", m_now.addMSecs(-1)), record("S", "L2", m_now),
                               record("T", "L3", m_now.addMSecs(-kDay)), record("S", "L4", m_now.addMSecs(1))});
        for (const char* id : {"L1", "L2", "L3", "L4"})
            touch(m_storage + "/" + id + "/WBLib/files.kvf");

        DownloadLogic logic;
        const QVariantList list = logic.getDownloadList();
        QCOMPARE(lessonsOf(list), QStringList({"L2", "L4"}));
        QVERIFY(!QDir(m_storage + "/L1").exists());
        QVERIFY(!QDir(m_storage + "/L3").exists());
        QVERIFY(QFile::exists(m_storage + "/L2/WBLib/files.kvf"));
        QVERIFY(QFile::exists(m_storage + "/L4/WBLib/files.kvf"));
        // The shortened list must be on disk too, or the removed records would return with the
        // next load.
        QCOMPARE(lessonsOf(storedOnDisk().toList()), QStringList({"L2", "L4"}));

        QVERIFY(logic.checkDownload("S", "L2"));
        QVERIFY(logic.checkDownload("S", "L4"));
        QVERIFY(!logic.checkDownload("S", "L1"));
        // L2 is on the list, but under service S. Service and lesson have to match together.
        QVERIFY(!logic.checkDownload("T", "L2"));
    }

    void nothingExpiredWritesNothing()
    {
        DownloadLogic logic;
        QVERIFY(logic.getDownloadList().isEmpty());
        // Opening a store does not create its file, so a missing file proves that nothing was
        // saved.
        QVERIFY(!QFile::exists(platform::LocalStore::open(DownloadLogic::STORE_NAME).filePath()));
    }

    void storedListOfAnotherShapeReadsEmptyAndIsReplaced_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text") << QVariant("downloads");
        QTest::newRow("record") << QVariant(QVariantMap{{"a", 1}});
        QTest::newRow("number") << QVariant(3);
    }
    void storedListOfAnotherShapeReadsEmptyAndIsReplaced()
    {
        QFETCH(QVariant, stored);
        storeList(stored);
        DownloadLogic logic;
        QVERIFY(logic.getDownloadList().isEmpty());
        // Saving has to work on top of the unusable value: the result is a proper list with just
        // the new record.
        logic.saveDownloadList("S", {{"#sorvantiID", "L9"}, {"#title", "T"}, {"#comment", "C"}});
        QCOMPARE(lessonsOf(storedOnDisk().toList()), QStringList{"L9"});
    }

    void savedRecordCarriesTheServerClockAndThirtyDays()
    {
        DownloadLogic logic;
        logic.getDownloadList();
        logic.saveDownloadList("S", {{"#sorvantiID", "L1"}, {"#title", "Title"}, {"#comment", "Note"}, {"#x", 1}});
        QVERIFY(!logic.checkDownload("S", "L1")); // until the next load
        const QVariantMap r = storedOnDisk().toList().value(0).toMap();
        QCOMPARE(r.value("serviceID").toString(), QStringLiteral("S"));
        QCOMPARE(r.value("title").toString(), QStringLiteral("Title"));
        QCOMPARE(r.value("comment").toString(), QStringLiteral("Note"));
        QCOMPARE(r.value("downloadDate").toDateTime(), m_now);
        // Thirty days are counted from the server date, not from the device clock.
        QCOMPARE(r.value("limitDate").toDateTime(), m_now.addMSecs(30 * kDay));
        // Six fields and no more: the served "#x" is not carried over into the record.
        QCOMPARE(r.size(), 6);
        DownloadLogic again;
        again.getDownloadList();
        QVERIFY(again.checkDownload("S", "L1"));
        // Exactly thirty days on it still stays; a millisecond later it goes.
        ReadKVFFile::setServerDate(m_now.addMSecs(30 * kDay));
        QCOMPARE(DownloadLogic().getDownloadList().size(), 1);
        ReadKVFFile::setServerDate(m_now.addMSecs(30 * kDay + 1));
        QCOMPARE(DownloadLogic().getDownloadList().size(), 0);
    }

    // Each id would lead the delete somewhere other than a direct child of the storage folder. For
    // example, ".." names the folder above it, an empty id the storage folder itself, and
    // "../victim" a neighbour.
    void purgeDeletesOnlySafeFoldersInsideItsRoot_data()
    {
        QTest::addColumn<QString>("lessonId");
        QTest::newRow("parent") << "..";
        QTest::newRow("self") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("climbs out") << "../victim";
        QTest::newRow("nested") << "a/b";
        QTest::newRow("backslash") << "a\\..\\..";
        // Absolute paths name a folder inside this test's own temporary folder, so a
        // faulty purge can never reach anything else on the machine.
        QTest::newRow("absolute") << "@root/victim";
    }
    void purgeDeletesOnlySafeFoldersInsideItsRoot()
    {
        QFETCH(QString, lessonId);
        lessonId.replace("@root", m_root.path());
        touch(m_root.filePath("victim/keep.txt"));
        touch(m_storage + "/a/b/keep.txt");
        touch(m_storage + "/keep.txt");
        // The second record has not expired. It shows that the purge goes on to handle the rest of
        // the list after meeting an id it will not delete.
        storeList(QVariantList{record("S", lessonId, m_now.addMSecs(-1)), record("S", "ok", m_now)});
        DownloadLogic logic;
        QCOMPARE(lessonsOf(logic.getDownloadList()), QStringList{"ok"}); // the record still goes
        QVERIFY(QFile::exists(m_root.filePath("victim/keep.txt")));
        QVERIFY(QFile::exists(m_storage + "/a/b/keep.txt"));
        QVERIFY(QFile::exists(m_storage + "/keep.txt"));
        QVERIFY(QDir(m_storage).exists());
    }

    // A recursive delete that followed the link would empty the folder it points to. Only the
    // entry below the storage folder may go.
    void linkedFolderLosesOnlyTheLink()
    {
        touch(m_root.filePath("elsewhere/keep.txt"));
        QDir().mkpath(m_storage);
        QVERIFY(QFile::link(m_root.filePath("elsewhere"), m_storage + "/L1"));
        storeList(QVariantList{record("S", "L1", m_now.addMSecs(-1))});
        DownloadLogic().getDownloadList();
        // QFileInfo::exists() follows links and would also be false for one whose target is gone,
        // so the link itself is checked separately.
        QVERIFY(!QFileInfo(m_storage + "/L1").isSymLink());
        QVERIFY(!QFileInfo::exists(m_storage + "/L1"));
        QVERIFY(QFile::exists(m_root.filePath("elsewhere/keep.txt")));
    }

    void deletingAMissingFolderDoesNothing()
    {
        DownloadLogic logic;
        logic.deleteDirectory("nothing-here");
        QVERIFY(!QDir(m_storage + "/nothing-here").exists());
    }

    void filesAreWrittenBelowTheStorageFolder()
    {
        DownloadLogic logic;
        logic.saveData("L1/WBLib/files.kvf", "first");
        // The second save replaces the content; appending would leave "firstsecond".
        logic.saveData("L1/WBLib/files.kvf", "second");
        QFile f(m_storage + "/L1/WBLib/files.kvf");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
        QCOMPARE(logic.getFile("L1/WBLib/files.kvf"), m_storage + "/L1/WBLib/files.kvf");
    }

    // With the folders the app uses by default, a store file is never below the folder of
    // the downloaded lessons: no served lesson id names it, so no download writes over it
    // and no purge removes it.
    void noLessonIdNamesAStoreFile()
    {
        // Redirects the standard locations to test folders, so the defaults chosen by the two
        // empty paths below do not reach the user's real data.
        QStandardPaths::setTestModeEnabled(true);
        platform::Device::setAppStorageFolder({});
        platform::LocalStore::setFolder({});
        platform::LocalStore store = platform::LocalStore::open(DownloadLogic::STORE_NAME);
        store.setValue(DownloadLogic::LIST_KEY, QVariantList{"kept"});
        QVERIFY(store.flush());
        const QFileInfo storeFile(store.filePath());
        QFile file(storeFile.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        file.close();
        const QString lessons = QDir(DownloadLogic::storageFolder()).canonicalPath();
        const QString canonicalStore = storeFile.canonicalFilePath();

        DownloadLogic logic;
        const QString id = storeFile.fileName();
        QString written;
        // Either outcome is accepted: the name may be refused with an exception, or written below
        // the lesson folder. What matters is that the store file stays the same.
        try {
            logic.saveData(id, "lesson file");
            written = logic.getFile(id);
        } catch (const std::exception&) {
        }
        logic.deleteDirectory(id);
        // Tries the name of the folder that holds the store as well, since deleting that would
        // take the file with it.
        logic.deleteDirectory(QFileInfo(storeFile.absolutePath()).fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        if (!written.isEmpty())
            QFile::remove(written);
        QFile::remove(storeFile.filePath());
        QStandardPaths::setTestModeEnabled(false);

        // The checks come after the files are removed and test mode is off, because a failing one
        // returns at once and would skip that. The slash added to the folder keeps a neighbour
        // whose name merely begins the same from matching.
        QVERIFY2(!canonicalStore.startsWith(lessons + u'/'), qPrintable(canonicalStore + " below " + lessons));
        QVERIFY(lessons != QDir(storeFile.absolutePath()).canonicalPath());
        QCOMPARE(after, stored);
    }

    void unsafePathsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent segment") << "L1/../../x.kvf";
        QTest::newRow("leading parent") << "../x.kvf";
        QTest::newRow("absolute") << "@root/x.kvf";
        QTest::newRow("empty segment") << "L1//x.kvf";
        QTest::newRow("dot segment") << "./x.kvf";
        QTest::newRow("backslash") << "L1\\..\\x.kvf";
        QTest::newRow("empty") << "";
    }
    void unsafePathsAreRefused()
    {
        QFETCH(QString, path);
        path.replace("@root", m_root.path());
        DownloadLogic logic;
        QVERIFY_THROWS_EXCEPTION(std::exception, logic.saveData(path, "x"));
        QVERIFY_THROWS_EXCEPTION(std::exception, logic.getFile(path));
        // The rows that climb out, and the absolute one, would all end up at this path:
        // "L1/../../x.kvf" goes down one level and up two from the storage folder.
        QVERIFY(!QFile::exists(m_root.filePath("x.kvf")));
        QVERIFY(QDir(m_storage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // With a file named L1 in place, the folder L1 cannot be created. The save has to throw, so
    // that a caller does not record a lesson that was never written.
    void writeFailureIsRaised()
    {
        DownloadLogic logic;
        touch(m_storage + "/L1"); // a file where the folder should be
        QVERIFY_THROWS_EXCEPTION(std::exception, logic.saveData("L1/a.kvf", "x"));
    }

    // The ending alone does not decide. The rows fit a search in the whole path: ".jpg" gives JPEG
    // even after ".png", ".png" gives PNG even with another ending behind it, and anything else
    // gives JPEG.
    void pictureFormatFollowsThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("magic");
        const QByteArray png("\x89PNG", 4);
        const QByteArray jpeg("\xff\xd8\xff", 3);
        QTest::newRow("png") << "L1/WBLib/a.png" << png;
        QTest::newRow("jpg") << "L1/WBLib/a.jpg" << jpeg;
        QTest::newRow("other ending") << "L1/WBLib/a.gif" << jpeg;
        QTest::newRow("jpg wins over png") << "L1/WBLib/a.png.jpg" << jpeg;
        QTest::newRow("png inside the name") << "L1/WBLib/a.png.bak" << png;
    }
    void pictureFormatFollowsThePath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, magic);
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        DownloadLogic().saveImageData(path, picture);
        QFile f(m_storage + "/" + path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(magic.size()), magic);
        // Reading the first bytes moved the position, and the decoder needs the file from its
        // start.
        f.seek(0);
        QImage back;
        QVERIFY(back.loadFromData(f.readAll()));
        // Only the size is compared, as JPEG is lossy and may change the pixel values.
        QCOMPARE(back.size(), QSize(8, 6));
    }
};

QTEST_GUILESS_MAIN(tst_DownloadPurge)
#include "tst_DownloadPurge.moc"
