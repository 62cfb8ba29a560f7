#include "platform/media/MediaSources.h"

#include "platform/time/Guard.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace platform {

SyntheticVideoSource::SyntheticVideoSource(QSize size, QObject* parent) : VideoSource(parent), m_size(size) {}

SyntheticVideoSource::~SyntheticVideoSource()
{
    stop();
}

QImage SyntheticVideoSource::pattern(QSize size, qint64 index)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 40, 160));
    gradient.setColorAt(1, QColor(200, 120, 20));
    p.fillRect(image.rect(), gradient);
    const int bar = std::max(8, size.width() / 6);
    const int span = std::max(1, size.width() - bar);
    const int x = int((index * 7) % (2 * span));
    p.fillRect(QRect(x < span ? x : 2 * span - x, 0, bar, size.height()), Qt::white);
    p.fillRect(QRect(0, size.height() - size.height() / 5, int((index % 16) * size.width() / 16), size.height() / 5),
               Qt::green);
    return image;
}

bool SyntheticVideoSource::start(int fps)
{
    stop();
    const qint64 interval = std::max(1, 1000 / std::max(1, fps));
    m_timer = Time::scheduler().startRepeating(
        interval, [this] { emit frameCaptured(pattern(m_size, m_index++)); }, 0, this);
    return true;
}

void SyntheticVideoSource::stop()
{
    if (m_timer != 0)
        Time::scheduler().cancel(m_timer);
    m_timer = 0;
}

CameraVideoSource::CameraVideoSource(const QString& cameraName, QObject* parent)
    : VideoSource(parent), m_cameraName(cameraName)
{
}

CameraVideoSource::~CameraVideoSource()
{
    stop();
}

bool CameraVideoSource::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool CameraVideoSource::start(int fps)
{
    stop();
    QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (!m_cameraName.isEmpty()) {
        for (const QCameraDevice& d : QMediaDevices::videoInputs()) {
            if (d.description() == m_cameraName)
                device = d;
        }
    }
    if (device.isNull())
        return false;
    m_intervalMs = 1000 / std::max(1, fps);
    m_lastMs = -1;
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { guarded([&] { onFrame(frame); }); });
    m_camera->start();
    return true;
}

void CameraVideoSource::onFrame(const QVideoFrame& frame)
{
    // Only the frames the capture rate keeps are converted.
    const qint64 now = Time::nowMs();
    if (m_lastMs >= 0 && now - m_lastMs < m_intervalMs)
        return;
    m_lastMs = now;
    const QImage image = frame.toImage();
    if (!image.isNull())
        emit frameCaptured(image);
}

void CameraVideoSource::stop()
{
    if (m_camera)
        m_camera->stop();
    m_session.reset();
    m_sink.reset();
    m_camera.reset();
}

ToneAudioSource::ToneAudioSource(QObject* parent) : AudioSource(parent) {}

ToneAudioSource::~ToneAudioSource()
{
    stop();
}

bool ToneAudioSource::start()
{
    stop();
    m_startMs = Time::nowMs();
    m_samples = 0;
    m_timer = Time::scheduler().startRepeating(100, [this] { produce(); }, 0, this);
    return true;
}

void ToneAudioSource::produce()
{
    const qint64 due = (Time::nowMs() - m_startMs) * kSampleRate / 1000;
    const qint64 count = std::min<qint64>(due - m_samples, kSampleRate);
    if (count <= 0)
        return;
    QByteArray samples(qsizetype(count) * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(samples.data());
    for (qint64 i = 0; i < count; ++i)
        out[i] = qint16(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(m_samples + i) / kSampleRate));
    m_samples += count;
    emit samplesCaptured(samples);
}

void ToneAudioSource::stop()
{
    if (m_timer != 0)
        Time::scheduler().cancel(m_timer);
    m_timer = 0;
}

MicrophoneAudioSource::MicrophoneAudioSource(QObject* parent) : AudioSource(parent) {}

MicrophoneAudioSource::~MicrophoneAudioSource()
{
    stop();
}

bool MicrophoneAudioSource::hasMicrophone()
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool MicrophoneAudioSource::start()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    m_source = std::make_unique<QAudioSource>(device, format);
    m_device = m_source->start();
    if (!m_device) {
        m_source.reset();
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, [this] {
        guarded([&] {
            QByteArray data = m_partial + m_device->readAll();
            m_partial = data.size() % 2 ? data.right(1) : QByteArray();
            data.chop(data.size() % 2);
            if (!data.isEmpty())
                emit samplesCaptured(data);
        });
    });
    return true;
}

void MicrophoneAudioSource::stop()
{
    if (m_source)
        m_source->stop();
    m_source.reset();
    m_device = nullptr;
    m_partial.clear();
}

namespace {

MicrophoneFactory& microphoneFactory()
{
    static MicrophoneFactory factory;
    return factory;
}

} // namespace

void setMicrophoneFactory(MicrophoneFactory factory)
{
    microphoneFactory() = std::move(factory);
}

AudioSource* makeMicrophone(QObject* parent)
{
    if (microphoneFactory())
        return microphoneFactory()(parent);
    return MicrophoneAudioSource::hasMicrophone() ? new MicrophoneAudioSource(parent) : nullptr;
}

bool microphoneAvailable()
{
    return microphoneFactory() ? true : MicrophoneAudioSource::hasMicrophone();
}

} // namespace platform
