#include "NginxRtmp.h"

#include "devserver/LoopbackPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace {

bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

void stopProcess(QProcess* p)
{
    if (p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
}

} // namespace

NginxRtmp::NginxRtmp() = default;

NginxRtmp::~NginxRtmp()
{
    stopPublishers();
    kill();
}

QString NginxRtmp::vodDir() const
{
    return m_dir.filePath(QStringLiteral("vod"));
}

QString NginxRtmp::hlsDir() const
{
    return m_dir.filePath(QStringLiteral("hls"));
}

QString NginxRtmp::rtmpUrl(const QString& app) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(m_rtmpPort).arg(app);
}

QString NginxRtmp::hlsUrl(const QString& name) const
{
    return QStringLiteral("http://127.0.0.1:%1/hls/%2.m3u8").arg(m_httpPort).arg(name);
}

bool NginxRtmp::writeConfig()
{
    const QString p = m_dir.path();
    for (const char* sub : {"vod", "hls", "tmp", "logs"})
        QDir(p).mkpath(QString::fromLatin1(sub));
    // One process, so that kill() drops every connection at once.
    const QString conf = QStringLiteral(R"(load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/logs/error.log info;
events { worker_connections 256; }
rtmp {
    server {
        listen 127.0.0.1:%2;
        chunk_size 4096;
        application live {
            live on;
            hls on;
            hls_path %1/hls;
            hls_fragment 1s;
            hls_playlist_length 6s;
        }
        application vod {
            play %1/vod;
        }
    }
}
http {
    access_log off;
    client_body_temp_path %1/tmp/body;
    proxy_temp_path %1/tmp/proxy;
    fastcgi_temp_path %1/tmp/fastcgi;
    uwsgi_temp_path %1/tmp/uwsgi;
    scgi_temp_path %1/tmp/scgi;
    server {
        listen 127.0.0.1:%3;
        location /hls {
            types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; }
            root %1;
            add_header Cache-Control no-cache;
        }
        location /stat {
            rtmp_stat all;
        }
    }
}
)")
                             .arg(p)
                             .arg(m_rtmpPort)
                             .arg(m_httpPort);
    QFile f(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write nginx.conf");
        return false;
    }
    f.write(conf.toUtf8());
    return true;
}

bool NginxRtmp::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The first start picks the ports and takes others when one is taken before nginx binds
    // it; a start after kill() keeps them, as a restarted server would, and only waits for
    // them to be free again.
    const bool pickPorts = m_rtmpPort == 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (pickPorts) {
            m_rtmpPort = loopback::unusedPort();
            do
                m_httpPort = loopback::unusedPort();
            while (m_httpPort == m_rtmpPort);
        }
        switch (launch()) {
        case Launch::Up:
            return true;
        case Launch::PortTaken:
            if (!pickPorts)
                QThread::msleep(200);
            continue;
        case Launch::Failed:
            return false;
        }
    }
    m_error = QStringLiteral("nginx found its ports taken 20 times: ") + m_error;
    return false;
}

NginxRtmp::Launch NginxRtmp::launch()
{
    if (!writeConfig())
        return Launch::Failed;
    kill();
    QFile::remove(m_dir.filePath(QStringLiteral("logs/startup.log")));
    QFile::remove(m_dir.filePath(QStringLiteral("logs/error.log")));
    m_nginx = std::make_unique<QProcess>();
    m_nginx->setProcessChannelMode(QProcess::MergedChannels);
    m_nginx->start(QStringLiteral("nginx"),
                   {"-p", m_dir.path() + '/', "-e", m_dir.filePath(QStringLiteral("logs/startup.log")),
                    "-c", m_dir.filePath(QStringLiteral("nginx.conf"))});
    if (!m_nginx->waitForStarted(5000)) {
        m_error = QStringLiteral("nginx did not start: ") + m_nginx->errorString();
        return Launch::Failed;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_nginx->state() == QProcess::NotRunning) {
            QString logs = QString::fromUtf8(m_nginx->readAll());
            for (const char* name : {"logs/startup.log", "logs/error.log"}) {
                QFile log(m_dir.filePath(QString::fromLatin1(name)));
                if (log.open(QIODevice::ReadOnly))
                    logs += QString::fromUtf8(log.readAll().right(2000));
            }
            m_error = QStringLiteral("nginx ended: ") + logs;
            return logs.contains(QStringLiteral("Address already in use")) ? Launch::PortTaken : Launch::Failed;
        }
        if (portAccepts(m_rtmpPort) && portAccepts(m_httpPort))
            return Launch::Up;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("nginx did not open its ports in time");
    return Launch::Failed;
}

void NginxRtmp::kill()
{
    if (!m_nginx)
        return;
    if (m_nginx->state() != QProcess::NotRunning) {
        m_nginx->kill();
        m_nginx->waitForFinished(5000);
    }
    m_nginx.reset();
}

bool NginxRtmp::hold(bool held)
{
    if (!isRunning())
        return false;
    return ::kill(pid_t(m_nginx->processId()), held ? SIGSTOP : SIGCONT) == 0;
}

bool NginxRtmp::isRunning() const
{
    return m_nginx && m_nginx->state() == QProcess::Running;
}

void NginxRtmp::publishTestSource(const QString& name, const QStringList& codecArgs)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-re",
                     "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    args += codecArgs;
    args += {"-f", "flv", rtmpUrl(QStringLiteral("live")) + '/' + name};
    p->start(QStringLiteral("ffmpeg"), args);
    p->waitForStarted(5000);
    m_publishers.append(p);
}

void NginxRtmp::stopPublishers()
{
    for (QProcess* p : std::as_const(m_publishers)) {
        stopProcess(p);
        delete p;
    }
    m_publishers.clear();
}

QString NginxRtmp::fetchStat() const
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/stat").arg(m_httpPort)));
    request.setTransferTimeout(3000);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return body;
}

bool NginxRtmp::waitForPublishing(const QString& name, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString tag = QStringLiteral("<name>%1</name>").arg(name);
    while (!deadline.hasExpired()) {
        const QString stat = fetchStat();
        const auto at = stat.indexOf(tag);
        if (at >= 0) {
            const auto end = stat.indexOf(QLatin1String("</stream>"), at);
            if (stat.mid(at, end - at).contains(QLatin1String("<publishing/>")))
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

bool NginxRtmp::waitForHls(const QString& name, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString playlist = QDir(hlsDir()).filePath(name + QStringLiteral(".m3u8"));
    while (!deadline.hasExpired()) {
        if (QFile::exists(playlist))
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString NginxRtmp::writeRecordedFlv(const QString& fileName, int seconds, const QStringList& codecArgs)
{
    QDir().mkpath(vodDir());
    const QString path = QDir(vodDir()).filePath(fileName);
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                     "-f", "lavfi", "-i", QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
                     "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    args += codecArgs;
    // The key-frame index in the metadata is what lets the server seek in the file.
    args += {"-flvflags", "add_keyframe_index", "-f", "flv", path};
    QString errors;
    if (!ffmpeg(args, 60000, &errors)) {
        m_error = QStringLiteral("ffmpeg could not write %1: %2").arg(path, errors);
        return {};
    }
    return path;
}

QString NginxRtmp::ffprobe(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{"-hide_banner", "-loglevel", "error"} + args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool NginxRtmp::ffmpeg(const QStringList& args, int timeoutMs, QString* errorOutput)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (errorOutput)
        *errorOutput = QString::fromUtf8(p.readAllStandardError()).right(2000);
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
