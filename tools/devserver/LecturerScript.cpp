#include "LecturerScript.h"

#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/time/Scheduler.h"

#include <QFile>

#include <algorithm>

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
    m_passMs = -1;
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
        if (head == u"pass") {
            m_passMs = rest.toLongLong(&ok);
            if (!ok || m_passMs <= 0) {
                *error = QStringLiteral("line %1: expected \"pass MS\" with MS above 0").arg(i + 1);
                return false;
            }
            continue;
        }
        const qint64 at = head.toLongLong(&ok);
        if (!ok || at < 0 || rest.isEmpty()) {
            *error = QStringLiteral("line %1: expected \"MS BODY\", \"lesson NAME\", \"subject TEXT\" or \"pass MS\"").arg(i + 1);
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

qint64 LecturerScript::passMs() const
{
    if (m_passMs > 0)
        return m_passMs;
    qint64 last = 0;
    for (const Step& step : m_steps)
        last = std::max(last, step.atMs);
    return last + 5000;
}

void LecturerScript::start(quint16 rtmpPort)
{
    using namespace platform::rtmp;
    m_rtmpPort = rtmpPort;
    auto* connection = new NetConnection(this);
    m_connection = connection;
    connection->setObjectEncoding(ObjectEncoding::Amf3);
    QObject::connect(connection, &NetConnection::netStatus, this, [this, connection](const QVariantMap& info) {
        const QString code = info.value(QStringLiteral("code")).toString();
        if (code.startsWith(u"NetConnection.Connect."))
            m_connecting = false;
        if (code == u"NetConnection.Connect.Success") {
            // The object stays attached across connections and synchronises again by itself.
            if (m_object)
                return;
            auto* object = SharedObject::getRemote(m_lesson, connection->uri(), false, this);
            m_object = object;
            QObject::connect(object, &SharedObject::sync, this, [this](const QVariantList&) { play(); });
            object->connect(connection);
        } else if (code.startsWith(u"NetConnection.Connect.")) {
            std::fprintf(stderr, "devserver: lecturer: %s\n", qPrintable(code));
            // The server went away: come back as soon as it does.
            platform::Time::scheduler().startOnce(300, [this] { connectToServer(); }, this);
        }
    });
    connectToServer();
}

void LecturerScript::connectToServer()
{
    if (!m_connection || m_connection->connected() || m_connecting)
        return;
    m_connecting = true;
    m_connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/sorvanti").arg(m_rtmpPort));
}

void LecturerScript::play()
{
    if (m_playing)
        return;
    m_playing = true;
    playPass();
    std::printf("LECTURER_STEPS=%d\n", int(m_steps.size()));
    std::fflush(stdout);
}

void LecturerScript::playPass()
{
    const qint64 pass = passMs();
    QPointer<platform::rtmp::SharedObject> object = m_object;
    if (m_loop && object) {
        object->setProperty(QStringLiteral("LOGSTPOS"), m_serial);
        for (const QString& slot : std::as_const(m_passSlots))
            object->setProperty(slot, QVariant());
        m_passSlots.clear();
    }
    for (const Step& step : m_steps) {
        if (m_loop && step.atMs >= pass)
            continue;
        QString body = step.body;
        body.replace(QStringLiteral("{{HTTP_BASE}}"), m_httpBase);
        body.replace(QStringLiteral("{{LESSON_BASE}}"), m_lessonBase);
        body.replace(QStringLiteral("{{MEDIA_BASE}}"), m_mediaBase);
        const QString slot = QStringLiteral("@Koushi") + QString::number(m_serial++);
        const QString text = envelope(step.subject, body);
        if (m_loop)
            m_passSlots.append(slot);
        platform::Time::scheduler().startOnce(step.atMs, [object, slot, text] {
            if (object)
                object->setProperty(slot, text);
        }, this);
    }
    if (m_loop)
        platform::Time::scheduler().startOnce(pass, [this] { playPass(); }, this);
}
