// The upload archive of an image participation over real HTTP: the archive made from the
// lesson's board image list and the student's picture, read back by `unzip -t` and by the
// sample service's receiver (entry order, names, "files.kvf" bytes, the JPEG), and which
// replies count as a finished upload.

#include "LessonTestHost.h"

#include "engine/StudentLectureLogic.h"
#include "platform/device/Device.h"
#include "platform/net/HttpClient.h"
#include "platform/text/ShiftJis.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/net/NetworkHelper.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/core/SystemParams.h"
#include "support/DevServer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// Reads one entry unpacked. An archive that does not open, a missing entry and a failed read all
// give an empty array, so callers compare against content that is not empty.
QByteArray entryBytes(const QString& archive, const QString& name)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0);
        // The buffer was sized from the entry's unpacked length and is cut to what was really
        // read. zip_fread returns -1 on error, which qMax turns into 0.
        out.truncate(f ? qsizetype(qMax<zip_int64_t>(0, zip_fread(f, out.data(), st.size))) : 0);
        if (f)
            zip_fclose(f);
    }
    zip_close(z);
    return out;
}

QString tagValue(const QString& text, const QString& tag)
{
    const QRegularExpression re("<" + tag + ">\\s*\"([^\"]*)\"", QRegularExpression::CaseInsensitiveOption);
    return re.match(text).captured(1);
}

} // namespace

