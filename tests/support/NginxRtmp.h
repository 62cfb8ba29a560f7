#pragma once

// nginx with the RTMP module on free loopback ports in a temporary prefix, for tests:
// an application "live" (live streams, also written as HLS), an application "vod" that
// plays the files of vodDir(), and an HTTP server for the HLS folder (/hls/NAME.m3u8)
// and the RTMP statistics (/stat). Helpers publish an ffmpeg test source, write small
// recorded FLV files and run ffprobe. Everything started is stopped in the destructor.
//
//   NginxRtmp nginx;
//   QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
//   nginx.publishTestSource("cam1");
//   QVERIFY(nginx.waitForPublishing("cam1"));
//   ... play nginx.rtmpUrl("live") / "cam1" ...

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

class NginxRtmp
{
public:
    NginxRtmp();
    ~NginxRtmp();
    NginxRtmp(const NginxRtmp&) = delete;
    NginxRtmp& operator=(const NginxRtmp&) = delete;

    // Writes the configuration, starts nginx and waits until the RTMP port accepts.
    bool start();
    // Kills nginx at once (a dropped server); start() brings it up again on the same ports.
    void kill();
    // Stops the server where it stands and lets it go on: its sockets stay open, but
    // nothing is answered or sent while held (a stalled server).
    bool hold(bool held);
    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 rtmpPort() const { return m_rtmpPort; }
    quint16 httpPort() const { return m_httpPort; }
    // "rtmp://127.0.0.1:PORT/APP"
    QString rtmpUrl(const QString& app) const;
    // "http://127.0.0.1:PORT/hls/NAME.m3u8"
    QString hlsUrl(const QString& name) const;
    QString prefix() const { return m_dir.path(); }
    QString vodDir() const;
    QString hlsDir() const;

    // Publishes lavfi test video and a sine tone to live/NAME until stopPublishers() or
    // the destructor. The default codecs are H.264 and AAC.
    void publishTestSource(const QString& name, const QStringList& codecArgs = {"-c:v", "libx264",
        "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-c:a", "aac"});
    void stopPublishers();
    // True once nginx lists NAME as being published in the live application.
    bool waitForPublishing(const QString& name, int timeoutMs = 15000) const;
    // True once the HLS playlist of NAME exists.
    bool waitForHls(const QString& name, int timeoutMs = 20000) const;

    // Writes SECONDS of test video and tone as an FLV file into vodDir(); returns its path
    // or an empty string (errorString() says why).
    QString writeRecordedFlv(const QString& fileName, int seconds,
                             const QStringList& codecArgs = {"-c:v", "flv1", "-g", "25", "-c:a",
                                                             "libmp3lame", "-ar", "44100"});

    // Runs ffprobe with the arguments and returns its standard output (empty on failure).
    static QString ffprobe(const QStringList& args, int timeoutMs = 30000);
    // Runs ffmpeg with the arguments, waiting for it to end; true on exit code 0.
    static bool ffmpeg(const QStringList& args, int timeoutMs = 60000, QString* errorOutput = nullptr);

private:
    enum class Launch { Up, PortTaken, Failed };
    Launch launch();
    bool writeConfig();
    QString fetchStat() const;

    QTemporaryDir m_dir;
    quint16 m_rtmpPort = 0;
    quint16 m_httpPort = 0;
    std::unique_ptr<QProcess> m_nginx;
    QList<QProcess*> m_publishers;
    QString m_error;
};
