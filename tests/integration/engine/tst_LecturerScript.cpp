// The sample service's scripted lecturer: its timed command bodies land in the live
// lesson's "@Koushi" slots, wrapped in the lecturer's envelope, and reach a student's
// command channel in order as the lecturer's texts.

#include "engine/CommandHelper.h"
#include "engine/CommandParser.h"
#include "support/DevServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Blocking GET of the shared objects' control listener.
QJsonObject slotsOf(int port, const QString& name)
{
    // Every failure ends in an empty object: no connection within 3 s, no header end in the reply,
    // or a body that is not JSON. The polling macros can therefore call this again and again while
    // the server is still getting ready.
    QTcpSocket s;
    s.connectToHost("127.0.0.1", quint16(port));
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET /__control/so?name=" + name.toUtf8() + " HTTP/1.0\r\nHost: x\r\n\r\n");
    QByteArray reply;
    // The request is HTTP/1.0 and the length of the reply is not read. The loop ends when the wait
    // fails, either because the peer closed the connection or because 3 s went by without data.
    while (s.waitForReadyRead(3000))
        reply += s.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return QJsonDocument::fromJson(reply.mid(body + 4)).object().value("slots").toObject();
}

// The order counts: the tests number the slots by it, and the loop test finds a body's command
// from whether its serial is even or odd. {{LESSON_BASE}} in the last body is a placeholder that
// the server fills in.
const QStringList kBodies{
    "#command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"[授業開始]\"]",
    "#command: #sendsetspritemember, #data: [#wbno: 1, #name: \"表紙\"]",
    "#command: #allowstudentupload, #data: [#studentId: \"s001\", #url: \"{{LESSON_BASE}}\"]",
};

} // namespace

// Each test starts its own DevServer with a script written for it and reads the result from
// outside, through slotsOf() or a real command channel. No lesson state passes from one test to
// the next, and the lesson names differ as well.
class tst_LecturerScript : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The file name is fixed and the file is truncated, so a call replaces the script of the call
    // before. The QFile closes on return, which puts the text on disk before a server is given the
    // path.
    QString writeScript(const QString& text)
    {
        const QString path = m_dir.filePath("lecturer.script");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        return path;
    }

