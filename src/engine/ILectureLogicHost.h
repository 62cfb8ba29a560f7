#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class CommandControlHelper;
class ComuServerHelper;
class ILessonScreen;
class LessonViewInfo;
class QQuickItem;

// What a lesson logic needs of the lesson screen's controller that made it: the objects it
// shares with the screen and the next steps of the start chain. The lesson and movie
// screens' controllers implement it; an operation a screen does not have does nothing.
class ILectureLogicHost
{
public:
    virtual ~ILectureLogicHost() = default;

    // The screen's lesson model, its communication-server helper, its map from user id to
    // {name, realName} and its list of user ids: the same objects for the screen's life,
    // refilled in place by the roster reading.
    virtual LessonViewInfo* lessonInfo() const = 0;
    virtual ComuServerHelper* comuHelper() const = 0;
    virtual QVariantMap* studentNameList() const = 0;
    virtual QStringList* studentOrderList() const = 0;

    // The view the command dispatcher drives; its getMessage, setActiveWb and
    // setAfterInitFunc are the dispatcher's receive, board and after-first-synchronisation
    // callbacks.
    virtual ILessonScreen* targetScreen() const = 0;
    // The item the logic's alerts open over (null: the current screen).
    virtual QQuickItem* targetView() const { return nullptr; }

    // Takes the screen's command dispatcher; the controller owns it from here on.
    virtual void setScHelper(CommandControlHelper* helper) { Q_UNUSED(helper); }
    // The next step of the start chain after the setup configuration.
    virtual void readQTSMTData() {}
    // Every picture of the board image list is done.
    virtual void completeLoadFiles() {}
    // The wait pop-up's after function.
    virtual void afterWaitFunc(bool flag = true) { Q_UNUSED(flag); }
};
