/*
 * Writes one good store through LocalStore, then damages a copy of its bytes 3000 times and opens
 * each copy under a new name. A round must end in one of two states: no keys with a ".damaged"
 * file beside the store path, or some keys with the store file still in place. The folder is set
 * by a static call, so it points at the temporary directory first and is cleared at the end.
 */
#include "platform/store/LocalStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

// Damaged store files of every kind: a sound file with bytes flipped, cut, repeated or
// inserted. Opening must never crash or hang; the store either reads fully or starts
// empty with the damaged file kept aside.
class tst_LocalStoreFuzz : public QObject
{
    Q_OBJECT
private slots:
    void mutatedFilesNeverCrash()
    {
        QTemporaryDir dir;
        LocalStore::setFolder(dir.path());
        LocalStore s = LocalStore::open(QStringLiteral("seed"));
        // Text outside ASCII, a date, nested maps and numbers give the edits several kinds of
        // stored value to hit.
        QVariantMap rec{{QStringLiteral("#title"), QStringLiteral("題名①")},
                        {QStringLiteral("limitDate"), QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)}};
        s.setValue(QStringLiteral("downLoadList"), QVariantList{rec, rec, QVariantList{1, 2.5, true}});
        s.setValue(QStringLiteral("state"), QStringLiteral("state16_9"));
        // The seed bytes are read from disk below, so the values must have reached the file by
        // now.
        QVERIFY(s.flush());
        QFile seedFile(s.filePath());
        QVERIFY(seedFile.open(QIODevice::ReadOnly));
        const QByteArray seed = seedFile.readAll();

        // A fixed seed repeats the same damage on each run, so a failing round can be replayed.
        QRandomGenerator gen(20261227);
        int readBack = 0;
        int emptied = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = seed;
            const int edits = 1 + int(gen.bounded(4));
            for (int e = 0; e < edits; ++e) {
                // An earlier cut may have left no bytes; the bound is then 1 and pos is 0, which
                // truncate, insert and mid accept on an empty array.
                const int pos = int(gen.bounded(quint32(qMax<qsizetype>(bytes.size(), 1))));
                switch (gen.bounded(4)) {
                case 0:
                    if (!bytes.isEmpty())
                        bytes[pos] = char(gen.bounded(256));
                    break;
                case 1:
                    bytes.truncate(pos);
                    break;
                case 2:
                    bytes.insert(pos, QByteArray(int(gen.bounded(8)) + 1, char(gen.bounded(256))));
                    break;
                default:
                    bytes.append(bytes.mid(pos, 16));
                    break;
                }
            }
            const QString name = QStringLiteral("m%1").arg(round);
            {
                // The inner scope closes the file, so all bytes are written before the store opens
                // it.
                QFile f(QDir(dir.path()).filePath(name + QStringLiteral(".store")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            LocalStore m = LocalStore::open(name);
            if (m.keys().isEmpty()) {
                ++emptied;
                QVERIFY(QFile::exists(m.filePath() + QStringLiteral(".damaged")));
            } else {
                ++readBack;
                QVERIFY(QFile::exists(m.filePath()));
            }
        }
        // Both outcomes must turn up, or the rounds would prove only one of the two branches
        // above.
        QVERIFY(emptied > 0);
        QVERIFY(readBack > 0);
        LocalStore::setFolder({});
    }
};

QTEST_GUILESS_MAIN(tst_LocalStoreFuzz)
#include "tst_LocalStoreFuzz.moc"
