#pragma once

// The scripted lecturer: connects to the sample media server as the lecturer's app would,
// uses the live lesson's shared object and writes timed command bodies into the slots
// "@Koushi0", "@Koushi1", ... each wrapped in the lecturer's command envelope (sender
// "koushi"). Everything runs on the thread that created it.
//
// Script (UTF-8 text, one item a line; blank lines and lines starting with "#!" or "//"
// are skipped):
//   lesson NAME              the shared object (the live lesson's channel id); "live01"
//                            when not given
//   subject TEXT             the envelope's subject from here on ("Whiteboard data")
//   MS BODY                  BODY written MS milliseconds after the object first
//                            synchronised (times are from that moment, not cumulative)
// In a body, "{{HTTP_BASE}}" and "{{LESSON_BASE}}" become the sample service's and the
// lesson services' base URLs, "{{MEDIA_BASE}}" the video server's ("rtmp://127.0.0.1:PORT/").

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace platform::rtmp {
class NetConnection;
class SharedObject;
}

class LecturerScript : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        qint64 atMs = 0;
        QString subject;
        QString body;
    };

    // Reads the script; false with a message in error when a line is not understood.
    bool load(const QString& path, QString* error);
    // The same from text.
    bool parse(const QString& text, QString* error);
    void setBases(const QString& httpBase, const QString& lessonBase, const QString& mediaBase);

    // Connects to rtmp://127.0.0.1:port/sorvanti and plays the script once synchronised.
    void start(quint16 rtmpPort);

    QString lesson() const { return m_lesson; }
    const QList<Step>& steps() const { return m_steps; }
    // The envelope of a step's body, as written into its slot.
    static QString envelope(const QString& subject, const QString& body);

private:
    void play();

    QString m_lesson = QStringLiteral("live01");
    QList<Step> m_steps;
    QString m_httpBase;
    QString m_lessonBase;
    QString m_mediaBase;
    QPointer<platform::rtmp::NetConnection> m_connection;
    QPointer<platform::rtmp::SharedObject> m_object;
    bool m_playing = false;
};
