/*
 * Puts a real StudentCommandHelper on a recording screen and channel, so that tests can drive it
 * both ways and read back what it did. Outgoing commands go in through helper->SendCommand,
 * incoming ones through Lesson::exec or Lesson::receive. What the helper asks of the screen ends
 * up as text in FakeLessonScreen::calls or in its plain fields, and what it asks of the channel as
 * lines in ChannelLog::events. A Lesson sets the process-wide SystemParams when built and resets
 * them when destroyed, so two lessons alive together share one signed-in user.
 */
#pragma once

// A lesson screen stand-in for the student dispatcher's tests: the named controls as the
// real items of LessonControls.qml, stroke layers and merge pictures as real DrawLayers, a
// controller that records every call, and a channel that records every slot switch and
// write.

#include "engine/CommandParser.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "engine/ICommandChannel.h"
#include "engine/ILessonViewController.h"
#include "engine/IStudentLessonViewController.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"

#include "LessonControls.h"
#include "platform/ui/Controls.h"
#include "shell/login/LoginInfo.h"
#include "shell/core/SystemParams.h"
#include "shell/core/User.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace studentfixture {

// Lives outside the channel because the channel is handed to the helper by unique_ptr. Tests can
// therefore still read the events after the helper is gone.
struct ChannelLog {
    ICommandChannel::Params params;
    bool initMode = false;
    bool showSelection = false;
    QStringList events; // "slot X" and "write X", in order
    // Picks the writes out of the events and cuts the six characters of "write ", so "write abc"
    // gives "abc". Slot switches are left out and the order of the writes is kept.
    QStringList written() const
    {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(u"write "))
                out << e.mid(6);
        return out;
    }
};

class FakeChannel : public ICommandChannel
{
public:
    // Keeps a plain pointer: the log must outlive the channel.
    explicit FakeChannel(ChannelLog* log) : m_log(log) {}
    // Read from the log at each call, so a test can switch init mode after the helper has been
    // built.
    bool initMode() const override { return m_log->initMode; }
    void cmdSend(const QString& text) override { m_log->events << QStringLiteral("write ") + text; }
    void sendRecipients(const QString& slot) override { m_log->events << QStringLiteral("slot ") + slot; }
    void reConnect() override {}
    void disConnected() override {}
    QStringList getStudents() override { return {}; }
    QStringList getStudentsWithoutUpdate() const override { return {}; }
    void setStudents() override {}
    void setIsShowSelection(bool showing) override { m_log->showSelection = showing; }

private:
    ChannelLog* m_log;
};

// The picture carries its identity in the text key "name", which describe() reads back. Comparing
// names is enough then, with no pixel comparison.
inline QImage namedPicture(const QString& name)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined pixels until it is filled.
    image.fill(Qt::red);
    image.setText(QStringLiteral("name"), name);
    return image;
}

