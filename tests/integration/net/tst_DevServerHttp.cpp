/*
 * Starts one DevServer over a temporary file tree and checks what it answers over real HTTP.
 * initTestCase writes the files and starts the server, and the test functions then share both.
 * Most requests go through HttpClient, whose callbacks fill a Reply while the test waits; the path
 * step checks write to a bare socket instead. Scripts, hangs and the request log live in the
 * shared server, so the tests that set a script or a hang end with reset().
 */
#include "support/DevServer.h"

#include "platform/net/HttpClient.h"
#include "platform/text/ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

namespace {
struct Reply {
    // Set on failure too, so a wait ends at once instead of running into its timeout, and the
    // checks after it decide the result.
    bool done = false;
    HttpHead head;
    QByteArray body;
    // The lambdas write through this, so the Reply must stay at its address for as long as they
    // can be called.
    HttpCallbacks callbacks()
    {
        return {[this](const HttpHead& h) { head = h; }, [this](const QByteArray& b) { body = b; done = true; },
                [this](const HttpFailure&) { done = true; }};
    }
};
} // namespace

// The sample service's file tree and reply rules, which every other test leans on.
class tst_DevServerHttp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Creates both levels at once, because write() makes no directories.
        QDir(m_root.path()).mkpath("dir/WBLib");
        write("dir/a.kvf", QStringLiteral("#title:\"授業終了～①髙\"\n#b:\"2\"\r\n#base:\"{{HTTP_BASE}}x/\"\n"));
        // Holds line ends and the placeholder on purpose: in a binary file neither may be
        // converted.
        write("dir/WBLib/pic.jpg", QByteArray("\xff\xd8\n\r\n{{HTTP_BASE}}\x00\xff\xd9", 24));
        write("secret.kvf", QByteArray("outside"));
        // The root is "dir", one level below secret.kvf, so a single step up would reach that
        // file.
        m_server = std::make_unique<DevServer>(m_root.filePath("dir"));
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    void filesAndReplies_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The stored "\n" and "\r\n" each come out as one CR, and {{HTTP_BASE}} becomes the
        // server's address with its closing slash. %1 stands for the port, which filesAndReplies()
        // fills in.
        const QByteArray served = ShiftJis::encode(QStringLiteral("#title:\"授業終了～①髙\"\r#b:\"2\"\r#base:\"http://127.0.0.1:%1/x/\"\r"));
        QTest::newRow("text as Shift-JIS with CR") << "GET" << "a.kvf?123" << 200 << served;
        QTest::newRow("binary as it is") << "GET" << "WBLib/pic.jpg" << 200 << QByteArray("\xff\xd8\n\r\n{{HTTP_BASE}}\x00\xff\xd9", 24);
        QTest::newRow("missing file") << "GET" << "nothing.kvf" << 404 << QByteArray("not found");
        QTest::newRow("encoded slash step") << "GET" << "..%2Fsecret.kvf" << 404 << QByteArray("not found");
        QTest::newRow("form post anywhere") << "POST" << "app/login" << 200 << QByteArray();
    }
    void filesAndReplies()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        body.replace("%1", QByteArray::number(m_server->port()));
        Reply r;
        std::unique_ptr<HttpRequest> request;
        // QUrl would fold the dot steps itself; the raw path is what a hostile peer sends.
        const QUrl url = QUrl::fromEncoded(m_server->url(path).toLatin1(), QUrl::StrictMode);
        if (method == u"GET")
            request = HttpClient::get(url, r.callbacks());
        else
            request = HttpClient::postForm(url, {{"a", "b"}}, r.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(r.done, 10'000);
        QCOMPARE(r.head.status, status);
        QCOMPARE(r.body, body);
        QVERIFY(!r.head.header("Date").isEmpty());
        if (path.contains(u".."_qs)) {
            const QJsonArray all = m_server->requests();
            QVERIFY2(all.last().toObject().value("path").toString().contains(u".."_qs), "the step never reached the server");
        }
    }

    // Sent on a raw socket: an HTTP client would fold the steps before they left.
    void pathStepsOutOfTheRootAreRefused_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("dot-dot") << QByteArray("/../secret.kvf");
        QTest::newRow("encoded dot-dot") << QByteArray("/%2E%2E/secret.kvf");
        // The first step only returns from WBLib to the root; the second one leaves it.
        QTest::newRow("deeper dot-dot") << QByteArray("/WBLib/../../secret.kvf");
        QTest::newRow("backslash") << QByteArray("/..%5Csecret.kvf");
        // Shows that a request written by hand can succeed, so the 404 of the other rows comes
        // from their paths and not from a malformed request.
        QTest::newRow("control: inside the root") << QByteArray("/a.kvf");
    }
    void pathStepsOutOfTheRootAreRefused()
    {
        QFETCH(QByteArray, target);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5'000));
        socket.write("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // These waits block without running this thread's event loop, so the server has to answer
        // independently of it. "Connection: close" lets the end of the connection mark the end of
        // the reply.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5'000))
            reply += socket.readAll();
        // Picks up bytes that arrived together with the close, when the loop has already stopped.
        reply += socket.readAll();
        const bool inside = target == "/a.kvf";
        QVERIFY2(reply.startsWith(inside ? "HTTP/1.1 200" : "HTTP/1.1 404"), reply.left(40).constData());
        // "outside" is the content of secret.kvf, so this catches a leak whatever the status says.
        QVERIFY(!reply.contains("outside"));
    }

    void scriptsAreCheckedAndCounted()
    {
        QVERIFY(!m_server->script(QJsonObject{{"path", "no-slash"}}));
        QVERIFY(m_server->script(QJsonObject{{"path", "/once"}, {"status", 503}, {"times", 1},
                                             {"body", "a"}, {"bodyEncoding", "utf-8"}}));
        // The script is good for one request: the first post gets 503, and the second falls back
        // to the plain 200 for form posts.
        for (int expected : {503, 200}) {
            Reply r;
            auto request = HttpClient::postForm(QUrl(m_server->url("once")), {}, r.callbacks());
            QTRY_VERIFY_WITH_TIMEOUT(r.done, 10'000);
            QCOMPARE(r.head.status, expected);
        }
        QVERIFY(m_server->reset());
        QVERIFY(m_server->requests().isEmpty());
    }

    // A stalled server that comes back: the hung path answers with its file once the hang
    // is over, and only as often as asked; other paths answer meanwhile.
    void hungPathIsServedWhenTheHangEnds()
    {
        // The hang must outlast the picture request below, yet end within the ten seconds allowed
        // for the hung reply.
        QVERIFY(m_server->hang("/a.kvf", 3000, 1));
        Reply hung;
        Reply other;
        Reply next;
        auto first = HttpClient::get(QUrl(m_server->url("a.kvf")), hung.callbacks());
        auto meanwhile = HttpClient::get(QUrl(m_server->url("WBLib/pic.jpg")), other.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(other.done, 10'000);
        QCOMPARE(other.head.status, 200);
        QVERIFY2(!hung.done, "the hung path answered before the hang was over");
        QTRY_VERIFY_WITH_TIMEOUT(hung.done, 10'000);
        QCOMPARE(hung.head.status, 200);
        QVERIFY(hung.body.startsWith(ShiftJis::encode(QStringLiteral("#title:"))));
        auto second = HttpClient::get(QUrl(m_server->url("a.kvf")), next.callbacks());
        QTRY_VERIFY_WITH_TIMEOUT(next.done, 10'000);
        // The single hang is used up by now, so this compares the delayed reply with an ordinary
        // one, byte for byte.
        QCOMPARE(next.body, hung.body);
        QVERIFY(m_server->reset());
    }

private:
    // A failed QVERIFY returns only from this helper, but it still counts against initTestCase,
    // and Qt Test then runs none of the test functions.
    void write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(m_root.filePath(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void write(const QString& rel, const QString& text) { write(rel, text.toUtf8()); }

    // Declared before m_server so that it is destroyed after it: the server goes first, then its
    // files.
    QTemporaryDir m_root;
    std::unique_ptr<DevServer> m_server;
};

QTEST_GUILESS_MAIN(tst_DevServerHttp)
#include "tst_DevServerHttp.moc"
