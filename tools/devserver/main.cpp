// The sample lecture service on loopback, for tests and the demo. Each service it starts
// prints one line "<NAME>_PORT=<n>" on stdout; it runs until stdin closes or SIGTERM.

#include "HttpService.h"
#include "LecturerScript.h"
#include "LongLessonFiles.h"
#include "RtmpServer.h"
#include "SampleLessons.h"
#include "WebApp.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

struct Options {
    HttpService::Options http;
    int rtmpPort = -1; // -1: no RTMP server
    int mediaPort = -1; // the video server that texts name ({{MEDIA_BASE}}); -1: 1935
    int mediaHttpPort = -1; // its HTTP server of HLS playlists ({{MEDIA_HTTP_BASE}}); -1: 80
    bool webApp = false;
    QString writeSettings; // the app's settings file to write; implies webApp
    QString lecturerScript; // timed lecturer commands for the live lesson's shared object
    bool lecturerLoop = false; // the script again and again instead of once
    int longLessonMinutes = 120; // the length of the long recorded lesson
    int longLessonStrokes = -1;  // its strokes; -1: as many a minute as the two-hour lesson
};

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

void usage()
{
    std::fprintf(stderr, "usage: devserver [--http-port N] [--root DIR] [--rtmp-port N] [--media-port N] [--media-http-port N] [--long-lesson DIR [--long-lesson-minutes N] [--long-lesson-strokes N]] [--web-app] [--write-settings FILE] [--lecturer-script FILE [--lecturer-loop]]\n");
}

bool parseInt(const char* text, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < 0 || v > 65535)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--http-port") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->http.port))
                return false;
        } else if (std::strcmp(arg, "--rtmp-port") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->rtmpPort))
                return false;
        } else if (std::strcmp(arg, "--media-port") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->mediaPort))
                return false;
        } else if (std::strcmp(arg, "--media-http-port") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->mediaHttpPort))
                return false;
        } else if (std::strcmp(arg, "--web-app") == 0) {
            options->webApp = true;
        } else if (std::strcmp(arg, "--write-settings") == 0 && hasValue) {
            options->writeSettings = QString::fromLocal8Bit(argv[++i]);
            options->webApp = true;
        } else if (std::strcmp(arg, "--lecturer-script") == 0 && hasValue) {
            options->lecturerScript = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--lecturer-loop") == 0) {
            options->lecturerLoop = true;
        } else if (std::strcmp(arg, "--long-lesson") == 0 && hasValue) {
            options->http.extraRoot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--long-lesson-minutes") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->longLessonMinutes) || options->longLessonMinutes < 1)
                return false;
        } else if (std::strcmp(arg, "--long-lesson-strokes") == 0 && hasValue) {
            if (!parseInt(argv[++i], &options->longLessonStrokes))
                return false;
        } else if (std::strcmp(arg, "--root") == 0 && hasValue) {
            options->http.root = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "devserver: unknown option %s\n", arg);
            return false;
        }
    }
    return true;
}

// The web application on a port of its own; the served service list is pointed at it by
// a scripted reply, so the file tree stays as it is.
std::unique_ptr<WebApp> startWebApp(const Options& options, int httpPort)
{
    auto webApp = std::make_unique<WebApp>(WebApp::Options{0, options.http.root});
    QString error;
    if (!webApp->start(&error)) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
        return nullptr;
    }
    const QString list = webApp->serviceListText(httpPort);
    if (!list.isEmpty()) {
        const QJsonObject script{{"path", "/MPLQmodules/serviceList.kvf"}, {"method", "GET"}, {"body", list}};
        httplib::Client client("127.0.0.1", httpPort);
        const auto reply = client.Post("/__control/script", QJsonDocument(script).toJson().toStdString(),
                                       "application/json");
        if (!reply || reply->status != 200) {
            std::fprintf(stderr, "devserver: cannot point the service list at the web application\n");
            return nullptr;
        }
    }
    if (!options.writeSettings.isEmpty() && !webApp->writeSettings(options.writeSettings, httpPort, &error)) {
        std::fprintf(stderr, "devserver: cannot write %s: %s\n", qPrintable(options.writeSettings),
                     qPrintable(error));
        return nullptr;
    }
    // Printed last: once it is read, the settings and the service list are in place.
    std::printf("WEBAPP_PORT=%d\n", webApp->port());
    std::fflush(stdout);
    return webApp;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        usage();
        return 2;
    }

    // A script that cannot be read stops the server before it announces anything.
    LecturerScript lecturer;
    if (!options.lecturerScript.isEmpty()) {
        QString error;
        if (!lecturer.load(options.lecturerScript, &error)) {
            std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
            return 2;
        }
    }

    // The long recorded lesson is written anew each start: a few megabytes for two hours,
    // in a second.
    if (!options.http.extraRoot.isEmpty()) {
        QString error;
        if (!longlesson::writeFiles(options.http.extraRoot, &error, options.longLessonMinutes,
                                  options.longLessonStrokes)) {
            std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
            return 1;
        }
    }

    if (!options.lecturerScript.isEmpty() && options.rtmpPort < 0)
        options.rtmpPort = 0;
    // The RTMP server binds first: the served texts and the lecturer name its port.
    std::shared_ptr<RtmpServices> rtmp;
    if (options.rtmpPort >= 0) {
        quint16 bound = 0;
        if (!(rtmp = startRtmpServices(quint16(options.rtmpPort), &bound)))
            return 1;
        options.rtmpPort = bound;
    }
    options.http.rtmpPort = options.rtmpPort;
    options.http.mediaPort = options.mediaPort;
    options.http.mediaHttpPort = options.mediaHttpPort;
    auto http = std::make_unique<HttpService>(options.http);
    if (!http->start()) {
        std::fprintf(stderr, "devserver: cannot bind the HTTP port\n");
        return 1;
    }
    std::printf("HTTP_PORT=%d\n", http->port());
    std::fflush(stdout);
    std::unique_ptr<WebApp> webApp;
    if (options.webApp && !(webApp = startWebApp(options, http->port())))
        return 1;
    SampleLessons lessons;
    if (!lessons.start()) {
        std::fprintf(stderr, "devserver: cannot bind the lesson port\n");
        return 1;
    }
    std::printf("LESSON_PORT=%d\n", lessons.port());
    std::fflush(stdout);
    if (!options.lecturerScript.isEmpty()) {
        lecturer.setBases(QStringLiteral("http://127.0.0.1:%1/").arg(http->port()),
                          QStringLiteral("http://127.0.0.1:%1/").arg(lessons.port()),
                          QStringLiteral("rtmp://127.0.0.1:%1/").arg(options.mediaPort > 0 ? options.mediaPort : 1935));
        lecturer.setLoop(options.lecturerLoop);
        lecturer.start(quint16(options.rtmpPort));
    }

    // Signals and the end of stdin both end the event loop.
    if (::pipe(g_signalPipe) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] { app.quit(); });
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0)
            app.quit();
    });

    const int rc = app.exec();
    // Idle keep-alive connections would hold an orderly stop for seconds; nothing is
    // left to save, so the process ends at once.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(rc);
}
