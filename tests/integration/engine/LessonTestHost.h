#pragma once

// A lesson screen's controller as the lesson logic sees it, for the engine's integration
// tests: it owns the model and the lists, records the dispatcher it is given and counts the
// start chain's next steps. Channels are recorded by a fake factory instead of connecting.

#include "engine/CommandControlHelper.h"
#include "engine/ICommandChannel.h"
#include "engine/ILectureLogicHost.h"
#include "engine/ILessonScreen.h"
#include "engine/LessonViewInfo.h"
#include "shell/net/ComuServerHelper.h"

#include <QList>

#include <memory>

class RecordedChannel : public ICommandChannel
{
public:
    explicit RecordedChannel(Params p) : params(std::move(p)) {}
    bool initMode() const override { return false; }
    void cmdSend(const QString& text) override { sent.append(text); }
    void sendRecipients(const QString&) override {}
    void reConnect() override {}
    void disConnected() override {}
    QStringList getStudents() override { return {}; }
    QStringList getStudentsWithoutUpdate() const override { return {}; }
    void setStudents() override {}
    void setIsShowSelection(bool) override {}

    Params params;
    QStringList sent;
};

// Installs a channel factory that records every channel's parameters.
class ChannelRecorder
{
public:
    ChannelRecorder()
    {
        ICommandChannel::setDefaultFactory([this](const ICommandChannel::Params& p) {
            made.append(p);
            return std::make_unique<RecordedChannel>(p);
        });
    }
    ~ChannelRecorder() { ICommandChannel::setDefaultFactory({}); }
    QList<ICommandChannel::Params> made;
};

class LessonTestHost : public ILectureLogicHost, public ILessonScreen
{
public:
    LessonTestHost(const QString& lessonId, const QString& playMode)
        : info(lessonId, playMode, QStringLiteral("Android"))
    {
    }

    LessonViewInfo* lessonInfo() const override { return &info; }
    ComuServerHelper* comuHelper() const override { return &comu; }
    QVariantMap* studentNameList() const override { return &names; }
    QStringList* studentOrderList() const override { return &order; }
    ILessonScreen* targetScreen() const override { return const_cast<LessonTestHost*>(this); }
    void setScHelper(CommandControlHelper* helper) override { dispatcher.reset(helper); }
    void readQTSMTData() override { ++nextSteps; }
    void completeLoadFiles() override { ++completions; }
    void afterWaitFunc(bool) override { ++afterWaits; }

    mutable LessonViewInfo info;
    mutable ComuServerHelper comu;
    mutable QVariantMap names;
    mutable QStringList order;
    std::unique_ptr<CommandControlHelper> dispatcher;
    int nextSteps = 0;
    int completions = 0;
    int afterWaits = 0;

protected:
    QObject* findControl(const QString&) const override { return nullptr; }
};
