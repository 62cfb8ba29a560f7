// The image upload pop-up on the window, against the sample service's upload receiver: a
// picture chosen through the file dialog, a typed name, the upload read back by the receiver
// and by unzip, the fitted picture, the inert button while a request is pending, the input
// alert, a picture that cannot be read, the network alert, a failed upload and the cancel.

#include "ui/shell/ShellFixture.h"
#include "integration/engine/LessonTestHost.h"

#include "engine/StudentLectureLogic.h"
#include "platform/device/Device.h"
#include "platform/net/HttpClient.h"
#include "screens/upload/UploadViewController.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"
#include "shell/device/DirectoryHelper.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/views/AlertHelper.h"
#include "support/DevServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

struct Completion
{
    QString id;
    int mode = -1;
    int type = -1;
    QString fileName;
};

QByteArray entryOf(const QByteArray& archive, const QString& name)
{
    zip_error_t error;
    zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0);
        out.truncate(f ? qsizetype(qMax<zip_int64_t>(0, zip_fread(f, out.data(), st.size))) : 0);
        if (f)
            zip_fclose(f);
    }
    zip_close(z);
    return out;
}

} // namespace

class tst_UploadView : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_docs;
    ShellFixture m_fx;
    std::unique_ptr<LessonTestHost> m_host;
    std::unique_ptr<StudentLectureLogic> m_logic;
    UploadViewController* m_ctl = nullptr;
    QQuickItem* m_view = nullptr;
    QList<Completion> m_done;
    int m_starts = 0;
    QString m_chosen;

    QString lessonBase() const { return QString("http://127.0.0.1:%1/").arg(m_server->port("LESSON")); }

    QJsonArray uploads()
    {
        QByteArray body;
        bool done = false;
        platform::HttpCallbacks cb;
        cb.body = [&](const QByteArray& b) { body = b; done = true; };
        cb.failure = [&](const platform::HttpFailure&) { done = true; };
        auto request = platform::HttpClient::get(QUrl(lessonBase() + "__control/uploads"), cb);
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return {};
        return QJsonDocument::fromJson(body).array();
    }

    QString picture(QSize size, const char* format = "PNG")
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(200, 40, 40));
        const QString path = m_docs.filePath(QString("pick-%1x%2.%3").arg(size.width()).arg(size.height()).arg(format).toLower());
        img.save(path, format);
        return path;
    }

    void typeName(const QString& text)
    {
        QQuickItem* field = item(m_view, "txtUpImages");
        platform::Controls::set(field, "text", QString());
        click(field);
        for (const QChar c : text)
            QTest::keyClick(m_fx.window->window(), c.toLatin1());
    }

    // The message of the alert over the pop-up, or "" without one.
    QString alertText() const
    {
        for (QQuickItem* p : m_fx.popUps()) {
            if (p->objectName() == "AlertView")
                return platform::Controls::get(ctl(p, "lblMsg"), "text").toString();
        }
        return {};
    }

    int alertCount() const
    {
        int n = 0;
        for (QQuickItem* p : m_fx.popUps())
            n += p->objectName() == "AlertView";
        return n;
    }
    void closeAlert()
    {
        for (QQuickItem* p : m_fx.popUps()) {
            if (p->objectName() == "AlertView") {
                click(item(p, "btnOK"));
                flushDeletes();
                return;
            }
        }
        QFAIL("no alert to close");
    }

    // The visible item below root whose text is text (a button, a list entry).
    static QQuickItem* shownItem(QQuickItem* root, const QString& text)
    {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->property("text").toString() == text && root->width() > 0 && root->height() > 0)
            return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = shownItem(child, text))
                return found;
        }
        return nullptr;
    }

    // A file of the kind that no picture can be read from.
    QString unreadable(const QString& kind)
    {
        QByteArray bytes;
        QString name = "unreadable.png";
        if (kind == "huge") {
            bytes = pngDeclaring({20000, 20000});
        } else if (kind == "text") {
            bytes = "not a picture\n";
        } else if (kind == "zip") {
            name = "archive.jpg";
            bytes = zipHolding("a.png", QByteArray(4096, 'x'));
        }
        const QString path = m_docs.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // A PNG whose header declares size in 8-bit RGB, followed by one row of its picture:
    // what an image reader meets first in a file that large.
    static QByteArray pngDeclaring(QSize size)
    {
        const auto crc32 = [](const QByteArray& data) {
            quint32 c = 0xffffffffu;
            for (const char ch : data) {
                c ^= quint8(ch);
                for (int k = 0; k < 8; ++k)
                    c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            }
            return c ^ 0xffffffffu;
        };
        const auto be32 = [](quint32 v) {
            QByteArray b(4, 0);
            for (int i = 0; i < 4; ++i)
                b[i] = char(v >> (24 - 8 * i));
            return b;
        };
        const auto chunk = [&](const char* type, const QByteArray& data) {
            const QByteArray typed = QByteArray(type) + data;
            return be32(quint32(data.size())) + typed + be32(crc32(typed));
        };
        QByteArray ihdr = be32(quint32(size.width())) + be32(quint32(size.height()));
        ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
        // qCompress puts the length before the zlib stream.
        const QByteArray row = qCompress(QByteArray(1 + 3 * size.width(), 0)).mid(4);
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", row) + chunk("IEND", {});
    }

    static QByteArray zipHolding(const QString& entry, const QByteArray& content)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("z.zip");
        int error = 0;
        zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z)
            return {};
        zip_source_t* src = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        if (!src || zip_file_add(z, entry.toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return {};
        }
        if (zip_close(z) != 0) {
            zip_discard(z);
            return {};
        }
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>(QString(), QStringList(), QStringList{"HTTP", "LESSON"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        Const::loadSettings({"--service-root=" + m_server->url()});
        platform::Device::setDocumentsFolder(m_docs.path());
        UploadViewController::setFileChooser([this] { return m_chosen; });
    }
    void cleanupTestCase()
    {
        UploadViewController::setFileChooser({});
        platform::Device::setDocumentsFolder({});
    }

    void init()
    {
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        LoginInfo session;
        session.setLoginId("student01");
        SystemParams::setLoginInfo(session);
        User user;
        user.setId("s001");
        SystemParams::setUserInfo(user);
        QVERIFY(m_server->reset());
        bool reset = false;
        platform::HttpCallbacks cb;
        cb.body = [&](const QByteArray&) { reset = true; };
        cb.failure = [&](const platform::HttpFailure&) { reset = true; };
        auto request = platform::HttpClient::postForm(QUrl(lessonBase() + "__control/uploads/reset"), {}, cb);
        QVERIFY(QTest::qWaitFor([&] { return reset; }, 5000));

        m_host = std::make_unique<LessonTestHost>("live01", "#live");
        m_logic = std::make_unique<StudentLectureLogic>(m_host.get());
        ReadKVFFile::readClassInfo("live01", "#live", [this](const QString& t) { m_logic->getServerTime(t); },
                                   m_logic.get());
        QVERIFY(QTest::qWaitFor([&] { return m_host->completions == 1; }, 10000));

        m_fx.setUp();
        m_done.clear();
        m_starts = 0;
        m_ctl = new UploadViewController;
        m_ctl->lessonInfo = m_host->lessonInfo();
        m_ctl->logic = m_logic.get();
        m_ctl->url = lessonBase();
        m_ctl->setUploadStart([this] { ++m_starts; });
        m_ctl->setUploadComplete([this](const QString& id, int mode, int type, const QString& name) {
            m_done.append({id, mode, type, name});
        });
        m_view = m_fx.window->openPopUp(QUrl("qrc:/qt/qml/Sorvanti/Screens/UploadView.qml"), m_ctl, {350, 420}, nullptr,
                                        {false, false, {}});
        QVERIFY(m_view);
    }
    void cleanup()
    {
        m_fx.tearDown();
        m_logic.reset();
        m_host.reset();
    }

    void uploadsTheFittedPictureUnderTheLoginName_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("wide") << QSize(4000, 3000) << QSize(800, 600);
        QTest::newRow("tall") << QSize(600, 900) << QSize(533, 800);
    }
    void uploadsTheFittedPictureUnderTheLoginName()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, fitted);
        m_chosen = picture(size);
        click(item(m_view, "btnUpSelectImages"));
        QCOMPARE(m_ctl->preview().size(), size);
        QVERIFY(!platform::Controls::get(ctl(m_view, "imgUpImages"), "source").toUrl().isEmpty());
        typeName("  fig1  ");
        click(item(m_view, "btnUpUpload"));
        QCOMPARE(platform::Controls::get(ctl(m_view, "txtUpImages"), "text").toString(), QString("fig1"));
        QCOMPARE(m_starts, 1);
        // Pending: the button is inert and a second tap starts nothing.
        QCOMPARE(platform::Controls::get(ctl(m_view, "btnUpUpload"), "enabled").toBool(), false);
        click(item(m_view, "btnUpUpload"));
        QCOMPARE(m_starts, 1);

        QTRY_COMPARE_WITH_TIMEOUT(m_done.size(), 1, 15000);
        QCOMPARE(m_done[0].id, QString("s001"));
        QCOMPARE(m_done[0].mode, 3);
        QCOMPARE(m_done[0].type, 1);
        QCOMPARE(m_done[0].fileName, QString("(student01)fig1"));
        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(platform::Controls::get(ctl(m_view, "btnUpUpload"), "enabled").toBool(), true);

        const QJsonArray got = uploads();
        QCOMPARE(got.size(), 1);
        const QJsonObject upload = got[0].toObject();
        QCOMPARE(upload.value("sorvantiid").toString(), QString("live01"));
        const QJsonArray entries = upload.value("entries").toArray();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].toObject().value("name").toString(), QString("files.kvf"));
        const QString pictureName = entries[1].toObject().value("name").toString();
        const QByteArray archive = QByteArray::fromBase64(upload.value("archiveBase64").toString().toLatin1());
        QVERIFY(entryOf(archive, "files.kvf").contains("(student01)fig1"));
        QCOMPARE(QImage::fromData(entryOf(archive, pictureName), "JPG").size(), fitted);

        // The archive stays in the app's folder and unzip reads it.
        const QFileInfoList zips = QDir(DirectoryHelper::documentsDirectory()).entryInfoList({"*.zip"}, QDir::Files, QDir::Time);
        QVERIFY(!zips.isEmpty());
        const QString unzip = QStandardPaths::findExecutable("unzip");
        QVERIFY2(!unzip.isEmpty(), "unzip is not installed (scripts/packages.txt)");
        QProcess p;
        p.start(unzip, {"-t", zips.first().filePath()});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }

    void inputAlert_data()
    {
        QTest::addColumn<bool>("withPicture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("blanks only, no picture") << false << "   "
                                                 << "名前は必ず入力してください\n画像を選択・撮影するか、PDFを選択してください\n";
        QTest::newRow("no picture") << false << "fig" << "画像を選択・撮影するか、PDFを選択してください\n";
    }
    void inputAlert()
    {
        QFETCH(bool, withPicture);
        QFETCH(QString, name);
        if (withPicture) {
            m_chosen = picture({100, 100});
            click(item(m_view, "btnUpSelectImages"));
        }
        typeName(name);
        click(item(m_view, "btnUpUpload"));
        QTEST(alertText(), "message");
        QCOMPARE(platform::Controls::get(ctl(m_view, "txtUpImages"), "text").toString(), name.trimmed());
        QCOMPARE(m_starts, 0);
        QVERIFY(m_done.isEmpty());
    }

    void anUnreadablePictureIsRefusedAndNothingOfTheEarlierOneIsSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a PNG of 20000 x 20000") << "huge";
        QTest::newRow("a text file named .png") << "text";
        QTest::newRow("a zip named .jpg") << "zip";
        QTest::newRow("an empty file") << "empty";
    }
    void anUnreadablePictureIsRefusedAndNothingOfTheEarlierOneIsSent()
    {
        QFETCH(QString, kind);
        m_chosen = picture({100, 80});
        click(item(m_view, "btnUpSelectImages"));
        QCOMPARE(m_ctl->preview().size(), QSize(100, 80));

        m_chosen = unreadable(kind);
        click(item(m_view, "btnUpSelectImages"));
        QCOMPARE(alertCount(), 1);
        QCOMPARE(alertText(), QString("画像を読み込めませんでした。"));
        // The earlier picture is gone with the pick that replaced it.
        QVERIFY(m_ctl->preview().isNull());
        QVERIFY(platform::Controls::get(ctl(m_view, "imgUpImages"), "source").toUrl().isEmpty());
        closeAlert();

        typeName("fig3");
        click(item(m_view, "btnUpUpload"));
        QCOMPARE(alertText(), QString("画像を選択・撮影するか、PDFを選択してください\n"));
        closeAlert();
        QCOMPARE(m_starts, 0);
        QCOMPARE(uploads().size(), 0);

        // Closing the browser without a choice keeps what is shown; a readable picture
        // afterwards is the one that goes.
        m_chosen = picture({64, 48});
        click(item(m_view, "btnUpSelectImages"));
        m_chosen.clear();
        click(item(m_view, "btnUpSelectImages"));
        QCOMPARE(m_ctl->preview().size(), QSize(64, 48));
        click(item(m_view, "btnUpUpload"));
        QTRY_COMPARE_WITH_TIMEOUT(m_done.size(), 1, 15000);
        const QJsonArray got = uploads();
        QCOMPARE(got.size(), 1);
        const QJsonObject upload = got[0].toObject();
        const QString pictureName = upload.value("entries").toArray()[1].toObject().value("name").toString();
        const QByteArray archive = QByteArray::fromBase64(upload.value("archiveBase64").toString().toLatin1());
        QCOMPARE(QImage::fromData(entryOf(archive, pictureName), "JPG").size(), QSize(64, 48));
        QCOMPARE(alertCount(), 0);
    }

    // The system's file browser itself, as the student meets it: it opens over the pop-up,
    // a picture is chosen in it and becomes the preview, and it opens again and closes
    // without a choice.
    void theRealFileDialogOpensChoosesAndCloses()
    {
        const QString chosen = picture({90, 60});
        UploadViewController::setFileChooser({});
        const auto restore = qScopeGuard([this] { UploadViewController::setFileChooser([this] { return m_chosen; }); });
        // Every module the dialog's own views import must be there at run time: a view of
        // its own that fails to load says so, with its file and line.
        QTest::failOnWarning(QRegularExpression("\\.qml:\\d+|not installed|[Ff]ailed to load"));
        QObject* dialog = ctl(m_view, "fileDialog");
        QVERIFY(dialog);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(m_docs.path()));

        click(item(m_view, "btnUpSelectImages"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = shownItem(m_fx.window->window()->contentItem(), QFileInfo(chosen).fileName())));
        click(entry);
        QQuickItem* open = nullptr;
        QVERIFY((open = shownItem(m_fx.window->window()->contentItem(), "Open")));
        click(open);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(m_ctl->preview().size(), QSize(90, 60));

        click(item(m_view, "btnUpSelectImages"));
        QTRY_VERIFY(dialog->property("visible").toBool());
        QQuickItem* cancel = nullptr;
        QTRY_VERIFY((cancel = shownItem(m_fx.window->window()->contentItem(), "Cancel")));
        click(cancel);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(m_ctl->preview().size(), QSize(90, 60));
        QCOMPARE(alertCount(), 0);
    }

    void networkAlert_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reply"); // scripted at /bad/uploadCast when url is "bad"
        QTest::addColumn<QString>("message");
        const QString network = "ネットワークの接続に失敗しました。";
        QTest::newRow("reply without an address") << "bad" << "<connectKey>\"k\"</connectKey>" << network;
        QTest::newRow("empty address") << "bad" << "<uri>\"\"</uri><connectKey>\"k\"</connectKey>" << network;
        QTest::newRow("nobody answers") << "http://127.0.0.1:1/" << "" << network;
        QTest::newRow("not a web address") << "file:///tmp/" << "" << network;
        QTest::newRow("the upload fails")
            << "bad" << "<uri>\"{{HTTP}}upload/status\"</uri><connectKey>\"k\"</connectKey>"
            << "画像ファイルのアップロードに失敗しました。";
    }
    void networkAlert()
    {
        QFETCH(QString, url);
        QFETCH(QString, reply);
        if (url == "bad") {
            url = m_server->url("bad/");
            reply.replace("{{HTTP}}", m_server->url());
            QVERIFY(m_server->script(QJsonArray{
                QJsonObject{{"path", "/bad/uploadCast"}, {"method", "POST"}, {"body", reply}},
                QJsonObject{{"path", "/upload/status"}, {"method", "POST"}, {"status", 500}, {"body", "no"}}}));
        }
        m_ctl->url = url;
        m_chosen = picture({120, 90});
        click(item(m_view, "btnUpSelectImages"));
        typeName("fig2");
        click(item(m_view, "btnUpUpload"));
        QFETCH(QString, message);
        QTRY_COMPARE_WITH_TIMEOUT(alertText(), message, 15000);
        // One alert: a transport failure is this pop-up's to answer, not the app's too.
        QCOMPARE(alertCount(), 1);
        QVERIFY(m_done.isEmpty());
        QVERIFY(!ViewHelper::waitView());
        QCOMPARE(platform::Controls::get(ctl(m_view, "btnUpUpload"), "enabled").toBool(), true);
        QCOMPARE(m_ctl->preview().size(), QSize(120, 90));
        QCOMPARE(uploads().size(), 0);
    }

    void cancelEndsWithTypeZeroAndNoName()
    {
        m_chosen = picture({120, 90});
        click(item(m_view, "btnUpSelectImages"));
        click(item(m_view, "btnUpCancel"));
        QCOMPARE(m_done.size(), 1);
        QCOMPARE(m_done[0].id, QString("s001"));
        QCOMPARE(m_done[0].mode, 3);
        QCOMPARE(m_done[0].type, 0);
        QCOMPARE(m_done[0].fileName, QString());
        QCOMPARE(m_starts, 0);
    }
};

QTEST_MAIN(tst_UploadView)
#include "tst_UploadView.moc"
