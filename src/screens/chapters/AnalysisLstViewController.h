#pragma once

#include "screens/chapters/IAnalysisLstViewController.h"

#include "engine/DrawLayer.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/Controls.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class AnalysisCommandHelper;
class GrpAnalysis;
class LessonViewInfo;

// The tiles in sight (and a tile either side), in strip order, as the view's rows: a row
// comes and goes at the edges as the strip scrolls, so only the tiles that enter or leave
// get or give up their items.
class AnalysisTileWindow : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TileRole = Qt::UserRole + 1 };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows become tiles[first - 1] to tiles[last - 1] (1-based, clamped).
    void show(const QList<GrpAnalysis*>& tiles, int first, int last);
    void clear();

private:
    QList<GrpAnalysis*> m_rows;
    int m_first = 1; // the tile number of row 0
};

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
    // The tiles that have items: those in sight and one either side.
    Q_PROPERTY(QAbstractListModel* tilesInSight READ tilesInSight CONSTANT)
    // x of the now-playing marker in the strip; -1 when the current minute has no tile.
    Q_PROPERTY(int nowPlayingX READ nowPlayingX NOTIFY builtChanged)
    Q_PROPERTY(int scrollX READ scrollX NOTIFY builtChanged)
    Q_PROPERTY(int SelectTime READ SelectTime NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedChatFilter READ selectedChatFilter NOTIFY filterChanged)
    Q_PROPERTY(QString boardColor READ boardColor NOTIFY builtChanged)
    // The large capture: picture, stroke layer, choices.
    Q_PROPERTY(QImage activePicture READ activePicture NOTIFY selectionChanged)
    // Where the large capture's picture lies: its aspect kept, at the top, centred.
    Q_PROPERTY(qreal activePictureX READ activePictureX NOTIFY selectionChanged)
    Q_PROPERTY(qreal activePictureWidth READ activePictureWidth NOTIFY selectionChanged)
    Q_PROPERTY(qreal activePictureHeight READ activePictureHeight NOTIFY selectionChanged)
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
    // The large capture at scale 1: the board's 4:3, small enough that the zoomed capture
    // (at 460, 195, scale 1.5) stays inside the 920 x 560 pop-up.
    static constexpr int ActiveWidth = 300;
    static constexpr int ActiveHeight = 225;
    // How long one slice of the build may hold the UI thread.
    static constexpr qint64 SliceMs = 12;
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
    QRectF activePictureRect() const;
    qreal activePictureX() const { return activePictureRect().x(); }
    qreal activePictureWidth() const { return activePictureRect().width(); }
    qreal activePictureHeight() const { return activePictureRect().height(); }
    QAbstractListModel* tilesInSight() const { return m_tilesInSight.get(); }
    DrawLayer* activeDrawLayer() const { return m_activeDraw.get(); }
    bool activeSelectionVisible() const { return m_activeSelectionVisible; }
    QStringList activeSelectionTexts() const { return m_activeSelectionTexts; }
    QList<bool> activeSelectionShown() const { return m_activeSelectionShown; }
    static QStringList selectionColors();
    QVariantList activeChoiceRows() const;
    QList<qreal> graphYes() const { return m_graph[0]; }
    QList<qreal> graphNo() const { return m_graph[1]; }
    QList<qreal> graphAll() const { return m_graph[2]; }

    // The build, when the 100 ms timer fires: the tiles, the rebuild of their captures and
    // the scene, in slices of at most SliceMs each, so that the screen keeps drawing (the
    // wait pop-up stays up until the last slice).
    void init();
    // The view's strip shows tiles first to last (1-based): they come into sight, the
    // others leave it.
    Q_INVOKABLE void showTiles(int first, int last);
    // Gives a tile's items, made as it comes into sight, the tile's picture.
    Q_INVOKABLE void showTileContent(QQuickItem* cap);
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
    // replays each into its tile, in one go.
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
    // A board of the rebuild: its picture entry, show entry and strokes.
    struct Board {
        QVariant picture;
        QVariant show;
        QVariantList strokes;
    };
    struct Tick {
        qint64 number;
        QString text;
    };
    // The state of one rebuild, which may run over several slices.
    struct Rebuild {
        std::vector<Tick> ticks;
        size_t nextTick = 0;
        std::array<Board, 9> boards;
        int current = 1;
        QVariantList chats;
        QVariantList choices;
        qint64 k = 1;
        bool folded = false;
        int list = 0;  // the capture list being replayed (0-based)
        int entry = 0; // its next entry
    };
    // Work of the build; each returns true when its part is done, false when it stopped
    // because the deadline (Time::nowMs, or none when 0) passed.
    bool makeTilesUntil(qint64 deadline);
    void beginRebuild();
    bool foldUntil(qint64 deadline);
    bool replayUntil(qint64 deadline);
    void endRebuild();
    QVariantList captureList() const;
    void buildSlice();
    void finishBuild();

    std::unique_ptr<AnalysisTileWindow> m_tilesInSight;
    std::unique_ptr<Rebuild> m_rebuild;
    int m_tilesToMake = 0;
    int m_firstShown = 0;
    int m_lastShown = -1;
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