// A property value as a short text: pictures by their name ("none" for no picture).
inline QString describe(const QVariant& value)
{
    // A picture without a name text reads as an empty string, which stays distinct from "none" for
    // a null picture.
    if (value.typeId() == QMetaType::QImage) {
        const QImage image = value.value<QImage>();
        return image.isNull() ? QStringLiteral("none") : image.text(QStringLiteral("name"));
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// "-" stands for an absent value, so a call with an empty string and a call with no value leave
// different records.
inline QString opt(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("-");
}

// One object serves both controller interfaces. Most calls leave a line in `calls`; setScreenMode
// and setLastResponseTime only change fields, so a test that expects no calls does not notice
// them.
class FakeLessonScreen : public ILessonViewController, public IStudentLessonViewController
{
public:
    explicit FakeLessonScreen(const QString& playMode)
        : model(QStringLiteral("L100"), playMode, QStringLiteral("Android"))
    {
        // One entry holds a decoded picture and the other only a text, so both kinds of value are
        // present in the image table.
        model.setImageFiles({{QStringLiteral("a.png"), namedPicture(QStringLiteral("a.png"))},
                             {QStringLiteral("b.png"), QStringLiteral("b.png")}});
        model.setFmSSUrl(QStringLiteral("rtmp://s/app"));
        model.setFmUrl(QStringLiteral("live1"));
        model.setHlsSurl(QStringLiteral("http://h/"));
        model.setHlsurl(QStringLiteral("live.m3u8"));
    }

    QObject* ctrl(const QString& id) const { return controls.table.find(id); }
    // Goes through BoardItem::layerOf because LessonControls hands some layers to a board item
    // instead of adding them to the table.
    DrawLayer* layer(const QString& id) const { return BoardItem::layerOf(ctrl(id)); }
    // "<no control>" keeps a wrong id apart from a control whose property is merely empty.
    QString prop(const QString& id, const char* name) const
    {
        QObject* c = ctrl(id);
        return c ? describe(platform::Controls::get(c, name)) : QStringLiteral("<no control>");
    }

    // The controller.
    void setActiveWb(int boardNo) override
    {
        // Recorded and also carried out on the model, so code that asks the model for the active
        // board afterwards gets the new number.
        calls << QStringLiteral("setActiveWb(%1)").arg(boardNo);
        model.setActiveWbNo(boardNo);
    }
    // The getter is const but must return a writable pointer. The helper then changes the very
    // model and name list that the tests read.
    LessonViewInfo* lessonInfo() const override { return const_cast<LessonViewInfo*>(&model); }
    QVariantMap* studentNameList() const override { return const_cast<QVariantMap*>(&names); }
    void connectStream(bool) override { calls << QStringLiteral("connectStream"); }
    void reverseVideo(int mode) override { calls << QStringLiteral("reverseVideo(%1)").arg(mode); }
    int screenMode() const override { return m_screenMode; }
    // Takes effect without a record, while changeScreenMode below is recorded without changing the
    // mode.
    void setScreenMode(int mode) override { m_screenMode = mode; }
    void changeScreenMode(int mode) override { calls << QStringLiteral("changeScreenMode(%1)").arg(mode); }
    // The seek flag and the video position come from public fields that a test sets beforehand.
    bool seekFlg() const override { return seeking; }
    double videoPosition() const override { return position; }
    void playOndemand(const QString& s, const QString& st) override
    {
        calls << QStringLiteral("playOndemand(%1,%2)").arg(s, st);
    }
    void stopOndemand() override { calls << QStringLiteral("stopOndemand"); }
    // arg() formats a double in its short general form: 30.0 is recorded as "30" and 75.4 as
    // "75.4".
    void pauseOndemand(double s) override { calls << QStringLiteral("pauseOndemand(%1)").arg(s); }
    void seekOndemand(double s) override { calls << QStringLiteral("seekOndemand(%1)").arg(s); }
    void resumeOndemand(double s) override { calls << QStringLiteral("resumeOndemand(%1)").arg(s); }
    void cbReadFiles(const QString& text) override { calls << QStringLiteral("cbReadFiles(%1)").arg(text); }
    void uploadExecution(const QVariantMap& upload) override
    {
        calls << QStringLiteral("uploadExecution(%1,%2,%3,%4)")
                     .arg(upload.value("url").toString(), upload.value("imageFileName").toString(),
                          upload.value("labelName").toString(), upload.value("studentName").toString());
    }
    void addChatMsg(const QString& name, const QString& msg, bool own,
                    const std::optional<QString>& recipient) override
    {
        // All four texts go into a single arg() call, so a "%1" typed in a chat message is not
        // taken for a place marker.
        calls << QStringLiteral("addChatMsg(%1,%2,%3,%4)")
                     .arg(name, msg, own ? QStringLiteral("own") : QStringLiteral("other"), opt(recipient));
    }
    void setChatSendList() override { calls << QStringLiteral("setChatSendList"); }
    void CtrlChatList(std::optional<bool> show) override
    {
        // Three outcomes are told apart: "true", "false" and "-" for no value given.
        calls << QStringLiteral("CtrlChatList(%1)")
                     .arg(show ? (*show ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-"));
    }
    void setLastResponseTime(const QDateTime& time) override
    {
        // The count shows that a call happened at all, which the time alone could not.
        lastResponseTime = time;
        ++lastResponseSets;
    }
    void updateStudentOrderList() override { calls << QStringLiteral("updateStudentOrderList"); }
    void clearSelectItems() override { calls << QStringLiteral("clearSelectItems"); }
    void checkAllowStudent(const QString& id, int mode, int index, const QString& url) override
    {
        // The last marker becomes " init" while the helper is in init mode and nothing otherwise,
        // so the record also tells in which phase the call came.
        calls << QStringLiteral("checkAllowStudent(%1,%2,%3,%4)%5")
                     .arg(id)
                     .arg(mode)
                     .arg(index)
                     .arg(url, inInit());
    }
    void startJoinLecture_Movie(const QString& url, const QString& stream, const QString& id, int type,
                                int mirror) override
    {
        calls << QStringLiteral("startJoinLecture_Movie(%1,%2,%3,%4,%5)").arg(url, stream, id).arg(type).arg(mirror);
    }
    void changeCaptureUploadState(bool approved) override
    {
        calls << QStringLiteral("changeCaptureUploadState(%1)").arg(approved ? "true" : "false");
    }
    void showWait() override { calls << QStringLiteral("showWait"); }
    void hideWait() override { calls << QStringLiteral("hideWait"); }

    void endJoinLectureView(const std::optional<QString>& id, int mode, std::optional<int> board) override
    {
        calls << QStringLiteral("endJoinLectureView(%1,%2,%3)%4")
                     .arg(opt(id))
                     .arg(mode)
                     .arg(board ? QString::number(*board) : QStringLiteral("-"), inInit());
    }
    void zoomStudentMovie(const std::optional<QString>& id) override
    {
        calls << QStringLiteral("zoomStudentMovie(%1)").arg(opt(id));
    }
    void zoomOutStudentMovie(const std::optional<QString>& id) override
    {
        calls << QStringLiteral("zoomOutStudentMovie(%1)").arg(opt(id));
    }

    LessonViewInfo model;
    QVariantMap names;
    QStringList calls;
    QDateTime lastResponseTime;
    int lastResponseSets = 0;
    bool seeking = false;
    double position = 0;
    // Null until Lesson has finished building the helper; calls made during that construction
    // carry no " init" mark.
    const StudentCommandHelper* helper = nullptr;

    LessonControls controls;

protected:
    // Uses the same table as ctrl(), so the helper changes the items that the tests inspect.
    QObject* findControl(const QString& id) const override { return controls.table.find(id); }

private:
    QString inInit() const { return helper && helper->initMode() ? QStringLiteral(" init") : QString(); }

    int m_screenMode = 0;
};

// A dispatcher on a fake screen of the given play mode, with the signed-in student u1
// (login id L1) and a recording channel.
struct Lesson {
    explicit Lesson(const QString& playMode = QStringLiteral("#live"), bool withAfterInit = true)
        : screen(playMode)
    {
        // The user and login are in place before the helper is built, so that its construction can
        // already find them.
        User own;
        own.setId(QStringLiteral("u1"));
        own.setLoginId(QStringLiteral("L1"));
        SystemParams::setUserInfo(own);
        LoginInfo login;
        login.setLoginId(QStringLiteral("L1"));
        SystemParams::setLoginInfo(login);
        StudentCommandHelper::AfterInitCallback afterInit;
        if (withAfterInit)
            afterInit = [this] { helper->initDrawLines(); };
        helper = std::make_unique<StudentCommandHelper>(
            &screen, QStringLiteral("u1"), QStringLiteral("@Canvas"), QStringLiteral("rtmp://cmd/app"),
            QStringLiteral("L100"), StudentCommandHelper::ReceiveCallback{},
            [this](int n) { screen.setActiveWb(n); }, afterInit,
            [this](const ICommandChannel::Params& params) {
                // The copy keeps the callbacks and slot names the helper passed to its channel.
                log.params = params;
                return std::make_unique<FakeChannel>(&log);
            });
        // Only now can the screen ask the helper for its init mode.
        screen.helper = helper.get();
    }
    ~Lesson()
    {
        // Destroyed by hand because members otherwise go after this body has run, when the
        // signed-in user would already be reset.
        helper.reset();
        SystemParams::reset();
    }

    // Runs the messages of one envelope at once, as a replayed record would.
    void exec(const QString& body) { helper->execMsgList(CommandParser::createMsgList(envelope(QStringLiteral("t9"), body))); }
    // Hands an envelope to the receiving entry.
    void receive(const QString& sender, const QString& body, int delayMs = 3000,
                 ICommandChannel::SlotKind kind = ICommandChannel::SlotKind::Koushi)
    {
        helper->parseAndExecMessage(envelope(sender, body), delayMs, kind);
    }
    // The sender fills two places and the body goes in unescaped: envelope("t9", "B") has
    // recipient "@Canvas_t9", sender "t9" and ends in "#content: [B]]".
    static QString envelope(const QString& sender, const QString& body)
    {
        return QStringLiteral("[#errorCode: 0, #recipients: [\"@Canvas_%1\"], #senderID: \"%1\", "
                              "#subject: \"Whiteboard data\", #content: [%2]]")
            .arg(sender, body);
    }

    // The order matters: members are destroyed in reverse, so the helper goes before the screen
    // and log whose addresses it was given.
    ChannelLog log;
    FakeLessonScreen screen;
    std::unique_ptr<StudentCommandHelper> helper;
};

// Whether any pixel of the layer's picture has ink.
inline bool hasInk(const DrawLayer* layer)
{
    // A null layer gives an empty picture with no rows, so the answer is false. Only alpha counts:
    // opaque white is ink, transparent black is not.
    const QImage image = layer ? layer->image() : QImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace studentfixture
