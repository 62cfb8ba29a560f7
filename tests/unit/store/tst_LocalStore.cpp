/*
 * Checks a named key-value store that holds values in memory and writes them to one file per name
 * on flush. Setting the folder also drops the stores already open, and the tests use this to
 * imitate a restart: set, flush, drop, open again. They share one temporary folder that is emptied
 * before each row. Besides typed values, the cases cover unflushed changes, unreadable files,
 * names that look like paths and a folder that cannot be created.
 */
#include "platform/store/LocalStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class tst_LocalStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Forgets every open store so the next open reads the file as a new run would.
    void newRun() { LocalStore::setFolder(m_dir.path()); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The files go first and the open stores are dropped afterwards, so nothing held in memory
        // from the previous row can answer for a deleted file. Subfolders are left alone.
        for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(f));
        newRun();
    }
    void cleanupTestCase() { LocalStore::setFolder({}); }

    void valuesComeBackWithTheirTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
        QTest::newRow("text") << QVariant(QStringLiteral("授業～①髙 \"q\"\n"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("integer") << QVariant(qint64(-42));
        // As a double the sum is 0.30000000000000004. Written with 15 digits it would come back as
        // 0.3, a different value.
        QTest::newRow("fraction") << QVariant(0.1 + 0.2);
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("date to the ms") << QVariant(date);
        QTest::newRow("list of mixed") << QVariant(QVariantList{1, QStringLiteral("a"), date});
        QVariantMap inner{{QStringLiteral("#title"), QStringLiteral("t")},
                          {QStringLiteral("limitDate"), date}};
        QTest::newRow("list of records")
            << QVariant(QVariantList{inner, QVariantMap{{QStringLiteral("#n"), QVariantList{inner}}}});
    }
    void valuesComeBackWithTheirTypes()
    {
        QFETCH(QVariant, value);
        LocalStore s = LocalStore::open(QStringLiteral("types"));
        s.setValue(QStringLiteral("k"), value);
        QVERIFY(s.flush());
        newRun();
        const QVariant back = LocalStore::open(QStringLiteral("types")).value(QStringLiteral("k"));
        // QVariant equality converts between number types, so an integer that came back as a
        // double could still compare equal. The type is therefore checked separately.
        QCOMPARE(back.metaType(), value.metaType());
        QCOMPARE(back, value);
    }

    void handlesOfOneNameShareDataAndNamesAreSeparate()
    {
        LocalStore a = LocalStore::open(QStringLiteral("one"));
        LocalStore b = LocalStore::open(QStringLiteral("one"));
        LocalStore other = LocalStore::open(QStringLiteral("two"));
        a.setValue(QStringLiteral("k"), 1);
        QCOMPARE(b.value(QStringLiteral("k")), QVariant(1));
        QVERIFY(!other.contains(QStringLiteral("k")));
        QCOMPARE(other.value(QStringLiteral("k"), QStringLiteral("dflt")), QVariant(QStringLiteral("dflt")));
    }

    void onlyFlushedValuesSurviveARun()
    {
        LocalStore s = LocalStore::open(QStringLiteral("run"));
        s.setValue(QStringLiteral("saved"), 1);
        QVERIFY(s.flush());
        // Neither this value nor the removal after it is flushed, so the next run sees the state
        // of the last flush, with "saved" present and "unsaved" absent.
        s.setValue(QStringLiteral("unsaved"), 2);
        s.remove(QStringLiteral("saved"));
        newRun();
        LocalStore again = LocalStore::open(QStringLiteral("run"));
        QCOMPARE(again.keys(), QStringList{QStringLiteral("saved")});
    }

    void damagedFileReadsEmptyAndIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A file without bytes counts as damaged, not as a store without keys, so it is also
        // expected under the ".damaged" name.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("other format") << QByteArray("{\"k\": 1}");
        QByteArray noise(4096, Qt::Uninitialized);
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator gen(7);
        for (char& c : noise)
            c = char(gen.bounded(256));
        QTest::newRow("noise") << noise;
        // A sound file cut short, and one with bytes after its end.
        QTemporaryDir tmp;
        // The sound file is built in a second folder, away from the shared one. The setting still
        // points there when this function ends; init sets it back before each row runs.
        LocalStore::setFolder(tmp.path());
        LocalStore s = LocalStore::open(QStringLiteral("x"));
        s.setValue(QStringLiteral("k"), QVariantList{QStringLiteral("long enough text"), 3.5});
        s.flush();
        QFile f(s.filePath());
        f.open(QIODevice::ReadOnly);
        const QByteArray good = f.readAll();
        QTest::newRow("truncated") << good.left(good.size() - 5);
        QTest::newRow("trailing bytes") << good + QByteArray("zz");
        // Bytes 8 to 11 are overwritten and the file size stays the same. Read as a big-endian
        // number they are 4294967280, far more than the data present, and the store must still
        // open as empty.
        QTest::newRow("huge length field") << good.left(8) + QByteArray("\xff\xff\xff\xf0", 4) + good.mid(12);
    }
    void damagedFileReadsEmptyAndIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("hurt.store"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        LocalStore s = LocalStore::open(QStringLiteral("hurt"));
        QCOMPARE(s.filePath(), path);
        QVERIFY(s.keys().isEmpty());
        QFile aside(path + QStringLiteral(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), bytes);
        // The store works again and a second damaged copy does not overwrite the first.
        s.setValue(QStringLiteral("k"), 5);
        QVERIFY(s.flush());
        newRun();
        QCOMPARE(LocalStore::open(QStringLiteral("hurt")).value(QStringLiteral("k")), QVariant(5));
    }

    void secondDamagedCopyGetsItsOwnName()
    {
        const QString path = m_dir.filePath(QStringLiteral("twice.store"));
        for (const QByteArray& bytes : {QByteArray("first"), QByteArray("second")}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            // Without this the second round would get the open store from memory and never read
            // the new bytes. No flush is involved: opening alone sets damaged bytes aside.
            newRun();
            LocalStore::open(QStringLiteral("twice"));
        }
        QFile a(path + QStringLiteral(".damaged")), b(path + QStringLiteral(".damaged_2"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("first"));
        QCOMPARE(b.readAll(), QByteArray("second"));
    }

    void storeNamesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        // Escapes aim inside this test's temporary folder: a faulty store cannot write
        // anywhere else.
        QTest::newRow("parent path") << QStringLiteral("../escape");
        QTest::newRow("absolute") << QStringLiteral("@dir/escape");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
        QTest::newRow("backslash") << QStringLiteral("a\\b");
    }
    void storeNamesStayInsideTheFolder()
    {
        QFETCH(QString, name);
        name.replace(QStringLiteral("@dir"), m_dir.path());
        // This lies one level below the temporary folder, so a name that climbs out with ".."
        // lands where the file listing below would show it. The test does not create the folder;
        // the store has to.
        const QString folder = m_dir.filePath(QStringLiteral("stores"));
        LocalStore::setFolder(folder);
        LocalStore s = LocalStore::open(name);
        s.setValue(QStringLiteral("k"), 1);
        QVERIFY(s.flush());
        const QFileInfo info(s.filePath());
        QCOMPARE(info.absolutePath(), QFileInfo(folder).absoluteFilePath());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(info.exists());
        // Drops the open store, so the value comes from disk and the same odd name must lead to
        // the same file again.
        LocalStore::setFolder(folder);
        QCOMPARE(LocalStore::open(name).value(QStringLiteral("k")), QVariant(1));
        // The clean-up before each row deletes files only, so this subfolder would otherwise
        // remain for the next row.
        QDir(folder).removeRecursively();
    }

    void failedFlushKeepsDataAndReportsIt()
    {
        // The store folder is a plain file: nothing can be written below it.
        const QString blocked = m_dir.filePath(QStringLiteral("blocker"));
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Creating a folder below a plain file fails whatever rights the user has, unlike writing
        // to a folder marked read-only.
        LocalStore::setFolder(blocked + QStringLiteral("/sub"));
        LocalStore s = LocalStore::open(QStringLiteral("n"));
        s.setValue(QStringLiteral("k"), 1);
        QVERIFY(!s.flush());
        // A failed write must not cost the data, so the value is still expected in memory.
        QCOMPARE(s.value(QStringLiteral("k")), QVariant(1));
        newRun();
    }
};

QTEST_GUILESS_MAIN(tst_LocalStore)
#include "tst_LocalStore.moc"
