/*
 * Runs one GET through HttpClient and relays its three callbacks to listeners kept on the loader.
 * load() makes the loader hold a shared pointer to itself; a whole body, a failure, a throwing
 * head listener or close() lets it go. The callbacks hold only weak pointers and test m_closed
 * before calling a listener, so a reply that comes after close() reaches nobody.
 */
#include "shell/net/CustomURLLoader.h"

namespace {
// The request is dropped outside its own callbacks: deleting it from inside one of them
// would pull the reply out from under Qt.
void dropLater(std::unique_ptr<platform::HttpRequest>& request)
{
    if (!request)
        return;
    request->cancel();
    request.release()->deleteLater();
}
} // namespace

std::shared_ptr<CustomURLLoader> CustomURLLoader::create(QObject* owner)
{
    std::shared_ptr<CustomURLLoader> loader(new CustomURLLoader());
    if (owner) {
        loader->m_owner = owner;
        // Weak, because a strong pointer inside the connection would keep the loader alive as long
        // as its owner.
        std::weak_ptr<CustomURLLoader> weak = loader;
        loader->m_ownerConnection = QObject::connect(owner, &QObject::destroyed, [weak] {
            if (auto l = weak.lock())
                l->close();
        });
    }
    return loader;
}

CustomURLLoader::~CustomURLLoader()
{
    QObject::disconnect(m_ownerConnection);
    dropLater(m_request);
}

void CustomURLLoader::load(const QUrl& url, const platform::HttpLimits& limits)
{
    m_complete = false;
    m_closed = false;
    m_started = true;
    dropLater(m_request);
    std::weak_ptr<CustomURLLoader> weak = weak_from_this();
    platform::HttpCallbacks cb;
    cb.head = [weak](const platform::HttpHead& head) {
        auto self = weak.lock();
        if (!self || self->m_closed)
            return;
        if (self->m_head) {
            try {
                self->m_head(head);
            } catch (...) {
                // After a throw the read is over, so the self-reference must go; the local self
                // keeps the loader alive while the exception leaves.
                self->m_inFlight.reset();
                throw;
            }
        }
    };
    cb.body = [weak](const QByteArray& body) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_inFlight.reset();
        if (self->m_closed)
            return;
        self->m_complete = true;
        // A copy, so a listener may add others without upsetting the loop.
        const auto listeners = self->m_completeListeners;
        for (const auto& listener : listeners) {
            if (self->m_closed)
                break;
            listener(body);
        }
    };
    cb.failure = [weak](const platform::HttpFailure& failure) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_inFlight.reset();
        if (self->m_closed)
            return;
        const auto listeners = self->m_failListeners;
        for (const auto& listener : listeners)
            listener(failure);
        if (self->m_fail)
            self->m_fail(failure);
    };
    // Needs a loader already held by a shared pointer, which create() ensures.
    m_inFlight = shared_from_this();
    m_request = platform::HttpClient::get(url, std::move(cb), limits);
}

void CustomURLLoader::close()
{
    // Set before cancel(), so a callback arriving during it calls no listener.
    m_closed = true;
    if (m_started && !m_complete) {
        if (m_request)
            m_request->cancel();
    }
    // Released last: this may be the final reference.
    auto keep = std::move(m_inFlight);
}
