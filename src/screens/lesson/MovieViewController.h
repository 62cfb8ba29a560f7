#pragma once

#include "screens/lesson/LessonScreenController.h"
#include "engine/LessonViewInfo.h"

#include <QtQml/qqmlregistration.h>

#include <memory>

class StageItemCtrl;

// Controller of the movie screen (MovieView): the lesson video alone, always full screen,
// with the seek bar, the elapsed time and the pause button. The lesson logic still runs the
// start chain and may open the command channel, but the screen acts on none of its texts.
// The lesson ends when the video runs out at its end or the seek bar is let go at its end;
// removal closes the video, the channel and the timer it started.
class MovieViewController : public LessonScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    // The screen kind the menus push, with the lesson start data {playMode, classID}.
    static inline const QString KIND = QStringLiteral("MovieView");
    static void registerView();

    static constexpr int MOVIE_Y = 50;

    explicit MovieViewController(QObject* parent = nullptr);
    ~MovieViewController() override;

    QQuickItem* targetView() const override { return view(); }
    bool initMode() const override { return false; }
    LectureLogic* makeLectureLogicInstance() override;
    void creationCompleteHandler() override;

    // Listens for the video plane, lifts the veil, starts the lesson timer (not registered
    // with the base) and goes full screen.
    void startLesson() override;

    // Every channel text is ignored here.
    void getMessage(const QString& text, ICommandChannel::SlotKind kind) override;

    int screenMode() const override { return 1; }
    void setScreenMode(int mode) override { Q_UNUSED(mode); }
    // Always full screen, whatever the mode asked for.
    void changeScreenMode(int mode) override;

    Q_INVOKABLE void videoClickCtrl_clickHandler();
    Q_INVOKABLE void grpPause_clickHandler();
    Q_INVOKABLE void slVideo_changeEndHandler();

private:
    void removingMovie();
    void setWaitCallbacks(BaseStreamHelper* player) override;
    void showPlaybackWait() override;
    void hidePlaybackWait() override;

    std::unique_ptr<StageItemCtrl> m_stageItemCtrl;
    Qt::WindowStates m_windowStates;
    bool m_fullScreen = false;
};
