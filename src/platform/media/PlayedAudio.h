#pragma once

// What the app plays, as it is heard: every sound output made by makeAudioSink() reports
// what it writes here, as 8 kHz mono placed at the time it plays. A listener (the
// enhanced microphone's echo canceller) takes that timeline in order, silence where
// nothing played and several outputs mixed. UI thread only.

#include <QByteArray>

#include <vector>

namespace platform {

class PlayedAudio
{
public:
    static constexpr int kSampleRate = 8000;

    // The timeline from the listener's creation on.
    class Listener
    {
    public:
        Listener();
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;

        // The samples heard up to untilMs that were not taken yet.
        QByteArray take(double untilMs);

    private:
        friend class PlayedAudio;
        void mix(double startMs, const qint16* samples, qsizetype count);

        double m_originMs = 0;
        qint64 m_taken = 0;         // samples since the origin handed out
        std::vector<qint32> m_ahead; // from m_taken on
    };

    static bool hasListeners();
    // count mono samples at kSampleRate, the first heard at startMs (Time::nowMs() scale).
    static void played(double startMs, const qint16* samples, qsizetype count);
};

} // namespace platform
