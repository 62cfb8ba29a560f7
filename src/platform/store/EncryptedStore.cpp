/*
 * Writes, reads and deletes secrets through QtKeychain, with one job per call. Each operation
 * creates its job, sets it up with prepare, connects to finished and only then starts it. When the
 * job ends, resultOf turns its error into a Result, which the operation adjusts before calling
 * done. The service name is the only state kept between calls.
 */
#include "platform/store/EncryptedStore.h"

#include "platform/time/Guard.h"

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

EncryptedStore::Result resultOf(QKeychain::Job* job)
{
    EncryptedStore::Result r;
    switch (job->error()) {
    case QKeychain::NoError:
        r.ok = true;
        r.found = true;
        break;
    case QKeychain::EntryNotFound:
        r.ok = true;
        r.found = false;
        break;
    default:
        r.ok = false;
        r.error = job->errorString();
        break;
    }
    return r;
}

void prepare(QKeychain::Job* job, const QString& key)
{
    // The job deletes itself after finishing, so nobody else may delete it or keep the pointer
    // beyond the finished handler.
    job->setAutoDelete(true);
    // Never fall back to a plain-text file when the secret service is unavailable.
    job->setInsecureFallback(false);
    job->setKey(key);
}

} // namespace

EncryptedStore::EncryptedStore(QString service, QObject* parent)
    : QObject(parent), m_service(std::move(service))
{
}

void EncryptedStore::write(const QString& key, const QString& value, Callback done)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    prepare(job, key);
    job->setTextData(value);
    // Having this as context drops the callback once the store is destroyed; the job has no
    // parent, so it is not destroyed along with the store.
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        guarded([&] {
            Result r = resultOf(j);
            r.found = r.ok;
            if (done)
                done(r);
        });
    });
    job->start();
}

void EncryptedStore::read(const QString& key, Callback done)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    prepare(job, key);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        guarded([&] {
            Result r = resultOf(j);
            // A missing entry leaves value empty, just as a stored empty text would; callers tell
            // them apart by found.
            if (r.found)
                r.value = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
            if (done)
                done(r);
        });
    });
    job->start();
}

void EncryptedStore::remove(const QString& key, Callback done)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    prepare(job, key);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        guarded([&] {
            Result r = resultOf(j);
            // resultOf reports found on success, but after a removal no entry is left.
            r.found = false;
            if (done)
                done(r);
        });
    });
    job->start();
}

} // namespace platform
