// The control listener of the shared objects (see SoServer.h) and of the RTMP server's
// drop (RtmpServer::drop), an HTTP server on a loopback port of its own. Requests are served on the listener's thread and handed to
// the shared objects' thread, with a time limit so that a stopping server never hangs
// a request or its own shutdown.

#include "RtmpServer.h"

#include "LoopbackPort.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QSemaphore>

#include <httplib.h>

#include <cstdio>
#include <thread>

class RtmpServices
{
public:
    RtmpServer rtmp;
    httplib::Server control;
    std::thread thread;
    int controlPort = 0;

    ~RtmpServices()
    {
        control.stop();
        if (thread.joinable())
            thread.join();
    }
};

namespace {

struct Pending
{
    QSemaphore done;
    SoServer::ControlReply reply;
};

void forward(SoServer& so, const httplib::Request& req, httplib::Response& res)
{
    auto pending = std::make_shared<Pending>();
    const QByteArray method = QByteArray::fromStdString(req.method);
    const QByteArray path = QByteArray::fromStdString(req.path);
    QByteArray query;
    for (const auto& [key, value] : req.params) {
        if (!query.isEmpty())
            query += '&';
        query += QByteArray::fromStdString(key).toPercentEncoding() + '=' + QByteArray::fromStdString(value).toPercentEncoding();
    }
    const QByteArray body = QByteArray::fromStdString(req.body);
    QMetaObject::invokeMethod(&so, [&so, pending, method, path, query, body] {
        pending->reply = so.control(method, path, query, body);
        pending->done.release();
    }, Qt::QueuedConnection);
    if (!pending->done.tryAcquire(1, 10'000)) {
        res.status = 503;
        res.set_content("{\"error\":\"the server is not answering\"}", "application/json");
        return;
    }
    res.status = pending->reply.status;
    res.set_content(pending->reply.body.toStdString(), "application/json");
}

// POST /__control/rtmp/drop {"downMs": n}: cuts every RTMP connection and listens again
// on the same port n ms later (1 to 60000).
void drop(RtmpServer& rtmp, const httplib::Request& req, httplib::Response& res)
{
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const qint64 downMs = body.value("downMs").toInteger(0);
    if (downMs < 1 || downMs > 60'000) {
        res.status = 400;
        res.set_content("{\"error\":\"downMs must be 1 to 60000\"}", "application/json");
        return;
    }
    auto done = std::make_shared<QSemaphore>();
    auto dropped = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(&rtmp, [&rtmp, done, dropped, downMs] {
        *dropped = rtmp.drop(downMs);
        done->release();
    }, Qt::QueuedConnection);
    if (!done->tryAcquire(1, 10'000)) {
        res.status = 503;
        res.set_content("{\"error\":\"the server is not answering\"}", "application/json");
        return;
    }
    res.status = *dropped ? 200 : 409;
    res.set_content(*dropped ? "{}" : "{\"error\":\"the RTMP server is down already\"}", "application/json");
}

} // namespace

std::shared_ptr<RtmpServices> startRtmpServices(quint16 rtmpPort, quint16* boundPort)
{
    auto services = std::make_shared<RtmpServices>();
    const bool bound = rtmpPort != 0
        ? services->rtmp.listen(rtmpPort)
        : loopback::bindSomePort([&services](quint16 port) { return services->rtmp.listen(port); }) != 0;
    if (!bound) {
        std::fprintf(stderr, "devserver: cannot bind the RTMP port\n");
        return nullptr;
    }
    SoServer& so = services->rtmp.sharedObjects();
    const auto handler = [&so](const httplib::Request& req, httplib::Response& res) { forward(so, req, res); };
    services->control.Get("/__control/so", handler);
    services->control.Post("/__control/so", handler);
    services->control.Post("/__control/so/reset", handler);
    services->control.Post("/__control/rtmp/drop", [rtmp = &services->rtmp](const httplib::Request& req, httplib::Response& res) {
        drop(*rtmp, req, res);
    });
    services->controlPort = services->control.bind_to_any_port("127.0.0.1");
    if (services->controlPort <= 0) {
        std::fprintf(stderr, "devserver: cannot bind the shared-object control port\n");
        return nullptr;
    }
    services->thread = std::thread([s = services.get()] { s->control.listen_after_bind(); });
    if (boundPort)
        *boundPort = services->rtmp.port();
    std::printf("RTMP_PORT=%d\n", int(services->rtmp.port()));
    std::printf("SO_CONTROL_PORT=%d\n", services->controlPort);
    std::fflush(stdout);
    return services;
}
