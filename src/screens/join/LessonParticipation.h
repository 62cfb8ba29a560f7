#pragma once

#include "screens/join/JoinViewController.h"
#include "screens/join/OwnPen.h"
#include "screens/tiles/StudentLiveController.h"
#include "shell/views/AlertHelper.h"
#include "screens/tiles/StudentLiveCollection.h"

#include "platform/time/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AlertHelper;
class JoinViewController;
class LectureLogic;
class LessonViewInfo;
class StudentCommandHelper;
class StudentLiveController;
class UploadViewController;

// The participation road of the live lesson screen: the lecturer's requests, the student's
// answers written into the "@Join" slots, the own pen, the image upload pop-up, the student
// video tiles and their zoom, and the end of every participation, including a request met
// during a first synchronisation, which is parked until the lesson start asks for it.
// The lesson screen's controller holds one and forwards its operations to it.
class LessonParticipation : public QObject
{
    Q_OBJECT
public:
    static constexpr int MOVIE_WIDTH = 120;
    static constexpr int MOVIE_HEIGHT = 90;
    static constexpr int FLATTEN_POLL = 200;
    // How often an undecided permission is asked for before the participation is declined.
    static constexpr int MAX_PERMISSION_ASKS = 3;

    struct Host
    {
        std::function<bool()> initMode;
        std::function<QString()> ownId;
        std::function<LessonViewInfo*()> lessonInfo;
        std::function<LectureLogic*()> logic;
        std::function<StudentCommandHelper*()> scHelper;
        // A chat line to everybody.
        std::function<void(const QString& text)> sendChat;
        std::function<QObject*(const QString& id)> control;
        // The lesson screen's view, over which alerts and pop-ups open.
        std::function<QQuickItem*()> screen;
        std::function<QString()> osType;
        std::function<QString()> layoutState;
        std::function<int()> activeScreen;
        std::function<void(platform::TimerId)> setRepeatingTimer;
        // The screen's upload pop-up and its controller.
        std::function<UploadViewController*()> upload;
    };

    explicit LessonParticipation(Host host, QObject* parent = nullptr);
    ~LessonParticipation() override;

    // Binds the two tiles (`studentLive`, `studentLive2`) to the slots.
    void initStudentLives(int count, const QList<StudentLiveController*>& tiles);

    int joinMode() const { return m_joinMode; }
    int initShowAllow() const { return m_initShowAllow; }
    int parkedIndex() const { return m_parkedIndex; }
    QString parkedUrl() const { return m_parkedUrl; }
    JoinViewController* joinPopup() const { return m_joinPopup; }
    AlertHelper* joinHelper() const { return m_joinHelper; }
    OwnPen& pen() { return m_pen; }
    StudentLiveCollection& tiles() { return m_tiles; }
    QString zoomedStudent() const { return m_zoomedId; }

    void checkAllowStudent(const QString& id, int mode, int index = 0, const QString& url = {});
    void checkPermission();
    void startJoinLecture(int mode, const QString& url = {});
    void endJoinLecture(const QString& studentId, int mode, int type = 0, const QString& fileName = {});
    void endJoinLectureView(const std::optional<QString>& studentId, int mode, std::optional<int> targetScreen = {});
    void btnEndDraw_clickHandler();

    void startJoinLecture_Movie(const QString& url, const QString& streamName, const QString& studentId,
                                int streamType, int mode = 0);
    // The number of tiles still held.
    int leaveMovie(const QString& studentId);
    void rearrange(const QString& state, int held);
    void zoomStudentMovie(const std::optional<QString>& studentId);
    void zoomOutStudentMovie(const std::optional<QString>& studentId = {});

    // The lesson start: asks for a parked request.
    void askParked();
    // The screen goes: pop-ups, alerts, tiles, publisher and timers end; nothing is written.
    void removeAll();

signals:
    void joinModeChanged();

private:
    QObject* control(const QString& id) const;
    bool initMode() const;
    QString ownId() const;
    bool isLive() const;
    void send(const QString& command, const QVariantMap& data = {}) const;
    void chat(const QString& text) const;
    void clearParked();
    void removeJoinHelper();
    void removeJoinPopup();
    void showUpload(const QString& url);
    void hideUpload();
    void flattenPen(int target);
    void setJoinMode(int mode);
    void setGeometry(QObject* item, std::optional<QPointF> pos, std::optional<QSizeF> size) const;
    // The zoom container over the board area, in the board's place and size.
    void placeZoom();

    Host m_host;
    OwnPen m_pen;
    StudentLiveCollection m_tiles;
    int m_joinMode = 0;
    int m_initShowAllow = 0;
    int m_parkedIndex = 0;
    QString m_parkedUrl;
    QPointer<JoinViewController> m_joinPopup;
    QPointer<AlertHelper> m_joinHelper;
    // Every confirmation alert and join pop-up opened, the newest last: all go with the screen.
    QList<QPointer<AlertHelper>> m_alerts;
    QList<QPointer<JoinViewController>> m_popups;
    std::function<void()> m_nextFunc;
    std::function<void()> m_cancelFunc;
    int m_permissionAsks = 0;
    platform::TimerId m_flattenTimer = 0;
    QString m_zoomedId;
    QPointer<StudentLiveController> m_zoomedTile;
    QSizeF m_zoomedVideoSize;
};
