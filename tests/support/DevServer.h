#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Starts the sample service (the binary named by SORVANTI_DEVSERVER) on free loopback
// ports for one test, and stops it when destroyed. Control calls block on their own
// socket without spinning the event loop, so no reply of the code under test is
// delivered while a test scripts the server or reads its record.
class DevServer
{
public:
    // dataRoot: the served file tree (empty: the sample tree in tools/devserver/data).
    // waitFor: the services whose "<NAME>_PORT=" lines must appear before it counts as up.
    explicit DevServer(const QString& dataRoot = {}, const QStringList& extraArgs = {},
                       const QStringList& waitFor = {QStringLiteral("HTTP")});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }
    // Port printed for a service, or 0.
    int port(const QString& service = QStringLiteral("HTTP")) const { return m_ports.value(service); }
    // "http://127.0.0.1:<port>/" + path (a leading "/" of path is dropped).
    QString url(const QString& path = {}) const;

    // Adds scripted replies (see HttpService.h); false when the server refused them.
    bool script(const QJsonObject& script);
    bool script(const QJsonArray& scripts);
    // Every request recorded so far, oldest first.
    QJsonArray requests() const;
    // Recorded requests whose path equals path.
    QJsonArray requestsTo(const QString& path) const;
    bool reset();

    // The media server's shared objects, through their control API (tools/devserver/SoServer.h).
    // Start the server with {"--rtmp-port", "0"} and wait for {"HTTP", "RTMP", "SO_CONTROL"}.
    // Writes slots as another client would: every user of the object gets one "change"
    // sync holding them all. Returns the object's new version, or -1 when refused.
    qint64 writeSlots(const QString& name, const QJsonObject& slotValues);
    // Removes slots; every user gets their removal. The new version, or -1.
    qint64 removeSlots(const QString& name, const QStringList& slotNames);
    // {name, version, users, slots} of one object; empty when the server did not answer.
    QJsonObject sharedObject(const QString& name) const;
    // Forgets every object's slots; their users get a clear.
    bool resetSharedObjects();
    // Any request to that API (pathAndQuery such as "/__control/so?name=x"): the HTTP
    // status (0: no answer); *reply gets the reply's JSON object.
    int sharedObjectControl(const QByteArray& method, const QByteArray& pathAndQuery,
                            const QJsonObject& body = {}, QJsonObject* reply = nullptr) const;

    // The media server crashes and comes back on the same port downMs later (1 to 60000);
    // its shared objects keep their slots. False when it was down already.
    bool dropMediaServer(int downMs);
    // Requests to path hang for ms, then are served as usual (a stalled server).
    bool hang(const QString& path, int ms, int times = 0);

    // The web application (started with "--web-app") stops listening: its requests are
    // refused from now on while the file server still answers. False when it did not answer.
    bool closeWebApp();
    // The web application's own server answers every request with status (a gateway's 502
    // or 503 for an application that is down); 0 serves again.
    bool webAppDown(int status);

    static QString sampleDataRoot();

    // A crash on purpose: freeze() stops the process where it is, so what clients send
    // stays unread; kill() ends it at once, as a crash would.
    void freeze();
    void kill();

private:
    // Blocking request to a control API on port (0: the HTTP port); returns the status (0
    // on transport failure).
    int control(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                QByteArray* replyBody, int port = 0) const;

    QProcess m_process;
    QHash<QString, int> m_ports;
    bool m_running = false;
    QString m_error;
};
