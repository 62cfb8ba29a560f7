#pragma once

// Publishes the camera and microphone (or the synthetic sources) through a NetStream:
// Sorenson Spark video at the capture size and rate with a key frame every N frames, and
// G.711 A-law audio at 8 kHz mono, as FLV tag bodies timed from the start of publishing.
// The enhanced microphone runs the captured sound through an AudioProcessor that cancels
// the echo of what the app plays (PlayedAudio). Encoding and processing run on their own
// thread; the sources and the stream stay on the UI thread.
//
//   auto* publisher = new Publisher(owner);
//   publisher->setVideoSource(Publisher::Source::Synthetic);   // or Device (+ camera name)
//   publisher->setMode(120, 90, 8); publisher->setKeyFrameInterval(8); publisher->setQuality(80);
//   publisher->setPreview(surface);
//   publisher->attach(stream);   // media flows once the stream reports Publish.Start
//   stream->publish("name");
//   ... publisher->close();

#include <QImage>
#include "platform/media/PlayedAudio.h"
#include "platform/rtmp/NetStream.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace platform {

class AudioSource;
class VideoSource;
class VideoSurface;

class Publisher : public QObject
{
    Q_OBJECT

public:
    enum class Source { None, Device, Synthetic };

    explicit Publisher(QObject* parent = nullptr);
    ~Publisher() override;

    // Device takes the camera of that description, or the default camera when empty.
    void setVideoSource(Source source, const QString& cameraName = {});
    void setAudioSource(Source source);
    void setMode(int width, int height, int fps);
    void setKeyFrameInterval(int frames);
    void setQuality(int quality);
    // Audio whose level (0..100), after the microphone's processing, stays below level
    // for timeoutMs is not sent; level 0 sends everything.
    void setSilenceLevel(int level, int timeoutMs);
    // The enhanced microphone: the echo of the app's own sound is cancelled, steady noise
    // reduced. Echo suppression also suppresses what the cancelling leaves of the echo;
    // automatic gain evens out the level. Set before attach().
    void setEnhancedMicrophone(bool on) { m_enhanced = on; }
    void setEchoSuppression(bool on) { m_echoSuppression = on; }
    void setAutoGain(bool on) { m_autoGain = on; }
    bool enhancedMicrophone() const { return m_enhanced; }
    void setPreview(VideoSurface* surface);

    // Starts the sources for the local preview; attach() starts them too.
    bool startPreview();
    // Media goes to stream from its "NetStream.Publish.Start" on. The publisher never
    // owns the stream.
    void attach(rtmp::NetStream* stream);
    // Stops the sources and the encoder; the preview is cleared. Final.
    void close();

    bool isPublishing() const { return m_publishing; }
    quint64 videoFramesSent() const { return m_videoSent; }
    quint64 audioPacketsSent() const { return m_audioSent; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int fps() const { return m_fps; }

signals:
    void videoSent(quint32 timestampMs, bool keyFrame);
    void audioSent(quint32 timestampMs);

private:
    struct Encoder;
    struct Job;

    void onStatus(const QVariantMap& info);
    void onFrame(const QImage& frame);
    void onSamples(const QByteArray& samples);
    void sendVideo(quint32 timestampMs, const QByteArray& body, bool key);
    void sendAudio(quint32 timestampMs, const QByteArray& body);
    bool startSources();

    Source m_videoKind = Source::None;
    QString m_cameraName;
    Source m_audioKind = Source::None;
    int m_width = 120;
    int m_height = 90;
    int m_fps = 8;
    int m_keyFrameInterval = 8;
    int m_quality = 80;
    int m_silenceLevel = 0;
    int m_silenceTimeoutMs = 2000;
    bool m_enhanced = false;
    bool m_echoSuppression = false;
    bool m_autoGain = false;
    bool m_restartAudio = true;
    QPointer<VideoSurface> m_preview;
    QPointer<rtmp::NetStream> m_stream;
    VideoSource* m_video = nullptr;
    AudioSource* m_audio = nullptr;
    // What the app plays, while the enhanced microphone listens.
    std::unique_ptr<PlayedAudio::Listener> m_played;
    QByteArray m_playedWaiting;
    std::unique_ptr<Job> m_audioWaiting;
    std::unique_ptr<Encoder> m_encoder;
    bool m_publishing = false;
    bool m_restartVideo = true;
    bool m_closed = false;
    qint64 m_startMs = 0;
    qint64 m_audioSamples = 0;
    qint64 m_nextFrameMs = 0;
    quint64 m_videoSent = 0;
    quint64 m_audioSent = 0;
};

} // namespace platform
