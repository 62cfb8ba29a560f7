#pragma once

#include <QString>

#include <memory>

// The sample web application: sign-in ("login"), sign-in by discernment or session id
// ("sessioncheck"), the session status ("status"), the access log ("log"; "<error>" for a
// session id it does not know) and the identification request
// ("api/util/getIdentification": `loginid` and `password` of an account give
// <success>#ID:"ID-<loginid>"</success>, others an <error> block), form posts under /app/
// on a port of its own. Its accounts come from app/accounts.json below the
// data root. Replies are Shift-JIS with CR line ends, as the service side sends them.
//
// A discernment id entry may carry "status": that status answers its check (a failing
// check). Control API (not recorded): GET /__control/requests (JSON array of {method,
// path, form}, oldest first), POST /__control/reset (forgets requests and sessions),
// POST /__control/close (stops listening: every later request is refused).
class WebApp
{
public:
    struct Options {
        int port = 0; // 0 picks a free port
        QString root; // data root holding app/accounts.json
    };

    explicit WebApp(Options options);
    ~WebApp();

    // False when the accounts cannot be read or the port cannot be bound.
    bool start(QString* error = nullptr);
    void stop();
    int port() const;

    // The service list of the data root with its web application pointed at this one:
    // "{{HTTP_BASE}}app/" becomes this app's base, the other "{{HTTP_BASE}}" the file
    // server's; LF line ends become CR. Empty when the root has no service list.
    QString serviceListText(int httpPort) const;
    // The app's installation settings for a server on these ports.
    bool writeSettings(const QString& file, int httpPort, QString* error) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
