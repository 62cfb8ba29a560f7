#pragma once

#include "engine/ILessonScreen.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class LessonViewInfo;

// The lesson screen's controller as the student's command dispatcher drives it. Every
// operation does nothing by default (the readers give empty values), so a screen that lacks
// one skips that step and the rest of the command still runs.
//
// Controls the dispatcher writes, by objectName, and the properties it sets, all through
// the checked setter (a present control without the property, or of a type that refuses
// the value, is a fault):
// - `readyImg1`..`readyImg8`, `activeImg`: BoardItems, "source" (a QImage; a null QImage
//   shows no picture) and "visible";
// - `finger` (a DrawPointer) "visible";
// - `sendExec` "labelColor" (a color: "#c0c0c0" while chat is off, else "#ffffff");
// - `lblSendArrow` "visible"; `chatSendTo` "visible", "selectedIndex" (an int);
// - `lblLessonTitle` "text"; `areaSelection` "visible";
// - `itemSelection1`..`4` "text", "visible", "opacity"; `labelSelection1`..`4` "text";
//   `graphSelection1`..`4` "width".
// Stroke layers (`activeDraw` n, `readyDraw` n, `grpDrawArea`, `readyGrp` n) and merge
// pictures (`imgDrawArea` n, `imgReadyDrawArea` n, `imgDrawArea`, `readyKeepDraw` n) are
// DrawLayer objects, or BoardItems showing one. Video surfaces that the lesson logic mirrors
// and places are VideoSurfaces ("mirrored", "x", "width", "height").
class ILessonViewController : public ILessonScreen
{
public:
    // The screen's lesson model and its map from user id to {name, realName}.
    virtual LessonViewInfo* lessonInfo() const { return nullptr; }
    virtual QVariantMap* studentNameList() const { return nullptr; }

    // Video and screen mode.
    virtual void connectStream(bool reload = false) { Q_UNUSED(reload); }
    virtual void reverseVideo(int mode) { Q_UNUSED(mode); }
    virtual int screenMode() const { return 0; }
    virtual void setScreenMode(int mode) { Q_UNUSED(mode); }
    virtual void changeScreenMode(int mode) { Q_UNUSED(mode); }
    // True from the start of an on-demand seek until the replay after it has run.
    virtual bool seekFlg() const { return false; }
    // The lesson video's position in seconds (0 while no stream is open).
    virtual double videoPosition() const { return 0.0; }
    virtual void playOndemand(const QString& server, const QString& stream)
    {
        Q_UNUSED(server);
        Q_UNUSED(stream);
    }
    virtual void stopOndemand() {}
    virtual void pauseOndemand(double seconds) { Q_UNUSED(seconds); }
    virtual void seekOndemand(double seconds) { Q_UNUSED(seconds); }
    virtual void resumeOndemand(double seconds) { Q_UNUSED(seconds); }

    // Board pictures: the text of a freshly read board image list.
    virtual void cbReadFiles(const QString& text) { Q_UNUSED(text); }

    // Chat. recipient: none for a line to all.
    virtual void addChatMsg(const QString& name, const QString& msg, bool own,
                            const std::optional<QString>& recipient = std::nullopt)
    {
        Q_UNUSED(name);
        Q_UNUSED(msg);
        Q_UNUSED(own);
        Q_UNUSED(recipient);
    }
    virtual void setChatSendList() {}
    // true: chat list visible; false: hidden behind the shutter; none: toggles.
    virtual void CtrlChatList(std::optional<bool> show = std::nullopt) { Q_UNUSED(show); }
    virtual void setLastResponseTime(const QDateTime& time) { Q_UNUSED(time); }
    virtual void updateStudentOrderList() {}

    // Four-choice question.
    virtual void clearSelectItems() {}

    // Participation: mode 1 pen, 2 camera or voice, 3 image.
    virtual void checkAllowStudent(const QString& studentId, int mode, int index = 0,
                                   const QString& url = QString())
    {
        Q_UNUSED(studentId);
        Q_UNUSED(mode);
        Q_UNUSED(index);
        Q_UNUSED(url);
    }
    virtual void startJoinLecture_Movie(const QString& url, const QString& streamName,
                                        const QString& studentId, int streamType, int mirror)
    {
        Q_UNUSED(url);
        Q_UNUSED(streamName);
        Q_UNUSED(studentId);
        Q_UNUSED(streamType);
        Q_UNUSED(mirror);
    }
    virtual void changeCaptureUploadState(bool approved) { Q_UNUSED(approved); }
    // {url, imageFileName, labelName, studentName} of the lecturer's upload answer.
    virtual void uploadExecution(const QVariantMap& upload) { Q_UNUSED(upload); }

    // The wait veil around the replay of a first synchronisation.
    virtual void showWait() {}
    virtual void hideWait() {}
};
