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
    QTcpSocket s;
    s.connectToHost("127.0.0.1", quint16(port));
    if (!s.waitForConnected(3000))
        return {};
    s.write("GET /__control/so?name=" + name.toUtf8() + " HTTP/1.0\r\nHost: x\r\n\r\n");
    QByteArray reply;
    while (s.waitForReadyRead(3000))
        reply += s.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return QJsonDocument::fromJson(reply.mid(body + 4)).object().value("slots").toObject();
}

const QStringList kBodies{
    "#command: #showstudentsrespons, #data: [#name: \"koushi\", #msg: \"[授業開始]\"]",
    "#command: #sendsetspritemember, #data: [#wbno: 1, #name: \"表紙\"]",
    "#command: #allowstudentupload, #data: [#studentId: \"s001\", #url: \"{{LESSON_BASE}}\"]",
};

} // namespace

class tst_LecturerScript : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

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
        const QString script = "// test lecturer\nlesson lt01\n0 " + kBodies[0] + "\n150 " + kBodies[1] + "\n"
                               "subject Response data\n300 " + kBodies[2] + "\n";
        DevServer server({}, {"--rtmp-port", "0", "--lecturer-script", writeScript(script)},
                         {"HTTP", "LESSON", "RTMP", "SO_CONTROL"});
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));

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
            const QVariantMap message = CommandParser::createMsgList(text).value(0).toMap();
            QVERIFY(!message.value("#command").toString().isEmpty());
        }
        QVERIFY(stored.value("@Koushi2").toString().contains("#url: \"" + lessonBase + "\""));

        // The student's channel hands the lecturer's texts on in serial order.
        QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 3, 15000);
        QStringList koushi;
        for (const auto& [text, kind] : received) {
            if (kind == ICommandChannel::SlotKind::Koushi)
                koushi << CommandParser::createMsgList(text).value(0).toMap().value("#command").toString();
        }
        QCOMPARE(koushi, (QStringList{"#showstudentsrespons", "#sendsetspritemember", "#allowstudentupload"}));
    }

    void badScriptStopsTheServer()
    {
        DevServer server({}, {"--lecturer-script", writeScript("lesson x\nsoon #command: #a\n")}, {"HTTP", "LESSON"});
        QVERIFY(!server.isRunning());
        DevServer missing({}, {"--lecturer-script", m_dir.filePath("none.script")}, {"HTTP", "LESSON"});
        QVERIFY(!missing.isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_LecturerScript)
#include "tst_LecturerScript.moc"
