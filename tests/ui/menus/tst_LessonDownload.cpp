#include "support/DevServer.h"
#include "ui/shell/WebAppRecord.h"

#include "menus/ClassListViewController.h"
#include "menus/MenuScreenHost.h"
#include "platform/device/Device.h"
#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"
#include "shell/core/SystemParams.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/login/CommonLoginController.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/start/NotificationLogic.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/text/MessageResource.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/views/ViewHelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Stands for the lesson screen: records what it was pushed with.
class LessonProbe : public CommonMainViewController
{
public:
    static inline QList<QVariantMap> pushed;

    void creationCompleteHandler() override
    {
        CommonMainViewController::creationCompleteHandler();
        pushed << navigationData().toMap();
    }
};

// The menu screen with the lesson download switched on, as only a test has it.
class DownloadingClassList : public ClassListViewController
{
public:
    using ClassListViewController::ClassListViewController;
    bool isDownlodable() const override { return true; }
};

const QString TOP = QStringLiteral("/services/sample/menuConfigs/recentMenu.kvf");
const QString SETUP = QStringLiteral("/MPLQmodules/setupConfigurationsOD/%1.kvf");

// The top menu of these tests: lessons that download in their several ways, one whose
// item keeps it from downloading, and a message row.
const QString MENU = QStringLiteral("#refreshSec : 300\r"
                                    "<menuItem>\r#type : #od\r#title : \"ダウンロード授業\"\r"
                                    "#comment : \"右端の印でダウンロードします\"\r#sorvantiID : \"dl01\"\r</menuItem>\r"
                                    "<menuItem>\r#type : #od\r#title : \"動画一本の授業\"\r#sorvantiID : \"dl02\"\r</menuItem>\r"
                                    "<menuItem>\r#type : #od\r#title : \"内容のない授業\"\r#sorvantiID : \"dl03\"\r</menuItem>\r"
                                    "<menuItem>\r#type : #od\r#title : \"ファイルのない授業\"\r#sorvantiID : \"dl04\"\r</menuItem>\r"
                                    "<menuItem>\r#type : #od\r#title : \"名前の悪い授業\"\r#sorvantiID : \"dl05\"\r</menuItem>\r"
                                    "<menuItem>\r#type : #od\r#title : \"ダウンロードできない授業\"\r#sorvantiID : \"od01\"\r"
                                    "#contentDownloadBtn : #disable\r</menuItem>\r"
                                    "<menuItem>\r#type : #msg\r#title : \"お知らせ\"\r</menuItem>\r");

QString progress(const QString& what)
{
    return what + QStringLiteral("をダウンロード中です・・・");
}

} // namespace

