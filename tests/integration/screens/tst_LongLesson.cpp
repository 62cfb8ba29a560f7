// The two-hour recorded lesson that the sample service writes (devserver --long-lesson), read
// as the lesson screen reads it: its setup configurations, board pictures and lecture log
// give, entry for entry, the lesson that the benchmarks build in memory from the same
// generator.

#include "devserver/LongLesson.h"
#include "engine/CommandParser.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/LogChangeHelper.h"
#include "shell/core/Const.h"
#include "shell/net/ReadKVFFile.h"
#include "support/DevServer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class tst_LongLesson : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DevServer> m_server;

    bool readSetup(LessonViewInfo& info, LectureLogic& logic, const QString& id)
    {
        bool read = false;
        ReadKVFFile::readKvf(m_server->url("MPLQmodules/setupConfigurationsOD/" + id + ".kvf"), [&](const QString& text) {
            logic.getServerTime(text);
            read = true;
        });
        return QTest::qWaitFor([&] { return read; }, 10000) && !info.WbLib().isEmpty();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--long-lesson", m_dir.path()});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({"--service-root=" + m_server->url()});
    }

    void setupNamesTheVideoByRtmpAndByHls()
    {
        for (const auto& [id, streaming] : {std::pair{"od120", "#RTMP"}, std::pair{"od121", "#HLS"}}) {
            LessonViewInfo info(id, "#od", "Android");
            QVariantMap names;
            QStringList order;
            LectureLogic logic(&info, nullptr, &names, &order);
            QVERIFY2(readSetup(info, logic, id), id);
            QCOMPARE(info.LectureDuration(), longlesson::kMinutes);
            QCOMPARE(info.WbLib(), m_server->url("contents/long120/"));
            QCOMPARE(info.StreamingType(), QString(streaming));
        }
    }

    void boardLibraryListsEveryPicture()
    {
        QString text;
        bool read = false;
        ReadKVFFile::readFiles(m_server->url("contents/long120/"), [&](const QString& t) {
            text = t;
            read = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return read; }, 10000));
        for (int b = 1; b <= longlesson::kBoards; ++b) {
            const QString name = longlesson::pictureName(b);
            QVERIFY2(text.contains("\"" + name + ".png\"") && text.contains("\"" + name + "\""), qPrintable(name));
            const QImage picture(m_dir.filePath("contents/long120/WBLib/" + name + ".png"));
            QCOMPARE(picture.size(), QSize(longlesson::kPictureWidth, longlesson::kPictureHeight));
            QCOMPARE(picture.pixel(10, 10) & 0xFFFFFFu, longlesson::pictureColour(b));
        }
    }

    // Every entry at its tick with its command and fields; strokes point for point, the
    // student's own lines under the roster's login id.
    void lectureLogIsTheGeneratedLesson()
    {
        LessonViewInfo info("od120", "#od", "Android");
        QVariantMap names;
        QStringList order;
        LectureLogic logic(&info, nullptr, &names, &order);
        QVERIFY(readSetup(info, logic, "od120"));
        bool read = false;
        ReadKVFFile::readLogInfo(info.WbLib(), [&](const QString& text) {
            logic.readOndemandLog(LogChangeHelper::displayStroke(text));
            read = true;
        });
        // Two hours of log: read and replayed in a few seconds, far longer on a loaded machine.
        QVERIFY(QTest::qWaitFor([&] { return read; }, 60000));
        QCOMPARE(info.OndemandStartTimeFromTicks(), longlesson::kStartTick);

        const QVariantMap logs = info.OndemandLogs();
        QHash<QString, int> taken;
        int entries = 0;
        int strokes = 0;
        int own = 0;
        QString fault;
        longlesson::generate([&](const longlesson::Entry& e) {
            if (!fault.isEmpty())
                return;
            const QString tick = QString::number(e.tick);
            const QVariantMap record = logs.value(tick).toList().value(taken[tick]++).toMap();
            const QVariantMap datalist = record.value("#datalist").toMap();
            const QVariantMap data = datalist.value("#data").toMap();
            const QString where = QStringLiteral("entry %1 at tick %2: ").arg(entries).arg(tick);
            ++entries;
            if (datalist.value("#command").toString() != e.command) {
                fault = where + "command " + datalist.value("#command").toString();
                return;
            }
            for (auto it = e.data.cbegin(); it != e.data.cend(); ++it) {
                if (it.key() == u"#strokelist") {
                    const QVariantList want = it->toList();
                    const QVariantList got = data.value("#strokelist").toList();
                    bool same = got.size() == want.size();
                    // The reader keeps points as QPoint, the generator as {x, y} records.
                    for (qsizetype i = 0; same && i < got.size(); ++i) {
                        const QVariantMap w = want[i].toMap();
                        same = got[i].toPoint() == QPoint(w.value("x").toInt(), w.value("y").toInt());
                    }
                    if (!same)
                        fault = where + "strokelist";
                    ++strokes;
                } else if (it.key() == u"#name" && e.own) {
                    if (data.value("#name").toString() != u"student01" || CommandParser::unquoted(datalist.value("#loginId").toString()) != u"student01")
                        fault = where + "own line as " + data.value("#name").toString();
                    ++own;
                } else if (it->typeId() != QMetaType::QVariantMap && data.value(it.key()).toString() != it->toString()) {
                    fault = where + it.key() + " " + data.value(it.key()).toString();
                }
            }
        });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(strokes, longlesson::kStrokes);
        QCOMPARE(own, longlesson::kChats / 10);
        int logged = 0;
        for (const QVariant& list : logs)
            logged += int(list.toList().size());
        QCOMPARE(logged, entries);
    }
};

QTEST_MAIN(tst_LongLesson)
#include "tst_LongLesson.moc"
