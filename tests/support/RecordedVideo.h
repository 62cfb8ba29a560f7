#pragma once

// The video of a recorded sample lesson, made at test time by tools/devserver/recorded-video
// into nginx-rtmp's VOD and HLS folders, and the sample service that names that server.

#include "support/DevServer.h"
#include "support/NginxRtmp.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

struct RecordedVideo {
    std::unique_ptr<NginxRtmp> nginx;
    std::unique_ptr<DevServer> server;
    double seconds = 0; // the video's length
    QString error;

    // sample: the contents folder ("sample02"); name: the stream and playlist ("od02").
    bool start(const QString& sample, const QString& name)
    {
        return startNginx()
            && makeVideo(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tools/devserver/data/contents/" + sample, name)
            && startServer({});
    }

    // A recorded lesson of a served tree of the test's own: content is its contents folder
    // below dataRoot, name its stream and playlist.
    bool startIn(const QString& dataRoot, const QString& content, const QString& name)
    {
        return startNginx() && makeVideo(dataRoot + "/contents/" + content, name) && startServer({}, dataRoot);
    }

    // The long recorded lesson of minutes that the service writes into dir (devserver
    // --long-lesson: "odM" by RTMP, "odM+1" by HLS for M minutes, two hours unless told;
    // strokes as devserver --long-lesson-strokes), its video of size ("WxH") and frame rate.
    bool startLongLesson(const QString& dir, const QString& size, int rate, int minutes = 120, int strokes = -1)
    {
        const QString m = QString::number(minutes);
        QStringList args{"--long-lesson", dir, "--long-lesson-minutes", m};
        if (strokes >= 0)
            args << "--long-lesson-strokes" << QString::number(strokes);
        return startNginx() && startServer(args)
            && makeVideo(dir + "/contents/long" + m, "od" + m, {size, QString::number(rate)});
    }

private:
    bool startNginx()
    {
        nginx = std::make_unique<NginxRtmp>();
        if (!nginx->start()) {
            error = nginx->errorString();
            return false;
        }
        return true;
    }
    bool makeVideo(const QString& content, const QString& name, const QStringList& extraArgs = {})
    {
        QProcess make;
        make.start(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tools/devserver/recorded-video",
                   QStringList{content, name, nginx->vodDir(), nginx->hlsDir()} + extraArgs);
        if (!make.waitForFinished(600000) || make.exitCode() != 0) {
            error = QString::fromUtf8(make.readAllStandardError());
            return false;
        }
        seconds = make.readAllStandardOutput().trimmed().toDouble();
        return true;
    }
    bool startServer(const QStringList& args, const QString& dataRoot = {})
    {
        server = std::make_unique<DevServer>(dataRoot, args + QStringList{"--media-port", QString::number(nginx->rtmpPort()),
                                                                           "--media-http-port", QString::number(nginx->httpPort())});
        if (!server->isRunning()) {
            error = server->errorString();
            return false;
        }
        return true;
    }
};