class tst_UploadArchive : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_docs;

    // GET of a control path of the lesson services, waited for with the event loop.
    QJsonArray uploads()
    {
        QByteArray body;
        bool done = false;
        platform::HttpCallbacks cb;
        cb.body = [&](const QByteArray& b) { body = b; done = true; };
        // A failure also ends the wait, leaving the body empty. That parses to an empty array, so
        // a failed request looks the same to the caller as no uploads.
        cb.failure = [&](const platform::HttpFailure&) { done = true; };
        auto request = platform::HttpClient::get(
            QUrl(QString("http://127.0.0.1:%1/__control/uploads").arg(m_server->port("LESSON"))), cb);
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return {};
        return QJsonDocument::fromJson(body).array();
    }

    // The upload address and connect key, asked for as the upload pop-up does.
    std::pair<QString, QString> uploadAddress(const QString& lessonId)
    {
        QString reply;
        bool done = false;
        NetworkHelper::post(QString("http://127.0.0.1:%1/uploadCast").arg(m_server->port("LESSON")),
                            {{"sorvantiid", lessonId}}, [&](const QString& text) { reply = text; done = true; });
        // A timeout gives two empty strings, as does a reply without the tags, so the caller
        // checks that both values are filled before using them.
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return {};
        return {tagValue(reply, "uri"), tagValue(reply, "connectKey")};
    }

    // Feeds the class information to getServerTime(), which sets off the rest of the setup; the
    // host counts its end as a completion. The host must be new, since the count has to be exactly
    // 1. A failing QVERIFY leaves only this helper, so the caller must ask currentTestFailed()
    // itself.
    void loadLesson(LessonTestHost& host, StudentLectureLogic& logic)
    {
        ReadKVFFile::readClassInfo("live01", "#live", [&logic](const QString& t) { logic.getServerTime(t); }, &logic);
        QVERIFY(QTest::qWaitFor([&] { return host.completions == 1; }, 10000));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>(QString(), QStringList(), QStringList{"HTTP", "LESSON"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        // The service root contains the server's address, so the settings can be loaded only once
        // it is running.
        Const::loadSettings({"--service-root=" + m_server->url()});
        platform::Device::setDocumentsFolder(m_docs.path());
    }
    void cleanupTestCase() { platform::Device::setDocumentsFolder({}); }
    // Runs before each test function and also before each data row. The login is set after the
    // reset, so it is in place whatever the reset clears.
    void init()
    {
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
    }

    void archiveReadBackByUnzipAndTheReceiver()
    {
        ChannelRecorder channels;
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        loadLesson(host, logic);
        if (QTest::currentTestFailed())
            return;

        // Larger than the picture expected in the archive but of the same 4:3 shape: scaled by
        // 0.8, 1000 x 750 becomes the 800 x 600 checked below.
        QImage picture(1000, 750, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 220));
        const QString stamp = CommonHelper::getNowStr();
        // The label carries a quote and a line break on purpose. The board list puts values
        // between quotes and ends its lines with a carriage return, so these characters would
        // break it; the expected list has the label without them.
        const QString archive = logic.createCastZip("(student01)図\"1\r\n", picture);
        QVERIFY(QFile::exists(archive));
        QVERIFY(QFileInfo(archive).fileName().startsWith(stamp.left(12))); // same minute at least
        // The picture entry is named after its archive: an archive 5.zip would hold IMG5.jpg.
        const QString tag = QFileInfo(archive).completeBaseName();
        const QString pictureName = "IMG" + tag + ".jpg";

        // unzip is one of the project's packages: its check is never skipped here.
        const QString unzip = QStandardPaths::findExecutable("unzip");
        QVERIFY2(!unzip.isEmpty(), "unzip is not installed (scripts/packages.txt)");
        QProcess p;
        p.start(unzip, {"-t", archive});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY2(out.contains("No errors detected"), qPrintable(out));
        QVERIFY2(out.contains("files.kvf") && out.contains(pictureName), qPrintable(out));

        const auto [uri, key] = uploadAddress("live01");
        QVERIFY(!uri.isEmpty() && !key.isEmpty());
        int done = 0, failed = 0;
        logic.castUpload(uri, key, QFileInfo(archive).fileName(), [&] { ++done; }, [&] { ++failed; });
        // Waiting for the sum lets either callback end the wait, so a failed upload shows at once
        // instead of after the timeout. The next check tells which one came.
        QTRY_COMPARE_WITH_TIMEOUT(done + failed, 1, 10000);
        QCOMPARE(done, 1);
        QVERIFY(QFile::exists(archive)); // the archive stays after the upload

        const QJsonArray got = uploads();
        QCOMPARE(got.size(), 1);
        const QJsonObject upload = got[0].toObject();
        QCOMPARE(upload.value("connectkey").toString(), key);
        QCOMPARE(upload.value("sorvantiid").toString(), QString("live01"));
        QCOMPARE(upload.value("filename").toString(), QFileInfo(archive).fileName());
        const QJsonArray entries = upload.value("entries").toArray();
        // The board list names four files, yet only the list and the student's picture are packed;
        // the lesson's own three boards are mentioned by name alone.
        QCOMPARE(entries.size(), 2);
        const QStringList names{"files.kvf", pictureName};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject e = entries[i].toObject();
            QCOMPARE(e.value("name").toString(), names[i]);
            QCOMPARE(e.value("method").toInt(), 8);     // deflate
            QCOMPARE(e.value("hostSystem").toInt(), 3); // UNIX
            QCOMPARE(e.value("mode").toInt(), 0100644);
        }

        // What arrived is the archive byte for byte; its board list and picture read back.
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray sent = QByteArray::fromBase64(upload.value("archiveBase64").toString().toLatin1());
        QCOMPARE(sent, f.readAll());
        // The lesson's boards keep their order and the student's picture is appended last, with
        // the cleaned label as both id and name.
        const QString expectedList =
            "<files>\r#id: \"表紙\"\r#fileName: \"board1.png\"\r#name: \"表紙\"\r</files>\r"
            "<files>\r#id: \"グラフ\"\r#fileName: \"board2.jpg\"\r#name: \"グラフ\"\r</files>\r"
            "<files>\r#id: \"まとめ\"\r#fileName: \"board3.png\"\r#name: \"まとめ\"\r</files>\r"
            "<files>\r#id: \"(student01)図1\"\r#fileName: \"" + pictureName + "\"\r#name: \"(student01)図1\"\r</files>\r";
        // Compared as encoded bytes, so a list written in another encoding fails even though its
        // text would read the same.
        QCOMPARE(entryBytes(archive, "files.kvf"), platform::ShiftJis::encode(expectedList));
        const QByteArray jpeg = entryBytes(archive, pictureName);
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        const QImage back = QImage::fromData(jpeg, "JPG");
        QCOMPARE(back.size(), QSize(800, 600));
        // JPEG is lossy, so the middle pixel may differ slightly from the fill colour: blue values
        // from 213 to 227 pass.
        QVERIFY(qAbs(QColor(back.pixel(400, 300)).blue() - 220) < 8);
    }

    void onlyA2xxReplyIsDone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("done");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("201") << 201 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("403") << 403 << false;
    }
    void onlyA2xxReplyIsDone()
    {
        QFETCH(int, status);
        QFETCH(bool, done);
        // All rows share one server and post to the same path. The reset comes before the scripted
        // reply is set, and each row then expects exactly one recorded request.
        QVERIFY(m_server->reset());
        QVERIFY(m_server->script(QJsonObject{{"path", "/upload/status"}, {"method", "POST"}, {"status", status},
                                             {"body", "reply"}}));
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // No lesson has been loaded here, so an archive can be made and sent without the setup
        // chain having run.
        const QString archive = logic.createCastZip("(student01)x", picture);
        int ok = 0, failed = 0;
        logic.castUpload(m_server->url("upload/status"), "key-1", QFileInfo(archive).fileName(), [&] { ++ok; },
                         [&] { ++failed; });
        QTRY_COMPARE_WITH_TIMEOUT(ok + failed, 1, 10000);
        // For 404 the failure callback brings the sum to 1 and ok stays 0; for 201 it is the other
        // way round.
        QCOMPARE(ok, done ? 1 : 0);
        const QJsonArray posted = m_server->requestsTo("/upload/status");
        QCOMPARE(posted.size(), 1);
        const QJsonObject req = posted[0].toObject();
        QCOMPARE(req.value("form").toObject().value("connectkey").toString(), QString("key-1"));
        const QJsonObject file = req.value("files").toArray().at(0).toObject();
        QCOMPARE(file.value("name").toString(), QString("mplqfiles"));
        QCOMPARE(file.value("filename").toString(), QFileInfo(archive).fileName());
    }

    // Covers three ways to fail: a receiver that answers but refuses the key, an address where no
    // connection is made, and an archive that does not exist. The failure count grows by one each
    // time, so a callback that ran twice would upset the later counts.
    void receiverRefusesAnUnknownKeyAndTransportFailureFails()
    {
        LessonTestHost host("live01", "#live");
        StudentLectureLogic logic(&host);
        QImage picture(100, 100, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QString archive = QFileInfo(logic.createCastZip("(student01)y", picture)).fileName();
        int ok = 0, failed = 0;
        logic.castUpload(QString("http://127.0.0.1:%1/upload/receive").arg(m_server->port("LESSON")), "forged",
                         archive, [&] { ++ok; }, [&] { ++failed; });
        QTRY_COMPARE_WITH_TIMEOUT(failed, 1, 10000);
        logic.castUpload("http://127.0.0.1:1/upload", "k", archive, [&] { ++ok; }, [&] { ++failed; });
        QTRY_COMPARE_WITH_TIMEOUT(failed, 2, 10000);
        logic.castUpload(m_server->url("x"), "k", "no-such.zip", [&] { ++ok; }, [&] { ++failed; });
        // Checked without waiting: a missing archive has to be reported before castUpload()
        // returns, unlike the two network failures above, which arrive through the event loop.
        QCOMPARE(failed, 3);
        QCOMPARE(ok, 0);
    }
};

QTEST_MAIN(tst_UploadArchive)
#include "tst_UploadArchive.moc"
