#pragma once

// A media-server connection and streams that only record what the players ask of them, as
// lines of one log ("s2 play live01", "nc connect rtmp://..."); the test raises their
// statuses by hand.

#include "screens/PlayerConnection.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <memory>

class FakePlayerStream : public PlayerStream
{
public:
    FakePlayerStream(int number, std::shared_ptr<QStringList> log, QObject* parent)
        : PlayerStream(parent), m_tag("s" + QString::number(number)), m_log(std::move(log))
    {
    }

    void attachOutput(QQuickItem* o) override { output = o; }
    void play(const QString& name) override { add("play " + name); }
    void pause() override { add("pause"); }
    void resume() override { add("resume"); }
    void seek(double seconds) override { add("seek " + QString::number(seconds)); }
    void close() override { add("close"); }
    double time() const override { return position; }

    void raise(const QString& code) { emit status(code); }
    void send(const QString& handler, const QVariantMap& info) { emit data(handler, info); }

    QPointer<QQuickItem> output;
    double position = 0;

private:
    void add(const QString& line) { *m_log << m_tag + " " + line; }

    QString m_tag;
    std::shared_ptr<QStringList> m_log;
};

class FakePlayerConnection : public PlayerConnection
{
public:
    explicit FakePlayerConnection(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}

    void connect(const QString& url) override { *m_log << "nc connect " + (url.isEmpty() ? "(no server)" : url); }
    void close() override
    {
        *m_log << "nc close";
        isConnected = false;
    }
    bool connected() const override { return isConnected; }
    PlayerStream* createStream(QObject* parent) override
    {
        auto* s = new FakePlayerStream(int(streams.size()) + 1, m_log, parent);
        streams << s;
        return s;
    }

    void raise(const QString& code)
    {
        if (code == QLatin1String("NetConnection.Connect.Success"))
            isConnected = true;
        if (code == QLatin1String("NetConnection.Connect.Failed") || code == QLatin1String("NetConnection.Connect.Closed"))
            isConnected = false;
        emit status(code);
    }

    bool isConnected = false;
    // Every stream made, oldest first (replaced ones are deleted later by the player).
    QList<QPointer<FakePlayerStream>> streams;

private:
    std::shared_ptr<QStringList> m_log;
};
