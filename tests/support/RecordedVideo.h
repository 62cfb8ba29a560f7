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
        nginx = std::make_unique<NginxRtmp>();
        if (!nginx->start()) {
            error = nginx->errorString();
            return false;
        }
        const QString source = qEnvironmentVariable("SORVANTI_SOURCE_DIR");
        QProcess make;
        make.start(source + "/tools/devserver/recorded-video",
                   {source + "/tools/devserver/data/contents/" + sample, name, nginx->vodDir(), nginx->hlsDir()});
        if (!make.waitForFinished(240000) || make.exitCode() != 0) {
            error = QString::fromUtf8(make.readAllStandardError());
            return false;
        }
        seconds = make.readAllStandardOutput().trimmed().toDouble();
        server = std::make_unique<DevServer>(QString(), QStringList{"--media-port", QString::number(nginx->rtmpPort()),
                                                                    "--media-http-port", QString::number(nginx->httpPort())});
        if (!server->isRunning()) {
            error = server->errorString();
            return false;
        }
        return true;
    }
};
