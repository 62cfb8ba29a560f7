#pragma once

// Where published media comes from: the camera and microphone through Qt Multimedia, or
// synthetic sources (a moving pattern, a tone) for machines without devices, selected
// explicitly by tests and the demo. Every source delivers on the UI thread.

#include <QImage>
#include <QObject>
#include <QPointer>

#include "platform/time/Scheduler.h"

#include <functional>
#include <memory>

class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace platform {

class VideoSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Frames at no more than fps a second.
    virtual bool start(int fps) = 0;
    virtual void stop() = 0;

signals:
    void frameCaptured(const QImage& frame);
};

class AudioSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    static constexpr int kSampleRate = 8000;
    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    // Mono signed 16-bit samples at kSampleRate, in order and without gaps.
    void samplesCaptured(const QByteArray& samples);
};

// A gradient with a bar that moves and a counter, so that every frame differs.
class SyntheticVideoSource : public VideoSource
{
    Q_OBJECT

public:
    explicit SyntheticVideoSource(QSize size = {320, 240}, QObject* parent = nullptr);
    ~SyntheticVideoSource() override;
    bool start(int fps) override;
    void stop() override;
    static QImage pattern(QSize size, qint64 index);

private:
    QSize m_size;
    TimerId m_timer = 0;
    qint64 m_index = 0;
};

class CameraVideoSource : public VideoSource
{
    Q_OBJECT

public:
    // An empty name takes the default camera.
    explicit CameraVideoSource(const QString& cameraName = {}, QObject* parent = nullptr);
    ~CameraVideoSource() override;
    bool start(int fps) override;
    void stop() override;
    static bool hasCamera();

private:
    void onFrame(const QVideoFrame& frame);

    QString m_cameraName;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    qint64 m_intervalMs = 125;
    qint64 m_lastMs = -1;
};

// A 440 Hz tone, produced in step with the clock.
class ToneAudioSource : public AudioSource
{
    Q_OBJECT

public:
    explicit ToneAudioSource(QObject* parent = nullptr);
    ~ToneAudioSource() override;
    bool start() override;
    void stop() override;

private:
    void produce();

    TimerId m_timer = 0;
    qint64 m_startMs = 0;
    qint64 m_samples = 0;
};

class MicrophoneAudioSource : public AudioSource
{
    Q_OBJECT

public:
    explicit MicrophoneAudioSource(QObject* parent = nullptr);
    ~MicrophoneAudioSource() override;
    bool start() override;
    void stop() override;
    static bool hasMicrophone();

private:
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_device = nullptr;
    QByteArray m_partial; // half a sample left from the last read
};

// Makes the microphone of each new publisher: the device's, or nothing where there is
// none. Tests install their own to hear a prepared room instead.
using MicrophoneFactory = std::function<AudioSource*(QObject* parent)>;
void setMicrophoneFactory(MicrophoneFactory factory);
AudioSource* makeMicrophone(QObject* parent);
bool microphoneAvailable();

} // namespace platform
