/*
 * Commands are run through a lesson's dispatcher against a local server holding one board image
 * list, and the fake screen's call log shows what came of them. Before each test the list is
 * written and a new server started; afterwards server and shared state are dropped. Each test
 * points the model's board library at the server, executes command text and lets the event loop
 * run until a reply is recorded. The log proves content and order, the server's request record
 * proves how often the list was fetched.
 */
#include "../../unit/engine/StudentLessonFixture.h"

#include "support/DevServer.h"

#include "shell/net/ReadKVFFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace studentfixture;

// The lecturer's list reload and upload answer read the board image list again and hand
// its text to the screen; in a first synchronisation they read nothing.
class tst_StudentBoardReread : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("c/WBLib"));
        QFile files(m_root.filePath(QStringLiteral("c/WBLib/files.kvf")));
        QVERIFY(files.open(QIODevice::WriteOnly));
        files.write("#fileName: \"board1.png\"");
        // QFile buffers writes, so the list is closed before the server that has to deliver it is
        // started.
        files.close();
        m_server = std::make_unique<DevServer>(m_root.path());
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        ReadKVFFile::reset();
    }
    void cleanup()
    {
        m_server.reset();
        ReadKVFFile::reset();
        SystemParams::reset();
    }

    void reacquisitionRereadsTheList()
    {
        Lesson l;
        l.screen.model.setWbLib(m_server->url(QStringLiteral("c/")));
        l.exec(QStringLiteral("#command: #reacquisition, #data: \"\""));
        QTRY_VERIFY_WITH_TIMEOUT(!l.screen.calls.isEmpty(), 10000);
        QCOMPARE(l.screen.calls, QStringList{"cbReadFiles(#fileName: \"board1.png\")"});
        // The call log alone would not reveal a second, superfluous fetch.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/c/WBLib/files.kvf")).size(), 1);
    }

    void uploadAnswerRereadsThenHandsOverTheUpload()
    {
        Lesson l;
        l.screen.model.setWbLib(m_server->url(QStringLiteral("c/")));
        l.exec(QStringLiteral("#command: #uploadresponse, #data: [#url: \"http://up/\", #imageFileName: \"p.jpg\", "
                              "#labelName: \"(L1)map\", #id: \"u1\"]"));
        // Both calls are awaited because the upload is handed over only once the list has been
        // read; the comparison fixes that order.
        QTRY_COMPARE_WITH_TIMEOUT(l.screen.calls.size(), 2, 10000);
        QCOMPARE(l.screen.calls, (QStringList{"cbReadFiles(#fileName: \"board1.png\")",
                                              "uploadExecution(http://up/,p.jpg,(L1)map,u1)"}));
    }

    void firstSynchronisationReadsNothing()
    {
        Lesson l;
        // Must be set before the commands run, or they would read the list as in the tests above.
        l.log.initMode = true;
        l.screen.model.setWbLib(m_server->url(QStringLiteral("c/")));
        l.exec(QStringLiteral("#command: #reacquisition, #data: \"\""));
        l.exec(QStringLiteral("#command: #uploadresponse, #data: [#url: \"http://up/\"]"));
        // A marker read after them: once it has arrived, theirs would have too.
        ReadKVFFile::readFiles(m_server->url(QStringLiteral("c/")), [&](const QString&) { l.screen.calls << "marker"; });
        QTRY_VERIFY_WITH_TIMEOUT(!l.screen.calls.isEmpty(), 10000);
        QCOMPARE(l.screen.calls, QStringList{"marker"});
        // The one request is the marker's own, so neither command fetched anything.
        QCOMPARE(m_server->requestsTo(QStringLiteral("/c/WBLib/files.kvf")).size(), 1);
    }

    void removedDispatcherHearsNoReply()
    {
        auto l = std::make_unique<Lesson>();
        l->screen.model.setWbLib(m_server->url(QStringLiteral("c/")));
        l->exec(QStringLiteral("#command: #reacquisition, #data: \"\""));
        QStringList* calls = &l->screen.calls;
        // Only the dispatcher goes, before the event loop has had a turn to deliver its reply. The
        // lesson and its screen live on, which keeps the pointer to the call log valid.
        l->helper.reset();
        bool marker = false;
        ReadKVFFile::readFiles(m_server->url(QStringLiteral("c/")), [&](const QString&) { marker = true; });
        QTRY_VERIFY_WITH_TIMEOUT(marker, 10000);
        QVERIFY(calls->isEmpty());
    }

private:
    QTemporaryDir m_root;
    std::unique_ptr<DevServer> m_server;
};

QTEST_MAIN(tst_StudentBoardReread)
#include "tst_StudentBoardReread.moc"
