#pragma once

// The lecturer's end of the lesson's command channel for the outage tests: a second client
// of the shared object on the same server, which reads its student's slot once per
// synchronisation, and the keys the student types.

#include "engine/ICommandTransport.h"
#include "engine/RtmpCommandTransport.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>
#include <QWindow>
#include <QtTest>

namespace outage {

inline void typeText(QWindow* window, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The lecturer's end of the channel: keeps, per synchronisation, the value the student's
// slot holds when it is listed, once for each new value.
class Lecturer
{
public:
    Lecturer(QString url, QString lesson, QString slot)
        : m_url(std::move(url)), m_lesson(std::move(lesson)), m_slot(std::move(slot))
    {
        ICommandTransport::Listener listener;
        listener.connectionStatus = [this](const QString& code) {
            if (code == u"NetConnection.Connect.Success")
                m_transport.openSharedObject(m_lesson);
        };
        listener.sync = [this](const QVariantList& changes) { onSync(changes); };
        m_transport.setListener(std::move(listener));
    }
    void connect() { m_transport.connect(m_url); }
    void close() { m_transport.close(); }
    bool ready() const { return m_transport.isSynchronised(); }
    // The chat lines read so far, in the order read.
    QStringList lines() const
    {
        static const QRegularExpression msg(QStringLiteral("#msg: \"([^\"]*)\""));
        QStringList out;
        for (const QString& text : m_texts) {
            for (auto it = msg.globalMatch(text); it.hasNext();)
                out << it.next().captured(1);
        }
        return out;
    }

private:
    void onSync(const QVariantList& changes)
    {
        const QVariantMap data = m_transport.data();
        for (const QVariant& item : changes) {
            if (item.toMap().value(QStringLiteral("name")).toString() != m_slot)
                continue;
            const QString text = data.value(m_slot).toString();
            // A new view lists the slot again with the value already read.
            if (!text.isEmpty() && (m_texts.isEmpty() || m_texts.last() != text))
                m_texts << text;
        }
    }

    RtmpCommandTransport m_transport;
    QString m_url;
    QString m_lesson;
    QString m_slot;
    QStringList m_texts;
};

} // namespace outage