private slots:
    void slotsFilledInOrderAndReceivedByAStudent()
    {
        // A "subject" line holds for the entries after it. The first two entries come before it
        // and keep "Whiteboard data"; the one at 300 gets "Response data", as the subjects list
        // below expects.
        const QString script = "// test lecturer\nlesson lt01\n0 " + kBodies[0] + "\n150 " + kBodies[1] + "\n"
                               "subject Response data\n300 " + kBodies[2] + "\n";
        // RTMP port 0 lets the system pick a free port, so the address for the channel has to be
        // built from server.port("RTMP") once the server runs.
        DevServer server({}, {"--rtmp-port", "0", "--lecturer-script", writeScript(script)},
                         {"HTTP", "LESSON", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

        // Declared before the channel because the receive callback holds it by reference: the
        // channel is destroyed first, so no late text can reach a list that is gone.
        QList<std::pair<QString, ICommandChannel::SlotKind>> received;
        ICommandChannel::Params params;
        params.serverUrl = QString("rtmp://127.0.0.1:%1/sorvanti").arg(server.port("RTMP"));
        params.sharedObjectName = "lt01";
        params.ownSlot = "@Canvas_s001";
        params.receive = [&](const QString& text, ICommandChannel::SlotKind kind) { received.append({text, kind}); };
        auto channel = CommandHelper::factory()(params);

        QTRY_COMPARE_WITH_TIMEOUT(slotsOf(server.port("SO_CONTROL"), "lt01").size(), 3, 15000);
        const QJsonObject stored = slotsOf(server.port("SO_CONTROL"), "lt01");
        const QString lessonBase = QString("http://127.0.0.1:%1/").arg(server.port("LESSON"));
        const QStringList subjects{"Whiteboard data", "Whiteboard data", "Response data"};
        for (int i = 0; i < 3; ++i) {
            const QString text = stored.value(QString("@Koushi%1").arg(i)).toString();
            QVERIFY2(text.startsWith("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", #subject: \""
                                     + subjects[i] + "\", #content: ["),
                     qPrintable(text));
            // The parser takes the envelope off: the first message is a map with "#command" at its
            // top level, not inside "#content".
            const QVariantMap message = CommandParser::createMsgList(text).value(0).toMap();
            QVERIFY(!message.value("#command").toString().isEmpty());
        }
        QVERIFY(stored.value("@Koushi2").toString().contains("#url: \"" + lessonBase + "\""));

        // The student's channel hands the lecturer's texts on in serial order.
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 3, 15000);
        QStringList koushi;
        for (const auto& [text, kind] : received) {
            // The callback also reports the kind of slot a text came from. Texts of other kinds
            // are left out here, so that the comparison is about the lecturer's order alone.
            if (kind == ICommandChannel::SlotKind::Koushi)
                koushi << CommandParser::createMsgList(text).value(0).toMap().value("#command").toString();
        }
        QCOMPARE(koushi, (QStringList{"#showstudentsrespons", "#sendsetspritemember", "#allowstudentupload"}));
    }

    // In a loop the passes follow each other with serials counting on; each pass names its
    // first serial in "LOGSTPOS" and removes the pass before it; the lesson's end (at the
    // pass length or later) is never played.
    void loopedPassesReplaceEachOther()
    {
        // Two entries lie below the pass length of 600, so a pass uses two serials: 0 and 1, then
        // 2 and 3, then 4 and 5. The entry at 600 is the lesson's end and takes no serial in a
        // loop.
        const QString script = "lesson lt02\npass 600\n0 " + kBodies[0] + "\n100 " + kBodies[1] + "\n"
                               "600 #command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"end\"]\n";
        DevServer server({}, {"--rtmp-port", "0", "--lecturer-script", writeScript(script), "--lecturer-loop"},
                         {"HTTP", "LESSON", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const int control = server.port("SO_CONTROL");
        // Serial 5 is the last one of the third pass. Waiting for it means that two passes have
        // been followed by another, so there was something to remove.
        QTRY_VERIFY_WITH_TIMEOUT(slotsOf(control, "lt02").contains("@Koushi5"), 15000);
        const QJsonObject stored = slotsOf(control, "lt02");
        // A missing "LOGSTPOS", or one that is not a number, becomes -1 and fails the next check.
        // A valid one is even, since passes start at 0, 2, 4 and so on, and at least 4 by now.
        const int start = stored.value("LOGSTPOS").toInt(-1);
        QVERIFY2(start >= 4 && start % 2 == 0, qPrintable(QString::number(start)));
        const QStringList commands{"#showstudentsrespons", "#sendsetspritemember"};
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            QVERIFY2(!it.value().toString().contains("\"end\""), "the single pass's end was played");
            if (!it.key().startsWith("@Koushi"))
                continue;
            // "@Koushi" has 7 characters, so "@Koushi5" gives 5. With a start of 6, serials 4 and
            // 5 may still be there, but 3 may not.
            const int serial = it.key().mid(7).toInt();
            // The pass before is gone once the next one has started (a read may fall
            // between the start and the removal).
            QVERIFY2(serial >= start - 2, qPrintable(it.key() + " was not removed"));
            const QVariantMap message = CommandParser::createMsgList(it.value().toString()).value(0).toMap();
            QCOMPARE(message.value("#command").toString(), commands[serial % 2]);
        }
    }

    // Once it is told the lesson is over, the single pass plays its end.
    void singlePassPlaysTheEnd()
    {
        // The entry at 300 lies beyond the pass length of 200, which makes it the lesson's end. It
        // takes the next serial after the first entry, hence the wait for "@Koushi1".
        const QString script = "lesson lt03\npass 200\n0 " + kBodies[0] + "\n"
                               "300 #command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"end\"]\n";
        DevServer server({}, {"--rtmp-port", "0", "--lecturer-script", writeScript(script)},
                         {"HTTP", "LESSON", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(slotsOf(server.port("SO_CONTROL"), "lt03").contains("@Koushi1"), 15000);
        const QJsonObject stored = slotsOf(server.port("SO_CONTROL"), "lt03");
        QVERIFY(stored.value("@Koushi1").toString().contains("\"end\""));
        // "LOGSTPOS" belongs to the loop; a single pass has no earlier pass to set apart and
        // leaves the slot out.
        QVERIFY(!stored.contains("LOGSTPOS"));
    }

    // The media server crashes and comes back: the lecturer connects again and what it
    // wrote while the server was down reaches the object.
    void lecturerComesBackAfterTheServerDid()
    {
        // The second entry is due at 1500, within the outage of 2500 asked for below, so its text
        // has to wait for the new connection.
        const QString script = "lesson lt04\n0 " + kBodies[0] + "\n1500 " + kBodies[1] + "\n";
        DevServer server({}, {"--rtmp-port", "0", "--lecturer-script", writeScript(script)},
                         {"HTTP", "LESSON", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const int control = server.port("SO_CONTROL");
        QTRY_VERIFY_WITH_TIMEOUT(slotsOf(control, "lt04").contains("@Koushi0"), 15000);
        QVERIFY(server.dropMediaServer(2500));
        QVERIFY2(!server.dropMediaServer(100), "a server that is down was dropped again");
        // No student channel is opened in this test, so the user count follows the lecturer alone:
        // 0 while the media server is down, 1 after it has joined again.
        QCOMPARE(server.sharedObject("lt04").value("users").toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(slotsOf(control, "lt04").contains("@Koushi1"), 15000);
        QCOMPARE(server.sharedObject("lt04").value("users").toInt(), 1);
        // The server is up again here, so this refusal is due to the duration of 0, unlike the one
        // above, which came from the server being down.
        QVERIFY(!server.dropMediaServer(0));
    }

    // Three scripts that must keep the server from running: a time that is not a number, a pass
    // length of 0, and a file that does not exist.
    void badScriptStopsTheServer()
    {
        DevServer server({}, {"--lecturer-script", writeScript("lesson x\nsoon #command: #a\n")}, {"HTTP", "LESSON"});
        QVERIFY(!server.isRunning());
        DevServer noPass({}, {"--lecturer-script", writeScript("lesson x\npass 0\n0 #command: #a\n")}, {"HTTP", "LESSON"});
        QVERIFY(!noPass.isRunning());
        DevServer missing({}, {"--lecturer-script", m_dir.filePath("none.script")}, {"HTTP", "LESSON"});
        QVERIFY(!missing.isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_LecturerScript)
#include "tst_LecturerScript.moc"
