#pragma once

#include "platform/net/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

// One remote read: a GET whose completion listener runs only while the loader is not
// closed. Hold it as a shared pointer; the read in flight keeps it alive too, so
// dropping it does not cancel (close() does). With an owner, the loader closes itself
// when the owner is destroyed.
class CustomURLLoader : public std::enable_shared_from_this<CustomURLLoader>
{
public:
    using HeadFunc = std::function<void(const platform::HttpHead&)>;
    using CompleteFunc = std::function<void(const QByteArray&)>;
    using FailFunc = std::function<void(const platform::HttpFailure&)>;

    static std::shared_ptr<CustomURLLoader> create(QObject* owner = nullptr);
    ~CustomURLLoader();

    bool started() const { return m_started; }
    bool complete() const { return m_complete; }
    bool closed() const { return m_closed; }

    // head runs when the status arrives and may attach the completion listener; a head
    // that throws ends the read. fail runs on a transport failure of an open loader.
    void setHeadListener(HeadFunc head) { m_head = std::move(head); }
    void addCompleteListener(CompleteFunc complete) { m_completeListeners.push_back(std::move(complete)); }
    void setFailListener(FailFunc fail) { m_fail = std::move(fail); }
    // Extra transport-failure listeners, run before the one set above (which may raise).
    void addFailListener(FailFunc fail) { m_failListeners.push_back(std::move(fail)); }

    // Sets complete and closed to false and started to true, then starts the transfer,
    // held to the limits of what it fetches (a text unless told).
    void load(const QUrl& url, const platform::HttpLimits& limits = platform::HttpLimits::text());
    // Sets closed; cancels a started transfer that is not complete. Allowed at any time.
    void close();

private:
    CustomURLLoader() = default;

    std::unique_ptr<platform::HttpRequest> m_request;
    std::shared_ptr<CustomURLLoader> m_inFlight; // keeps the loader while its read runs
    QPointer<QObject> m_owner;
    QMetaObject::Connection m_ownerConnection;
    HeadFunc m_head;
    std::vector<CompleteFunc> m_completeListeners;
    FailFunc m_fail;
    std::vector<FailFunc> m_failListeners;
    bool m_started = false;
    bool m_complete = false;
    bool m_closed = false;
};
