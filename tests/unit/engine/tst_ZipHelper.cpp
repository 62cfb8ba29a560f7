// The archive writer: entry order and names, deflate and store, CRC-32, host and file-mode
// fields, the optional directory entry, checked with libzip and with `unzip -t`.

#include "engine/ZipHelper.h"
#include "shell/core/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// One archive entry as libzip reports it, held in Qt and integer values so that it stays usable
// after the archive is closed.
struct Read
{
    QString name;
    quint16 method = 0;
    quint32 crc = 0;
    quint8 opsys = 0;
    quint32 attributes = 0;
    QByteArray bytes;
};

// Gives the entries in archive order. An archive that cannot be opened, or that fails the extra
// consistency checks of ZIP_CHECKCONS, yields an empty list, so the callers' size comparison is
// what reports it.
QList<Read> readArchive(const QString& path)
{
    QList<Read> out;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z)
        return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st);
        Read r;
        r.name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW));
        r.method = st.comp_method;
        r.crc = st.crc;
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &opsys, &attr);
        r.opsys = opsys;
        // For a Unix host the file mode sits in the upper 16 bits of the external attributes; the
        // shift leaves a value such as 0100644.
        r.attributes = attr >> 16;
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            QByteArray buf(qsizetype(st.size), Qt::Uninitialized);
            const zip_int64_t got = zip_fread(f, buf.data(), st.size);
            // zip_fread returns a negative count on error. Cutting the uninitialized buffer to
            // what was really read keeps garbage out of the comparison.
            buf.truncate(got < 0 ? 0 : qsizetype(got));
            r.bytes = buf;
            zip_fclose(f);
        }
        out.append(r);
    }
    zip_close(z);
    return out;
}

// The general-purpose flags of each central-directory entry, in order.
QList<quint16> centralFlags(const QByteArray& zip)
{
    QList<quint16> flags;
    const QByteArray sig("PK\x01\x02", 4);
    // In a central-directory record the flags follow the 4-byte signature and two 2-byte version
    // fields, so they start at offset 8, low byte first: bytes 00 08 give 0x0800. The at + 10
    // bound keeps both reads inside the data.
    for (qsizetype at = zip.indexOf(sig); at >= 0 && at + 10 <= zip.size(); at = zip.indexOf(sig, at + 4))
        flags.append(quint16(quint8(zip[at + 8]) | quint8(zip[at + 9]) << 8));
    return flags;
}

// A bitwise CRC-32 computed apart from libzip, so the stored checksum is compared with an
// independent result. Empty input gives ~0xFFFFFFFF, which is 0.
quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

class tst_ZipHelper : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests and deleted with the test object. Files from one test are still
    // there in the next, so each test uses its own archive name.
    QTemporaryDir m_dir;

    // Returns the full path, ready to be the first half of a writeZip pair. The QFile closes on
    // return, so the bytes are flushed before the archive writer reads them.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

