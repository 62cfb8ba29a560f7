#pragma once

#include "screens/chapters/IAnalysisLstViewController.h"

#include "platform/ui/Controls.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

class AnalysisCommandHelper;
class GrpAnalysis;
class LessonViewInfo;

// The chapter list's controller: its capture state (the tiles, the capture lists, the tile
// being written, the count table and the largest chat lengths), the number of minutes and
// the rebuild of the captures from the lesson model's lecture log and own chats.
class AnalysisLstViewController : public QObject, public IAnalysisLstViewController
{
    Q_OBJECT
public:
    // One minute of lecture log.
    static constexpr qint64 MinuteTicks = 60 * 60;

    explicit AnalysisLstViewController(QObject* parent = nullptr);
    ~AnalysisLstViewController() override;

    LessonViewInfo* lessonInfo() const override { return m_lessonInfo; }
    void setLessonInfo(LessonViewInfo* info) { m_lessonInfo = info; }

    // The view's named controls.
    platform::ControlTable& controls() { return m_controls; }

    // The start tick S of the captures: the lecture log's start, in ticks again.
    qint64 startTick() const;
    // N: LectureDuration + 1 when set, else the whole minutes from S to the log's last
    // entry, a started minute counting whole; no tiles for an empty log or none after S.
    int getPagingTail() const;

    // Makes the N tiles ("cap" 1 to N: minute n - 1, empty chats) and the count table of
    // zeros; and the chapter dispatcher for the student, before or after the tiles.
    void makeTiles(int count);
    void makeDispatcher(const QString& userId);
    // The rebuild: folds the log and the own chats into one capture list per minute and
    // replays each into its tile.
    void setDisplayFromLog();

    GrpAnalysis* grpAnalysis(int n) const override;
    int grpAnalysisCount() const { return int(m_grpAnalysisList.size()); }
    int tarCapNo() const override { return m_tarCapNo; }
    AnalysisCountTable& objCntResponse() override { return m_objCntResponse; }
    const QList<QVariantList>& capCommandList() const { return m_capCommandList; }
    int ChatAllCnt() const { return m_chatAllCnt; }
    int ChatPersonalCnt() const { return m_chatPersonalCnt; }
    AnalysisCommandHelper* acHelper() const { return m_acHelper.get(); }

protected:
    QObject* findControl(const QString& id) const override { return m_controls.find(id); }

private:
    LessonViewInfo* m_lessonInfo = nullptr;
    platform::ControlTable m_controls;
    QList<GrpAnalysis*> m_grpAnalysisList;
    QList<QVariantList> m_capCommandList;
    int m_tarCapNo = 1;
    AnalysisCountTable m_objCntResponse;
    int m_chatAllCnt = 0;
    int m_chatPersonalCnt = 0;
    std::unique_ptr<AnalysisCommandHelper> m_acHelper;
};