// The lesson download on the real menu screen against the sample service: the download
// tap, the confirmation, the chain of transfers behind the progress pop-up, the files it
// stores and their record, the four endings; and the app's switch, which keeps it off.
class tst_LessonDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_storage;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::AppWindow> m_window;
    QStringList m_progressTexts;

    platform::Navigator& nav() const { return m_window->navigator(); }
    QQuickItem* top() const { return nav().topView(); }
    QList<QJsonObject> downloadLogs() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& post : webAppRecordOf(m_server->port(QStringLiteral("WEBAPP")), u"/app/log"_qs)) {
            if (post.value("form").toObject().value("type").toString() == u"contentDownload")
                out << post.value("form").toObject();
        }
        return out;
    }
    QList<QQuickItem*> popUps(const char* name) const
    {
        QList<QQuickItem*> out;
        for (QQuickItem* p : m_window->popUps())
            if (p->objectName() == QLatin1String(name))
                out << p;
        return out;
    }
    static QString textOf(QQuickItem* view, const char* name)
    {
        QObject* o = platform::Controls::find(view, QString::fromLatin1(name));
        return o ? o->property("text").toString() : QString();
    }
    QString lastAlert() const
    {
        const auto alerts = popUps("AlertView");
        return alerts.isEmpty() ? QString() : textOf(alerts.last(), "lblMsg");
    }
    void clickAt(QQuickItem* target, QPointF local = {-1, -1})
    {
        QVERIFY(target);
        if (local.x() < 0)
            local = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(m_window->window(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }
    void clickButton(QQuickItem* view, const char* name) { clickAt(platform::Controls::item(view, QString::fromLatin1(name))); }
    void pressAlertButton(const char* button)
    {
        QTRY_VERIFY(!popUps("AlertView").isEmpty());
        clickButton(popUps("AlertView").last(), button);
        QTRY_VERIFY(popUps("AlertView").isEmpty());
    }

    QList<QQuickItem*> menuRows() const
    {
        QList<QQuickItem*> rows;
        auto* list = platform::Controls::item(top(), QStringLiteral("lstMenu"));
        for (int i = 0; list; ++i) {
            QQuickItem* row = platform::Controls::item(list, QStringLiteral("menuRow%1").arg(i));
            if (!row)
                break;
            rows << row;
        }
        return rows;
    }
    QQuickItem* row(const QString& title) const
    {
        for (QQuickItem* r : menuRows())
            if (textOf(r, "lblTitle") == title)
                return r;
        return nullptr;
    }
    QString markOf(const QString& title) const
    {
        QQuickItem* icon = platform::Controls::item(row(title), QStringLiteral("imgSubIcon"));
        if (!icon || !icon->isVisible())
            return {};
        return QFileInfo(icon->property("source").toUrl().path()).fileName();
    }
    // A tap so many pixels left of the row's right edge.
    void tapFromRight(const QString& title, int pixels)
    {
        QQuickItem* r = row(title);
        QVERIFY2(r, qPrintable(title));
        clickAt(r, QPointF(r->width() - pixels, r->height() / 2));
    }
    void signIn(const QString& firstRow = u"ダウンロード授業"_qs)
    {
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
        platform::Controls::find(top(), QStringLiteral("userId"))->setProperty("text", u"student1"_qs);
        platform::Controls::find(top(), QStringLiteral("password"))->setProperty("text", u"pass-1"_qs);
        clickButton(top(), "btnLogin");
        QTRY_COMPARE_WITH_TIMEOUT(nav().topKind(), MenuScreens::ClassListView, 10000);
        nav().finishTransition();
        QTRY_VERIFY_WITH_TIMEOUT(!menuRows().isEmpty() && textOf(menuRows().first(), "lblTitle") == firstRow
                                     && !ViewHelper::waitView(),
                                 10000);
    }
    // A download tap on the row, confirmed.
    void download(const QString& title)
    {
        tapFromRight(title, 1);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), u"%1をダウンロードします。\nよろしいですか？"_qs.arg(title), 10000);
        pressAlertButton("btnOK");
    }

    QString lessonFolder(const QString& lesson) const { return m_storage + u'/' + lesson; }
    QStringList storedFiles(const QString& lesson) const
    {
        QStringList files;
        QDirIterator it(lessonFolder(lesson), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(lessonFolder(lesson)).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    QVariantList records() const
    {
        return LocalSharedObjectHelper(QStringLiteral("sorvantiDownload")).getData(QStringLiteral("downLoadList")).toList();
    }
    QByteArray served(const QString& path) const
    {
        QFile f(DevServer::sampleDataRoot() + u'/' + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray stored(const QString& lesson, const QString& path) const
    {
        QFile f(lessonFolder(lesson) + u'/' + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void useDownloadingScreens()
    {
        ViewHelper::registerView(MenuScreens::ClassListView, QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Menus/ClassListView.qml")),
                                 [] { return makeMenuScreenController<DownloadingClassList>(); });
    }

public slots:
    void progressTextChanged()
    {
        const QString text = sender()->property("text").toString();
        if (!text.isEmpty() && (m_progressTexts.isEmpty() || m_progressTexts.last() != text))
            m_progressTexts << text;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        const QString run = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        platform::LocalStore::setFolder(run + u"/store"_qs);
        m_storage = run + u"/lessons"_qs;
        platform::Device::setAppStorageFolder(m_storage);
        const QString settings = m_dir.filePath(QStringLiteral("sorvanti.ini"));
        m_server = std::make_unique<DevServer>(QString(), QStringList{"--web-app", "--write-settings", settings},
                                               QStringList{"HTTP", "WEBAPP"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        QVERIFY(m_server->script(QJsonObject{{"path", TOP}, {"body", MENU}}));
        Const::loadSettings({QStringLiteral("--settings"), settings});
        SystemParams::reset();
        CommonHelper::reset();
        ReadKVFFile::reset();
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        UrlStartHolder::setUrlStartInfo(nullptr);
        NotificationLogic::setShown(true);
        CommonLoginController::resetRoad();
        UncaughtErrorHandler::clearPending();
        UncaughtErrorHandler::install();
        LessonProbe::pushed.clear();
        m_progressTexts.clear();

        m_clock = std::make_unique<platform::ManualClock>();
        m_window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(m_window.get());
        LoginViewController::registerView();
        ClassListViewController::registerViews();
        const QUrl probe = QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/shell/ShellScreen.qml");
        ViewHelper::registerView(QStringLiteral("LessonView"), probe, [] { return new LessonProbe; });
        // Every text the progress pop-up shows, in order.
        connect(m_window.get(), &platform::AppWindow::popUpOpened, this, [this](QQuickItem* popUp) {
            if (popUp->objectName() != u"ProgressView")
                return;
            QObject* title = platform::Controls::find(popUp, QStringLiteral("lblTitle"));
            QVERIFY(title);
            connect(title, SIGNAL(textChanged(QString)), this, SLOT(progressTextChanged()));
        });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }

    void cleanup()
    {
        ViewHelper::gotoFirstView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window->window()->grabWindow();
        ViewHelper::uninstall();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommonLoginController::resetRoad();
        m_clock.reset();
        m_server.reset();
        platform::setUncaughtHandler({});
        platform::Device::setAppStorageFolder({});
        ReadKVFFile::reset();
    }

    // As the app is built: no row shows a download mark, and a tap at the right end of an
    // on-demand row opens the lesson; nothing is fetched or stored.
    void switchedOffOpensTheLesson()
    {
        signIn();
        for (QQuickItem* r : menuRows())
            QVERIFY(!platform::Controls::item(r, QStringLiteral("imgSubIcon"))->isVisible());
        tapFromRight(u"ダウンロード授業"_qs, 1);
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QCOMPARE(LessonProbe::pushed.first(), (QVariantMap{{"playMode", "#od"}, {"classID", "dl01"}}));
        QVERIFY(m_server->requestsTo(SETUP.arg("dl01")).isEmpty());
        QVERIFY(!QDir(lessonFolder(u"dl01"_qs)).exists());
        QVERIFY(records().isEmpty());
    }

    // With the switch on: the marks, and the download tap lies in the rightmost 60 pixels;
    // one pixel further left opens the lesson. The confirmation's cancel fetches nothing.
    void downloadTapZone()
    {
        useDownloadingScreens();
        signIn();
        QCOMPARE(markOf(u"ダウンロード授業"_qs), u"downloadable.png"_qs);
        QCOMPARE(markOf(u"ダウンロードできない授業"_qs), QString());
        QCOMPARE(markOf(u"お知らせ"_qs), QString());

        const int reads = int(m_server->requestsTo(TOP).size());
        tapFromRight(u"ダウンロード授業"_qs, 60);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), u"ダウンロード授業をダウンロードします。\nよろしいですか？"_qs, 10000);
        QCOMPARE(textOf(popUps("AlertView").last(), "lblTitle"), u"ダウンロード確認"_qs);
        // The menu is read again behind the confirmation.
        QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(TOP).size()), reads + 1, 10000);
        pressAlertButton("btnCancel");
        QVERIFY(!ViewHelper::progressView());
        QVERIFY(m_server->requestsTo(SETUP.arg("dl01")).isEmpty());
        QVERIFY(LessonProbe::pushed.isEmpty());

        // One pixel further left the tap opens the lesson.
        tapFromRight(u"ダウンロード授業"_qs, 61);
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QCOMPARE(LessonProbe::pushed.first(), (QVariantMap{{"playMode", "#od"}, {"classID", "dl01"}}));
        QVERIFY(popUps("AlertView").isEmpty());
        QVERIFY(m_server->requestsTo(SETUP.arg("dl01")).isEmpty());
    }

    // The whole chain: three appended configurations (the last content base wins), the
    // lecture log and start time, the movie list's videos (one from the content base
    // itself, the Flash piece skipped), the board list and its pictures (the Flash piece
    // skipped), the record, the access log, and the row marked as downloaded. The stored
    // files read back in the download mode without a request.
    void downloadChainStoresTheLesson()
    {
        useDownloadingScreens();
        signIn();
        download(u"ダウンロード授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), u"ダウンロードが完了しました"_qs, 15000);
        QCOMPARE(textOf(popUps("AlertView").last(), "lblTitle"), QString());
        QVERIFY(!ViewHelper::progressView());
        QCOMPARE(m_progressTexts,
                 (QStringList{progress("授業情報"), progress("授業追加情報1"), progress("授業追加情報2"),
                              progress("授業追加情報3"), progress("授業ログ"), progress("授業開始情報"),
                              progress("授業動画情報"), "動画をダウンロード中です(1/3)", "動画をダウンロード中です(2/3)",
                              progress("ファイル情報"), "画像をダウンロード中です(1/3)", "画像をダウンロード中です(3/3)"}));

        QCOMPARE(storedFiles(u"dl01"_qs),
                 (QStringList{"DLMovie/part1.flv", "DLMovie/part2.flv", "LecLog/LecLog.kvf", "LecLog/QTSMT.kvf",
                              "WBLib/board1.png", "WBLib/board2.jpg", "WBLib/files.kvf", "append1.kvf", "append2.kvf",
                              "append3.kvf", "movies.kvf", "setting.kvf"}));
        QCOMPARE(stored(u"dl01"_qs, u"DLMovie/part1.flv"_qs), served(u"contents/dl01/DLMovie/part1.flv"_qs));
        QCOMPARE(stored(u"dl01"_qs, u"DLMovie/part2.flv"_qs), served(u"contents/dl01/part2.flv"_qs));
        QVERIFY(!m_server->requestsTo(u"/contents/dl01/DLMovie/part2.flv"_qs).isEmpty()); // tried there first
        QVERIFY(m_server->requestsTo(u"/contents/dl01/DLMovie/intro.swf.flv"_qs).isEmpty());
        QVERIFY(m_server->requestsTo(u"/contents/dl01/WBLib/anim.swf"_qs).isEmpty());
        QVERIFY(m_server->requestsTo(u"/contents/nowhere/LecLog/LecLog.kvf"_qs).isEmpty());
        QVERIFY(m_server->requestsTo(u"/contents/wrong/LecLog/LecLog.kvf"_qs).isEmpty());
        // The pictures are stored in the format their names tell.
        QVERIFY(stored(u"dl01"_qs, u"WBLib/board1.png"_qs).startsWith("\x89PNG"));
        QVERIFY(stored(u"dl01"_qs, u"WBLib/board2.jpg"_qs).startsWith("\xFF\xD8"));
        QCOMPARE(QImage(lessonFolder(u"dl01"_qs) + u"/WBLib/board1.png"_qs).size(),
                 QImage::fromData(served(u"contents/dl01/WBLib/board1.png"_qs)).size());

        const QVariantList list = records();
        QCOMPARE(list.size(), 1);
        const QVariantMap record = list.first().toMap();
        QCOMPARE(record.value("serviceID").toString(), u"sample"_qs);
        QCOMPARE(record.value("sorvantiID").toString(), u"dl01"_qs);
        QCOMPARE(record.value("title").toString(), u"ダウンロード授業"_qs);
        QCOMPARE(record.value("comment").toString(), u"右端の印でダウンロードします"_qs);
        QCOMPARE(record.value("downloadDate").toDateTime().msecsTo(record.value("limitDate").toDateTime()),
                 qint64(30) * 86'400'000);
        QTRY_COMPARE_WITH_TIMEOUT(downloadLogs().size(), 1, 10000);
        QCOMPARE(downloadLogs().first().value("result"), QJsonValue("true"));
        QCOMPARE(downloadLogs().first().value("downloadid"), QJsonValue("dl01"));
        pressAlertButton("btnOK");
        QTRY_COMPARE_WITH_TIMEOUT(markOf(u"ダウンロード授業"_qs), u"downloaded.png"_qs, 10000);

        // The data-file reader of the download mode reads what was stored, and asks the
        // server for nothing.
        const int requests = int(m_server->requests().size());
        QStringList texts;
        const auto keep = [&texts](const QString& text) { texts << text; };
        QVERIFY(!ReadKVFFile::readClassInfo(u"dl01"_qs, MenuType::MENU_KIND_DL, keep));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!ReadKVFFile::readCommonInfo(u"http://127.0.0.1:9/not-asked"_qs, keep));
        const QString base = m_server->url("contents/dl01/");
        QVERIFY(!ReadKVFFile::readLogInfo(base, keep));
        QVERIFY(!ReadKVFFile::readQTSMTInfo(base, keep));
        QVERIFY(!ReadKVFFile::readFiles(base, keep));
        QCOMPARE(texts.size(), 7);
        QVERIFY(texts.at(0).contains(u"contents/dl01/append-a.kvf"_qs));
        QVERIFY(texts.at(1).contains(u"#drawDelay: 1"_qs));
        QVERIFY(texts.at(2).contains(u"contents/wrong/"_qs));
        QVERIFY(texts.at(3).contains(u"#WBLib: \""_qs + base + u'"'));
        QVERIFY(texts.at(4).contains(u"ダウンロードした授業です"_qs));
        QVERIFY(texts.at(5).contains(u"240"_qs));
        QVERIFY(texts.at(6).contains(u"board2.jpg"_qs));
        QCOMPARE(int(m_server->requests().size()), requests);
        ReadKVFFile::reset();

        // A stored lesson is no download target: its row opens the lesson.
        tapFromRight(u"ダウンロード授業"_qs, 1);
        QTRY_COMPARE_WITH_TIMEOUT(LessonProbe::pushed.size(), 1, 10000);
        QCOMPARE(LessonProbe::pushed.first(), (QVariantMap{{"playMode", "#od"}, {"classID", "dl01"}}));
    }

    // A lesson without a movie list: its one video under its own id, streamed into
    // DLMovie/; an empty board list goes straight on to the finish.
    void downloadWithoutAMovieList()
    {
        useDownloadingScreens();
        signIn();
        download(u"動画一本の授業"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), u"ダウンロードが完了しました"_qs, 15000);
        QCOMPARE(storedFiles(u"dl02"_qs), (QStringList{"DLMovie/dl02.flv", "LecLog/LecLog.kvf", "LecLog/QTSMT.kvf",
                                                       "WBLib/files.kvf", "setting.kvf"}));
        QCOMPARE(stored(u"dl02"_qs, u"DLMovie/dl02.flv"_qs), served(u"contents/dl02/dl02.flv"_qs));
        // The movie list and the one video share their message.
        QCOMPARE(m_progressTexts.mid(m_progressTexts.size() - 3),
                 (QStringList{progress("授業開始情報"), progress("授業動画情報"), progress("ファイル情報")}));
        QCOMPARE(int(m_server->requestsTo(u"/contents/dl02/movies.kvf"_qs).size()), 1);
        QCOMPARE(int(m_server->requestsTo(u"/contents/dl02/dl02.flv"_qs).size()), 1);
        QCOMPARE(records().size(), 1);
    }

    // The endings other than the finish: each its alert, one access log "false", and
    // neither folder nor record left.
    void downloadEndings_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("lesson");
        QTest::addColumn<QString>("alert");
        QTest::newRow("cancelled in the first transfer")
            << u"ダウンロード授業"_qs << u"dl01"_qs << u"ダウンロードをキャンセルしました"_qs;
        QTest::newRow("broken: no content base")
            << u"内容のない授業"_qs << u"dl03"_qs
            << u"ダウロードに必要な情報が不足しているため、ダウンロードを中断しました"_qs;
        QTest::newRow("failed: a file is missing")
            << u"ファイルのない授業"_qs << u"dl04"_qs << u"エラーが発生しました。\nダウンロードを中止します。\nHTTP status 404"_qs;
        // A served name is one file name inside the lesson's folder, or the download stops.
        QTest::newRow("failed: a board name leaves the folder")
            << u"名前の悪い授業"_qs << u"dl05"_qs
            << u"エラーが発生しました。\nダウンロードを中止します。\nrefused file name: \"../evil.png\""_qs;
    }
    void downloadEndings()
    {
        QFETCH(QString, title);
        QFETCH(QString, lesson);
        QFETCH(QString, alert);
        const bool cancel = lesson == u"dl01";
        useDownloadingScreens();
        signIn();
        if (cancel)
            QVERIFY(m_server->hang(SETUP.arg(lesson), 1500, 1));
        download(title);
        if (cancel) {
            QTRY_VERIFY(ViewHelper::progressView());
            QTRY_COMPARE_WITH_TIMEOUT(int(m_server->requestsTo(SETUP.arg(lesson)).size()), 1, 10000);
            QCOMPARE(m_progressTexts, QStringList{progress("授業情報")});
            clickButton(ViewHelper::progressView(), "btnCancel");
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastAlert(), alert, 15000);
        QCOMPARE(textOf(popUps("AlertView").last(), "lblTitle"), QString());
        QVERIFY(!ViewHelper::progressView());
        QVERIFY(!QDir(lessonFolder(lesson)).exists());
        QVERIFY(records().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(downloadLogs().size(), 1, 10000);
        QCOMPARE(downloadLogs().first().value("result"), QJsonValue("false"));
        QCOMPARE(downloadLogs().first().value("downloadid"), QJsonValue(lesson));
        pressAlertButton("btnOK");
        QCOMPARE(markOf(title), u"downloadable.png"_qs);
        QVERIFY(m_server->requestsTo(u"/contents/dl01/append-a.kvf"_qs).isEmpty());
        QVERIFY(QDir(m_storage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!QFile::exists(QFileInfo(m_storage).absolutePath() + u"/evil.png"_qs));
    }
};

QTEST_MAIN(tst_LessonDownload)
#include "tst_LessonDownload.moc"
