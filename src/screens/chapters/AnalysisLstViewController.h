#pragma once

#include "screens/chapters/IAnalysisLstViewController.h"

#include "engine/DrawLayer.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/Controls.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AnalysisCommandHelper;
class GrpAnalysis;
class LessonViewInfo;

// The chapter list's controller: its capture state (the tiles, the capture lists, the tile
// being written, the count table and the largest chat lengths), the number of minutes and
// the rebuild of the captures from the lesson model's lecture log and own chats.
//
// As the pop-up's controller it builds the strip once, 100 ms after the view is made (behind
// the wait pop-up), then runs the taps on tiles, the zoom of the large capture, the filter and
// the exit. The opener gives it the lesson model, the current minute and three functions.
class AnalysisLstViewController : public QObject, public IAnalysisLstViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the lesson screen makes the chapter list's controller")
    Q_PROPERTY(bool built READ built NOTIFY builtChanged)
    Q_PROPERTY(int tileCount READ grpAnalysisCount NOTIFY builtChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY builtChanged)
    // x of the now-playing marker in the strip; -1 when the current minute has no tile.
    Q_PROPERTY(int nowPlayingX READ nowPlayingX NOTIFY builtChanged)
    Q_PROPERTY(int scrollX READ scrollX NOTIFY builtChanged)
    Q_PROPERTY(int SelectTime READ SelectTime NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedChatFilter READ selectedChatFilter NOTIFY filterChanged)
    Q_PROPERTY(QString boardColor READ boardColor NOTIFY builtChanged)
    // The large capture: picture, stroke layer, choices.
    Q_PROPERTY(QImage activePicture READ activePicture NOTIFY selectionChanged)
    Q_PROPERTY(DrawLayer* activeDrawLayer READ activeDrawLayer CONSTANT)
    Q_PROPERTY(bool activeSelectionVisible READ activeSelectionVisible NOTIFY selectionChanged)
    Q_PROPERTY(QStringList activeSelectionTexts READ activeSelectionTexts NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectionColors READ selectionColors CONSTANT)
    Q_PROPERTY(QVariantList activeChoiceRows READ activeChoiceRows NOTIFY selectionChanged)
    Q_PROPERTY(QList<bool> activeSelectionShown READ activeSelectionShown NOTIFY selectionChanged)
    // The chapter graph's three series, as flat lists x0, y0, x1, y1, ... for a graph of
    // graphHeight.
    Q_PROPERTY(QList<qreal> graphYes READ graphYes NOTIFY graphChanged)
    Q_PROPERTY(QList<qreal> graphNo READ graphNo NOTIFY graphChanged)
    Q_PROPERTY(QList<qreal> graphAll READ graphAll NOTIFY graphChanged)

public:
    // One minute of lecture log.
    static constexpr qint64 MinuteTicks = 60 * 60;
    static constexpr int TileStep = 127;
    static constexpr qreal ACTCAP_ZOOM_NORMAL_SCALE = 1;
    static constexpr qreal ACTCAP_ZOOM_IN_SCALE = 1.5;
    static constexpr int ACTCAP_ZOOM_NORMAL_X = 600;
    static constexpr int ACTCAP_ZOOM_NORMAL_Y = 300;
    static constexpr int ACTCAP_ZOOM_IN_X = 460;
    static constexpr int ACTCAP_ZOOM_IN_Y = 195;
    static constexpr int BuildDelay = 100;
    static constexpr qreal GraphHeight = 60;

    using Function = std::function<void()>;

    explicit AnalysisLstViewController(QObject* parent = nullptr);
    ~AnalysisLstViewController() override;

    LessonViewInfo* lessonInfo() const override { return m_lessonInfo; }
    void setLessonInfo(LessonViewInfo* info) { m_lessonInfo = info; }

    // The pop-up view binds itself; its creation starts the build.
    Q_INVOKABLE void initialized(QQuickItem* view, const QString& id);
    void setNowTime(qreal minute) { m_nowTime = minute; }
    qreal nowTime() const { return m_nowTime; }
    void setCreationInitFunction(Function fn) { m_creationInit = std::move(fn); }
    void setCreationEndFunction(Function fn) { m_creationEnd = std::move(fn); }
    void setExitFunction(Function fn) { m_exit = std::move(fn); }
    // Removes the pop-up (the opener deletes this controller).
    void setRemoveFunction(Function fn) { m_remove = std::move(fn); }

    bool built() const { return m_built; }
    QVariantList tiles() const;
    int nowPlayingX() const { return m_nowPlayingX; }
    int scrollX() const { return m_scrollX; }
    int SelectTime() const { return m_selectTime; }
    QString selectedChatFilter() const { return m_filter; }
    QString boardColor() const;
    QImage activePicture() const { return m_activePicture; }
    DrawLayer* activeDrawLayer() const { return m_activeDraw.get(); }
    bool activeSelectionVisible() const { return m_activeSelectionVisible; }
    QStringList activeSelectionTexts() const { return m_activeSelectionTexts; }
    QList<bool> activeSelectionShown() const { return m_activeSelectionShown; }
    static QStringList selectionColors();
    QVariantList activeChoiceRows() const;
    QList<qreal> graphYes() const { return m_graph[0]; }
    QList<qreal> graphNo() const { return m_graph[1]; }
    QList<qreal> graphAll() const { return m_graph[2]; }

    // The build, when the 100 ms timer fires.
    void init();
    // Gives the view's pictures their content (tiles after the build, the large capture);
    // a tile's items, made when it comes into sight, get theirs by showTileContent.
    void showTileContents();
    Q_INVOKABLE void showTileContent(int n);
    void showActiveCapture();
    void drawGraph();
    // Exit by play (cancel false) or cancel: cancel forgets the selected minute.
    Q_INVOKABLE void play_clickHandler(bool cancel);
    // The tap on tile n (1 to N).
    Q_INVOKABLE void capClicker_clickHandler(int n);
    Q_INVOKABLE void activeCap_clickHandler();
    // The toggle: on gives "all", off "personal".
    Q_INVOKABLE void tglFilter_valueCommitHandler(bool on);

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

signals:
    void builtChanged();
    void selectionChanged();
    void filterChanged();
    void graphChanged();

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

    QPointer<QQuickItem> m_view;
    qreal m_nowTime = 0;
    Function m_creationInit;
    Function m_creationEnd;
    Function m_exit;
    Function m_remove;
    platform::TimerId m_buildTimer = 0;
    bool m_built = false;
    int m_nowPlayingX = -1;
    int m_scrollX = 0;
    int m_selectTime = -1;
    QString m_filter = QStringLiteral("all");
    QImage m_activePicture;
    std::unique_ptr<DrawLayer> m_activeDraw;
    bool m_activeSelectionVisible = false;
    QStringList m_activeSelectionTexts{QString(), QString(), QString(), QString()};
    QList<bool> m_activeSelectionShown{false, false, false, false};
    QList<qreal> m_graph[3];
};
