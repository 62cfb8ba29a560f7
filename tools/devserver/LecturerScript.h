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
//   pass MS                  the length of one pass when the script plays in a loop
//                            (setLoop); steps at MS or later then belong to the single
//                            pass alone (the lesson's end). Without it a pass lasts 5 s
//                            past the last step.
// In a loop each pass starts by writing "LOGSTPOS", the serial of its first slot, so that
// a student who comes in late replays that pass only, and removes the slots of the pass
// before; serials keep counting up from pass to pass.
// A lost connection to the server is made again; what was written meanwhile goes out once
// the object has synchronised again.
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
    void setLoop(bool loop) { m_loop = loop; }

    // Connects to rtmp://127.0.0.1:port/sorvanti and plays the script once synchronised.
    void start(quint16 rtmpPort);

    QString lesson() const { return m_lesson; }
    const QList<Step>& steps() const { return m_steps; }
    // One pass's length in a loop.
    qint64 passMs() const;
    // The envelope of a step's body, as written into its slot.
    static QString envelope(const QString& subject, const QString& body);

private:
    void play();
    void playPass();
    void connectToServer();

    QString m_lesson = QStringLiteral("live01");
    QList<Step> m_steps;
    QString m_httpBase;
    QString m_lessonBase;
    QString m_mediaBase;
    QPointer<platform::rtmp::NetConnection> m_connection;
    QPointer<platform::rtmp::SharedObject> m_object;
    bool m_playing = false;
    bool m_loop = false;
    bool m_connecting = false;
    qint64 m_passMs = -1;
    quint16 m_rtmpPort = 0;
    int m_serial = 0;
    QStringList m_passSlots;
};