private slots:
    void entriesInOrderWithTheirFields()
    {
        // 26 bytes repeated 40 times make 1040 highly repetitive bytes, which deflate shrinks
        // well.
        QByteArray kvf = QByteArray("<files>\r#id: \"x\"\r</files>\r").repeated(40);
        QByteArray jpeg("\xFF\xD8\xFF\xE0" "JFIF", 8);
        jpeg += QByteArray(3000, 'j');
        const QString a = write("files.kvf", kvf);
        const QString b = write("IMG20260101120000.jpg", jpeg);
        const QString empty = write("empty.txt", {});
        const QString archive = m_dir.filePath("out.zip");

        ZipHelper zip(archive);
        // Each pair is the path on disk, then the name in the archive. The third differs between
        // the two, which shows that the entry name comes from the pair and not from the path.
        zip.writeZip({{a, "files.kvf"}, {b, "IMG20260101120000.jpg"}, {empty, "空の名前.txt"}});

        const QList<Read> entries = readArchive(archive);
        QCOMPARE(entries.size(), 3);
        const QStringList names{"files.kvf", "IMG20260101120000.jpg", "空の名前.txt"};
        const QList<QByteArray> bytes{kvf, jpeg, {}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(entries[i].name, names[i]);
            QCOMPARE(entries[i].bytes, bytes[i]);
            QCOMPARE(entries[i].crc, crc32Of(bytes[i]));
            QCOMPARE(entries[i].opsys, quint8(ZIP_OPSYS_UNIX));
            // Octal 0100000 marks a regular file and 0644 is rw-r--r--.
            QCOMPARE(entries[i].attributes, 0100644u);
        }
        QCOMPARE(entries[0].method, quint16(ZIP_CM_DEFLATE));
        // The .jpg name does not exempt an entry from deflate.
        QCOMPARE(entries[1].method, quint16(ZIP_CM_DEFLATE));
        QCOMPARE(entries[2].method, quint16(ZIP_CM_STORE)); // an empty file is stored

        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<quint16> flags = centralFlags(f.readAll());
        QCOMPARE(flags.size(), 3);
        // Bit 0: encrypted. Bit 11: the name is UTF-8, needed where it is not plain ASCII.
        for (quint16 fl : flags)
            QVERIFY(!(fl & 0x0001));
        QVERIFY(flags[2] & 0x0800);
    }

    void directoryEntryComesFirst_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        // Both spellings must end in one trailing slash, the zip convention for a directory entry.
        QTest::newRow("without slash") << "pics" << "pics/";
        QTest::newRow("with slash") << "pics/" << "pics/";
    }
    void directoryEntryComesFirst()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        const QString a = write("a.txt", "alpha");
        const QString archive = m_dir.filePath("dir.zip");
        // Both data rows write to the same dir.zip, so the second row also replaces the archive
        // left by the first.
        ZipHelper(archive).writeZip({{a, "pics/a.txt"}}, given);
        const QList<Read> entries = readArchive(archive);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].name, expected);
        // Octal 0040000 marks a directory and 0755 is rwxr-xr-x.
        QCOMPARE(entries[0].attributes, 0040755u);
        QCOMPARE(entries[1].name, QString("pics/a.txt"));
    }

    void rewritingReplacesTheArchive()
    {
        const QString a = write("one.txt", "one");
        const QString b = write("two.txt", "two");
        const QString archive = m_dir.filePath("again.zip");
        ZipHelper zip(archive);
        zip.writeZip({{a, "one.txt"}, {b, "two.txt"}});
        // The same object writes again to the same path. Appending would leave more than one
        // entry, and so would keeping the first list.
        zip.writeZip({{b, "two.txt"}});
        const QList<Read> entries = readArchive(archive);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QString("two.txt"));
    }

    void missingFileFailsAndLeavesNoArchive()
    {
        const QString a = write("here.txt", "here");
        const QString archive = m_dir.filePath("broken.zip");
        ZipHelper zip(archive);
        // The readable file comes first, so the failure arises on a list that starts with a good
        // entry, and even then nothing may remain at the archive path.
        QVERIFY_THROWS_EXCEPTION(SystemError, zip.writeZip({{a, "here.txt"}, {m_dir.filePath("gone.txt"), "gone.txt"}}));
        QVERIFY(!QFile::exists(archive));
    }

    void unzipAcceptsTheArchive()
    {
        const QString unzip = QStandardPaths::findExecutable("unzip");
        if (unzip.isEmpty())
            QSKIP("unzip is not installed");
        const QString a = write("files.kvf", QByteArray("<files>\r").repeated(100));
        const QString b = write("pic.jpg", QByteArray(5000, '\x7f'));
        const QString archive = m_dir.filePath("t.zip");
        ZipHelper(archive).writeZip({{a, "files.kvf"}, {b, "IMG20260101120000.jpg"}});
        QProcess p;
        p.start(unzip, {"-t", archive});
        // Waits up to 10 seconds; the exit code and the output are complete once the process has
        // finished.
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("No errors detected"), qPrintable(out));
        // unzip -t prints entries in archive order, so the position of a name in the output shows
        // its place.
        QVERIFY(out.indexOf("files.kvf") < out.indexOf("IMG20260101120000.jpg"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ZipHelper)
#include "tst_ZipHelper.moc"
