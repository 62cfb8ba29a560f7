// The sample lecture service on loopback, for tests and the demo. Each service it starts
// prints one line "<NAME>_PORT=<n>" on stdout; it runs until stdin closes or SIGTERM.

#include "HttpService.h"
#include "RtmpServer.h"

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
};

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

void usage()
{
    std::fprintf(stderr, "usage: devserver [--http-port N] [--root DIR] [--rtmp-port N]\n");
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
        } else if (std::strcmp(arg, "--root") == 0 && hasValue) {
            options->http.root = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "devserver: unknown option %s\n", arg);
            return false;
        }
    }
    return true;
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

    auto http = std::make_unique<HttpService>(options.http);
    if (!http->start()) {
        std::fprintf(stderr, "devserver: cannot bind the HTTP port\n");
        return 1;
    }
    std::printf("HTTP_PORT=%d\n", http->port());
    std::fflush(stdout);
    std::shared_ptr<RtmpServices> rtmp;
    if (options.rtmpPort >= 0 && !(rtmp = startRtmpServices(quint16(options.rtmpPort))))
        return 1;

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
