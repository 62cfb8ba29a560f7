#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Secrets in the platform's protected storage (the Secret Service on desktop Linux).
// Every operation is asynchronous; its callback runs on the UI thread inside guarded(),
// and never after this object is gone. Values are never logged.
class EncryptedStore : public QObject
{
    Q_OBJECT
public:
    struct Result {
        bool ok = false;     // the operation reached the store and succeeded
        bool found = false;  // read: an entry exists
        QString value;       // read: the secret
        QString error;       // a short reason when !ok (never holds the secret)
    };
    using Callback = std::function<void(const Result&)>;

    // service groups the entries of one app; tests use their own service name.
    explicit EncryptedStore(QString service, QObject* parent = nullptr);

    QString service() const { return m_service; }

    void write(const QString& key, const QString& value, Callback done = {});
    // A missing entry is ok with found = false.
    void read(const QString& key, Callback done);
    // Removing a missing entry is ok too (the secret service does not tell them apart).
    void remove(const QString& key, Callback done = {});

private:
    QString m_service;
};

} // namespace platform
