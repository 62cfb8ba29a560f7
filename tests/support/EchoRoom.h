#pragma once

// The room of an echo test around a publisher: a microphone (installed with
// platform::setMicrophoneFactory) that hears a prepared scene, whose far end it plays
// through the app's own sound output (platform::makeAudioSink) as the scene goes on, so
// the enhanced microphone hears it as what the app plays. Both run on the clock: far-end
// sample i plays, and microphone sample i is captured, at start + i / 8 ms.
// Also: reading a published stream back as 8 kHz samples with ffmpeg.

#include "support/EchoScene.h"

#include "platform/media/AudioSink.h"
#include "platform/media/MediaSources.h"
#include "platform/time/Scheduler.h"

#include <QProcess>
#include <QtTest>

namespace echoscene {

class RoomMicrophone : public platform::AudioSource
{
public:
    RoomMicrophone(const Scene& scene, QObject* parent)
        : platform::AudioSource(parent), m_far(toPcm(scene.far)), m_near(toPcm(scene.near))
    {
    }
    ~RoomMicrophone() override { stop(); }

    bool start() override
    {
        stop();
        m_output = platform::makeAudioSink();
        if (!m_output->start(kRate, 1))
            return false;
        m_startMs = platform::Time::nowMs();
        m_farAt = 0;
        m_nearAt = 0;
        produce();
        m_timer = platform::Time::scheduler().startRepeating(10, [this] { produce(); }, 0, this);
        return true;
    }
    void stop() override
    {
        if (m_timer != 0)
            platform::Time::scheduler().cancel(m_timer);
        m_timer = 0;
        m_output.reset();
    }

private:
    void produce()
    {
        const qint64 due = (platform::Time::nowMs() - m_startMs) * kRate / 1000;
        // The output is kept 250 ms ahead, so that it never runs dry and its sound stays
        // on the scene's time line.
        const qint64 farEnd = std::min<qint64>((due + kRate / 4) * 2, m_far.size());
        while (m_farAt < farEnd) {
            const qint64 n = m_output->write(m_far.constData() + m_farAt, std::min(farEnd - m_farAt, m_output->bytesFree()));
            if (n <= 0)
                break;
            m_farAt += n;
        }
        const qint64 nearEnd = std::min<qint64>(due * 2, m_near.size());
        if (nearEnd > m_nearAt) {
            emit samplesCaptured(m_near.mid(m_nearAt, nearEnd - m_nearAt));
            m_nearAt = nearEnd;
        }
    }

    QByteArray m_far;
    QByteArray m_near;
    std::unique_ptr<platform::AudioSink> m_output;
    platform::TimerId m_timer = 0;
    qint64 m_startMs = 0;
    qint64 m_farAt = 0;
    qint64 m_nearAt = 0;
};

// SECONDS of the live stream at url as 8 kHz mono samples, read by ffmpeg while this
// process's event loop goes on publishing.
inline std::vector<double> readBack(const QString& url, int seconds)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", url, "-t", QString::number(seconds), "-vn", "-f", "s16le", "-ac", "1",
                       "-ar", QString::number(kRate), "-"});
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, (seconds + 30) * 1000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return fromPcm(p.readAllStandardOutput());
}

} // namespace echoscene
