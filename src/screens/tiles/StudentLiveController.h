#pragma once

#include "screens/IStreamClient.h"
#include "shell/views/CommonViewController.h"

#include "platform/media/VideoSurface.h"
#include "platform/time/Scheduler.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AlertHelper;
class DeliveryStreamHelper;
class LectureLogic;
class StreamVideoHelper;


// Controller of one student video tile: the own tile publishes the student's camera and
// microphone (or the microphone alone), another participant's tile plays that stream.
class StudentLiveController : public CommonViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    static constexpr int START_DELAY = 10;

    explicit StudentLiveController(QObject* parent = nullptr);
    ~StudentLiveController() override;

    QQuickItem* targetView() const override { return view(); }

    QString StudentId;
    QString Url;
    QString StreamName;
    int StreamType = 0;
    int Mode = 0;
    LectureLogic* Logic = nullptr;
    bool IsDeliveryStreamMode = false;
    std::function<void()> EndStudentMovie;

    platform::VideoSurface* StudentVideo() const { return m_video; }
    DeliveryStreamHelper* publisher() const { return m_publisher.get(); }
    StreamVideoHelper* player() const { return m_player.get(); }
    AlertHelper* endAlert() const { return m_endAlert.get(); }
    bool startPending() const;

    void start();
    void stop();
    void hide();

    Q_INVOKABLE void btnEnd_clickHandler();

private:
    void createVideo();
    void setCtl(const QString& id, const char* property, const QVariant& value) const;
    void showStreaming();

    QPointer<platform::VideoSurface> m_video;
    std::unique_ptr<DeliveryStreamHelper> m_publisher;
    std::unique_ptr<StreamVideoHelper> m_player;
    std::unique_ptr<AlertHelper> m_endAlert;
    platform::TimerId m_startTimer = 0;
};
