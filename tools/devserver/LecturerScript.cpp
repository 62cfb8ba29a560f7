#include "LecturerScript.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/Scheduler.h"

#include <QFile>

#include <cstdio>

bool LecturerScript::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return parse(QString::fromUtf8(f.readAll()), error);
}

bool LecturerScript::parse(const QString& text, QString* error)
{
    m_steps.clear();
    QString subject = QStringLiteral("Whiteboard data");
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("#!")) || line.startsWith(QStringLiteral("//")))
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString head = space < 0 ? line : line.left(space);
        const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (head == u"lesson" && !rest.isEmpty()) {
            m_lesson = rest;
            continue;
        }
        if (head == u"subject" && !rest.isEmpty()) {
            subject = rest;
            continue;
        }
        bool ok = false;
        const qint64 at = head.toLongLong(&ok);
        if (!ok || at < 0 || rest.isEmpty()) {
            *error = QStringLiteral("line %1: expected \"MS BODY\", \"lesson NAME\" or \"subject TEXT\"").arg(i + 1);
            return false;
        }
        m_steps.append({at, subject, rest});
    }
    return true;
}

void LecturerScript::setBases(const QString& httpBase, const QString& lessonBase, const QString& mediaBase)
{
    m_httpBase = httpBase;
    m_lessonBase = lessonBase;
    m_mediaBase = mediaBase;
}

QString LecturerScript::envelope(const QString& subject, const QString& body)
{
    return QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", #subject: \"%1\", "
                          "#content: [%2]]")
        .arg(subject, body);
}

void LecturerScript::start(quint16 rtmpPort)
{
    using namespace platform::rtmp;
    auto* connection = new NetConnection(this);
    m_connection = connection;
    connection->setObjectEncoding(ObjectEncoding::Amf3);
    QObject::connect(connection, &NetConnection::netStatus, this, [this, connection](const QVariantMap& info) {
        const QString code = info.value(QStringLiteral("code")).toString();
        if (code == u"NetConnection.Connect.Success") {
            auto* object = SharedObject::getRemote(m_lesson, connection->uri(), false, this);
            m_object = object;
            QObject::connect(object, &SharedObject::sync, this, [this](const QVariantList&) { play(); });
            object->connect(connection);
        } else if (code.startsWith(u"NetConnection.Connect.") && code != u"NetConnection.Connect.Success") {
            std::fprintf(stderr, "devserver: lecturer: %s\n", qPrintable(code));
        }
    });
    connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/sorvanti").arg(rtmpPort));
}

void LecturerScript::play()
{
    if (m_playing)
        return;
    m_playing = true;
    int serial = 0;
    for (const Step& step : m_steps) {
        QString body = step.body;
        body.replace(QStringLiteral("{{HTTP_BASE}}"), m_httpBase);
        body.replace(QStringLiteral("{{LESSON_BASE}}"), m_lessonBase);
        body.replace(QStringLiteral("{{MEDIA_BASE}}"), m_mediaBase);
        const QString slot = QStringLiteral("@Koushi") + QString::number(serial++);
        const QString text = envelope(step.subject, body);
        QPointer<platform::rtmp::SharedObject> object = m_object;
        platform::Time::scheduler().startOnce(step.atMs, [object, slot, text] {
            if (object)
                object->setProperty(slot, text);
        }, this);
    }
    std::printf("LECTURER_STEPS=%d\n", int(m_steps.size()));
    std::fflush(stdout);
}
