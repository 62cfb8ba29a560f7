/*
 * Turns a recorded lesson into a row of capture tiles, one for each MinuteTicks of the recording,
 * and a graph of the responses. initialized binds the view, makes the dispatcher and starts a
 * delayed init. That makes the tiles and count tables, then folds the log into one list of entries
 * per tile and replays each list through the dispatcher. The graph comes last, since it reads the
 * counts the replay left behind. The lists are kept, and a click on a tile draws its strokes from
 * them on the large capture.
 */
#include "screens/chapters/AnalysisLstViewController.h"

#include "screens/chapters/AnalysisCommandHelper.h"
#include "screens/chapters/GrpAnalysis.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/views/ViewHelper.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

const QString kDataList = QStringLiteral("#datalist");
const QString kCommand = QStringLiteral("#command");
const QString kData = QStringLiteral("#data");

constexpr int kBoards = 8;

// Text that is no number counts as 0.
qint64 tickNumber(const QString& tick)
{
    bool ok = false;
    const qint64 n = tick.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The command an entry names: `#command`, or `#data` `#msg` of an "#execcommand".
QString commandOf(const QVariantMap& datalist)
{
    const QString command = datalist.value(kCommand).toString();
    if (command.compare(QStringLiteral("#execcommand"), Qt::CaseInsensitive) == 0)
        return datalist.value(kData).toMap().value(QStringLiteral("#msg")).toString();
    return command;
}

// A board number of 1 to 8 in the entry's data under key; 0 otherwise.
int boardOf(const QVariantMap& data, const QString& key)
{
    bool ok = false;
    const int n = data.value(key).toString().trimmed().toInt(&ok);
    return ok && n >= 1 && n <= kBoards ? n : 0;
}

// What a board holds at the moment reached in the log: the last entry that set its picture, the
// last one that showed it, and the strokes since the last erase. Whole log entries are stored, not
// their results, so that they can be run as commands later. An invalid show means the picture is
// hidden.
struct Board {
    QVariant picture;
    QVariant show;
    QVariantList strokes;
};

// The effect a log command has on the folded state; None leaves it unchanged.
enum class Fold { None, Picture, Show, Hide, HideAll, SetBoard, Stroke, Erase, Chat, PrivateChat, Choice, HideChoices };

Fold foldOf(const QString& command)
{
    // Built once, at the first call. The lookup is case-sensitive, and two command names lead to
    // Show.
    static const QHash<QString, Fold> table{
        {QStringLiteral("#sendsetspritemember"), Fold::Picture},
        {QStringLiteral("#sendshowsprite"), Fold::Show},
        {QStringLiteral("#showSprite"), Fold::Show},
        {QStringLiteral("#hidesprite"), Fold::Hide},
        {QStringLiteral("#hideallsprites"), Fold::HideAll},
        {QStringLiteral("#setwbno"), Fold::SetBoard},
        {QStringLiteral("#canvas_displayStroke"), Fold::Stroke},
        {QStringLiteral("#canvas_erase"), Fold::Erase},
        {QStringLiteral("#showstudentsrespons"), Fold::Chat},
        {QStringLiteral("#showprivstudentsrespons"), Fold::PrivateChat},
        {QStringLiteral("#showselectionlist"), Fold::Choice},
        {QStringLiteral("#hideselection"), Fold::HideChoices},
    };
    return table.value(command, Fold::None);
}

} // namespace

AnalysisLstViewController::AnalysisLstViewController(QObject* parent)
    : QObject(parent)
{
    // The large capture shows the board's 640 x 480 at 320 x 240; its ink is kept sharp up
    // to the zoomed scale.
    m_activeDraw = std::make_unique<DrawLayer>(640, 480, 0.5 * ACTCAP_ZOOM_IN_SCALE);
    m_activeDraw->setObjectName(QStringLiteral("activeDraw"));
    m_activeDraw->setScaleX(0.5);
    m_activeDraw->setScaleY(0.5);
    m_controls.add(m_activeDraw.get());
}

AnalysisLstViewController::~AnalysisLstViewController()
{
    // A build still waiting would otherwise run init after the controller is gone.
    if (m_buildTimer)
        platform::Time::scheduler().cancel(m_buildTimer);
    // The dispatcher's renderers draw into the tiles: it goes first.
    m_acHelper.reset();
    qDeleteAll(m_grpAnalysisList);
}

qint64 AnalysisLstViewController::startTick() const
{
    // Without a lesson the start counts as 0.
    return m_lessonInfo ? m_lessonInfo->calcTicksCount(m_lessonInfo->OndemandStartTime()) : 0;
}

int AnalysisLstViewController::getPagingTail() const
{
    if (!m_lessonInfo)
        return 0;
    // A stated duration takes precedence over the log: 45 gives 46 tiles.
    if (m_lessonInfo->LectureDuration() != 0)
        return m_lessonInfo->LectureDuration() + 1;
    const QStringList order = m_lessonInfo->OndemandLogsOrder();
    if (order.isEmpty())
        return 0;
    const qint64 d = tickNumber(order.last()) - startTick();
    if (d <= 0)
        return 0;
    // Rounds up, so a begun interval gets its tile: exactly two intervals give 2, and one tick
    // more gives 3.
    const qint64 n = d / MinuteTicks + (d % MinuteTicks > 0 ? 1 : 0);
    // Limits the result to what an int can hold, so a huge tick cannot wrap round to a negative
    // count.
    return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

void AnalysisLstViewController::makeTiles(int count)
{
    // The dispatcher may be made first (the pop-up makes it on creation); it keeps no tile.
    if (m_acHelper)
        m_acHelper->clearTileDrawCtrls();
    qDeleteAll(m_grpAnalysisList);
    m_grpAnalysisList.clear();
    // The replay adds to these counts, so they start from zero with each new set of tiles.
    m_objCntResponse = AnalysisCountTable{};
    for (int n = 1; n <= count; ++n) {
        auto* tile = new GrpAnalysis(m_lessonInfo);
        // The time counts from 0 and the tile number from 1: tile 1 stands for time 0.
        tile->setTimeCnt(n - 1);
        tile->setCtrl(n);
        m_grpAnalysisList.append(tile);
    }
    m_objCntResponse.all.resize(count);
    m_objCntResponse.personal.resize(count);
}

void AnalysisLstViewController::makeDispatcher(const QString& userId)
{
    m_acHelper = std::make_unique<AnalysisCommandHelper>(this, userId, Const::SEND_RECIPIENTS,
                                                         m_lessonInfo ? m_lessonInfo->FlashUrl() : QString(),
                                                         m_lessonInfo ? m_lessonInfo->ClassID() : QString());
}

// Takes numbers from 1 and gives null outside the range. The dispatcher passes the current tile
// number unchecked and relies on this.
GrpAnalysis* AnalysisLstViewController::grpAnalysis(int n) const
{
    return n >= 1 && n <= m_grpAnalysisList.size() ? m_grpAnalysisList[n - 1] : nullptr;
}

void AnalysisLstViewController::setDisplayFromLog()
{
    // Reset before the lesson is tested, so that without a lesson nothing of an earlier fold
    // remains.
    m_capCommandList.clear();
    m_chatAllCnt = 0;
    m_chatPersonalCnt = 0;
    if (!m_lessonInfo)
        return;
    const LessonViewInfo& info = *m_lessonInfo;
    const qint64 s = startTick();
    const int tiles = int(m_grpAnalysisList.size());

    // Every tick once, ascending by number; ties keep the log's ticks first, in file order.
    struct Tick {
        qint64 number;
        QString text;
    };
    std::vector<Tick> ticks;
    QSet<QString> seen;
    const QStringList logOrder = info.OndemandLogsOrder();
    const QStringList chatOrder = info.OdChatLogOrder();
    ticks.reserve(size_t(logOrder.size() + chatOrder.size()));
    for (const QStringList* order : {&logOrder, &chatOrder}) {
        for (const QString& t : *order) {
            // Compared as text, so a tick that both logs hold is visited once and its entries are
            // joined further down. Two spellings of one number stay separate ticks.
            if (!seen.contains(t)) {
                seen.insert(t);
                ticks.push_back({tickNumber(t), t});
            }
        }
    }
    std::stable_sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.number < b.number; });

    // Indexed by board number, with one place more for index 0. No command selects that place,
    // because boardOf returns 0 for a missing or wrong number and the cases skip it.
    std::array<Board, kBoards + 1> boards;
    int current = 1;
    QVariantList chats;
    QVariantList choices;
    // The number of the interval being folded, which ends at s + k * MinuteTicks.
    qint64 k = 1;
    // Takes the current board's state as one list in replay order: picture, show, strokes, chats,
    // choices. A board without a picture or show contributes an invalid entry, which the replay
    // skips.
    const auto captureList = [&] {
        const Board& b = boards[current];
        QVariantList list;
        list.reserve(2 + b.strokes.size() + chats.size() + choices.size());
        list << b.picture << b.show;
        list << b.strokes;
        list << chats;
        list << choices;
        return list;
    };

    const QVariantMap logs = info.OndemandLogs();
    const QVariantMap ownChats = info.OdChatLog();
    for (const Tick& t : ticks) {
        // Closes each interval that ended before this tick; a tick exactly on the border still
        // belongs to the earlier one. If the start were 0 and MinuteTicks 600, a first tick at
        // 1900 would close three captures, at 600, 1200 and 1800.
        while (t.number > s + k * MinuteTicks) {
            m_capCommandList.append(captureList());
            // Chats belong to the interval they came in. Boards and choices carry over, so a quiet
            // interval repeats the state before it.
            chats.clear();
            ++k;
        }
        QVariantList entries = logs.value(t.text).toList();
        // On the same tick, the lesson's log entries come before the own chats.
        entries << ownChats.value(t.text).toList();
        for (const QVariant& e : std::as_const(entries)) {
            const QVariantMap datalist = e.toMap().value(kDataList).toMap();
            const QVariantMap data = datalist.value(kData).toMap();
            switch (foldOf(commandOf(datalist))) {
            case Fold::Picture:
                if (const int n = boardOf(data, QStringLiteral("#wbno")))
                    boards[n].picture = e;
                break;
            case Fold::Show:
                if (const int n = boardOf(data, QStringLiteral("#wbno")))
                    boards[n].show = e;
                break;
            case Fold::Hide:
                if (const int n = boardOf(data, QStringLiteral("#Option")))
                    boards[n].show = QVariant();
                break;
            case Fold::HideAll:
                for (Board& b : boards)
                    b.show = QVariant();
                break;
            case Fold::SetBoard:
                if (const int n = boardOf(data, QStringLiteral("#Option")))
                    current = n;
                break;
            case Fold::Stroke:
                // Strokes and erases go to the board selected last, which is board 1 until an
                // entry selects another.
                boards[current].strokes.append(e);
                break;
            case Fold::Erase:
                boards[current].strokes.clear();
                break;
            case Fold::Chat:
                if (data.value(QStringLiteral("#msg")).toString() != Const::CHAT_SPECIAL_ALIVE)
                    chats.append(e);
                break;
            case Fold::PrivateChat:
                chats.append(e);
                break;
            case Fold::Choice:
                choices.append(e);
                break;
            case Fold::HideChoices:
                choices.clear();
                break;
            case Fold::None:
                break;
            }
        }
    }
    QVariantList last = captureList();
    // The state after the last tick still has to be stored. If each tile already has its list, it
    // joins the last one, as a further list would have no tile: with 3 tiles and 3 closed
    // captures, the third list holds both states one after the other.
    if (tiles > 0 && m_capCommandList.size() == tiles)
        m_capCommandList.last() << last;
    else
        m_capCommandList.append(std::move(last));

    if (!m_acHelper)
        return;
    // Lists and tiles can differ in number, so only those that have a partner are replayed.
    const int replayed = int(std::min<qsizetype>(m_capCommandList.size(), tiles));
    for (int j = 1; j <= replayed; ++j) {
        // Set before the entries run, because the handlers find their tile by this number.
        m_tarCapNo = j;
        for (const QVariant& entry : std::as_const(m_capCommandList[j - 1])) {
            if (entry.isValid())
                m_acHelper->execCommand(entry.toMap());
        }
    }
    // The longest chat list of any tile becomes the full height of the graph, separately for all
    // chats and for the own ones.
    for (const GrpAnalysis* tile : std::as_const(m_grpAnalysisList)) {
        m_chatAllCnt = std::max(m_chatAllCnt, int(tile->chatData().all.size()));
        m_chatPersonalCnt = std::max(m_chatPersonalCnt, int(tile->chatData().personal.size()));
    }
}

// ---------------------------------------------------------------- the pop-up

void AnalysisLstViewController::initialized(QQuickItem* view, const QString& id)
{
    Q_UNUSED(id);
    m_view = view;
    m_controls.resolve(view);
    m_controls.add(m_activeDraw.get());
    // The view binds itself from its own completion: its creation is complete now.
    if (m_creationInit)
        m_creationInit();
    const auto own = SystemParams::UserInfo();
    makeDispatcher(own ? own->Id() : QString());
    // The view stays transparent until init has filled it and sets this back to 1.
    if (m_view)
        m_view->setProperty("buildOpacity", 0.0);
    m_buildTimer = platform::Time::scheduler().startOnce(BuildDelay, [this] {
        // Cleared first, so the destructor does not cancel a timer that has already fired.
        m_buildTimer = 0;
        init();
    }, this);
}

QVariantList AnalysisLstViewController::tiles() const
{
    QVariantList list;
    list.reserve(m_grpAnalysisList.size());
    for (GrpAnalysis* tile : m_grpAnalysisList)
        list.append(QVariant::fromValue<QObject*>(tile));
    return list;
}

void AnalysisLstViewController::showTileContents()
{
    for (const GrpAnalysis* tile : std::as_const(m_grpAnalysisList))
        showTileContent(tile->tileNo());
}

void AnalysisLstViewController::showTileContent(int n)
{
    // An unknown number or an unbound view is ignored.
    const GrpAnalysis* tile = grpAnalysis(n);
    if (!m_view || !tile)
        return;
    // Only the tiles in sight have their items.
    QQuickItem* cap = platform::Controls::item(m_view, QStringLiteral("cap") + QString::number(n));
    if (!cap)
        return;
    if (auto* img = cap->findChild<BoardItem*>(QStringLiteral("activeImg")))
        img->setSource(tile->picture());
    if (auto* draw = cap->findChild<BoardItem*>(QStringLiteral("activeDraw")))
        draw->setDrawLayer(tile->activeDraw());
}

void AnalysisLstViewController::showActiveCapture()
{
    if (!m_view)
        return;
    if (auto* img = qobject_cast<BoardItem*>(platform::Controls::item(m_view, QStringLiteral("activeCapImg"))))
        img->setSource(m_activePicture);
    if (auto* draw = qobject_cast<BoardItem*>(platform::Controls::item(m_view, QStringLiteral("activeDraw"))))
        draw->setDrawLayer(m_activeDraw.get());
}

QVariantList AnalysisLstViewController::activeChoiceRows() const
{
    return GrpAnalysis::choiceRowsOf(m_activeSelectionTexts, m_activeSelectionShown);
}

QStringList AnalysisLstViewController::selectionColors()
{
    return GrpAnalysis::selectionColors();
}

QString AnalysisLstViewController::boardColor() const
{
    return m_lessonInfo ? m_lessonInfo->WbbgColorCode() : QStringLiteral("#003300");
}

void AnalysisLstViewController::init()
{
    const int n = getPagingTail();
    makeTiles(n);
    const int m = int(m_nowTime);
    // -1 stands for no playing position. It stays so when the time lies outside the tiles.
    m_nowPlayingX = -1;
    m_scrollX = 0;
    if (m >= 0 && m < n) {
        m_nowPlayingX = TileStep * m + 50;
        // Scrolls so that the playing tile is the fourth from the left: time 5 scrolls by two
        // steps, which puts time 2 first. Times 0 to 3 need no scrolling.
        if (m > 3)
            m_scrollX = TileStep * (m - 3);
    }
    // The scene: the large capture (declared at its normal place and size) stays empty.
    m_activePicture = QImage();
    m_activeDraw->clear();
    m_activeSelectionVisible = false;
    // Needs the tiles and count tables from makeTiles, and the dispatcher, without which the log
    // is folded but not replayed.
    setDisplayFromLog();
    m_built = true;
    emit builtChanged();
    emit selectionChanged();
    showTileContents();
    showActiveCapture();
    drawGraph();
    if (m_view)
        m_view->setProperty("buildOpacity", 1.0);
    if (m_creationEnd)
        m_creationEnd();
}

// Each series is a flat list of x and y values in turn, for yes, no and all. It starts and ends at
// the height h, which is the base line, as y grows downwards.
void AnalysisLstViewController::drawGraph()
{
    for (QList<qreal>& series : m_graph)
        series.clear();
    const int n = grpAnalysisCount();
    if (n > 0) {
        const bool all = m_filter == u"all";
        const QList<AnalysisCounts>& part = all ? m_objCntResponse.all : m_objCntResponse.personal;
        const int most = all ? m_chatAllCnt : m_chatPersonalCnt;
        const qreal h = GraphHeight;
        for (QList<qreal>& series : m_graph)
            series << 0 << h;
        for (int i = 0; i < n; ++i) {
            const AnalysisCounts c = i < part.size() ? part[i] : AnalysisCounts{};
            const qreal x = TileStep * i + 51;
            // With h at 100 and a largest count of 20, a count of 5 gives 100 - 5 / 20 * 100 = 75.
            // A tile without messages lies on the base line, and the test on most also prevents a
            // division by zero.
            const auto y = [&](int count) { return c.all == 0 || most <= 0 ? h : h - qreal(count) / most * h; };
            m_graph[0] << x << y(c.yes);
            m_graph[1] << x << y(c.no);
            m_graph[2] << x << y(c.all);
        }
        for (QList<qreal>& series : m_graph)
            series << TileStep * (n - 1) + 122 << h;
    }
    emit graphChanged();
}

void AnalysisLstViewController::capClicker_clickHandler(int n)
{
    GrpAnalysis* tile = grpAnalysis(n);
    if (!tile)
        return;
    // A picture that was set but is hidden leaves the large capture without one.
    m_activePicture = tile->pictureShown() ? tile->picture() : QImage();
    // Cleared on all tiles first, so that only the clicked one is marked.
    for (GrpAnalysis* t : std::as_const(m_grpAnalysisList))
        t->setMarkerVisible(false);
    tile->setMarkerVisible(true);
    if (m_acHelper) {
        m_acHelper->do_canvas_erase(true);
        // The erase above works only through a renderer that was already made, so the layer is
        // cleared directly as well.
        m_activeDraw->clear();
        // There can be fewer lists than tiles; a tile beyond them leaves the large capture without
        // strokes.
        if (n - 1 < m_capCommandList.size()) {
            for (const QVariant& entry : std::as_const(m_capCommandList[n - 1])) {
                const QVariantMap record = entry.toMap();
                if (record.value(kDataList).toMap().value(kCommand).toString() != u"#canvas_displayStroke")
                    continue;
                m_acHelper->setCmdData(record);
                // Called directly, since execCommand would take the registered handler and draw
                // the stroke on a tile again.
                m_acHelper->do_canvas_displaystroke(true);
            }
        }
    }
    m_activeSelectionVisible = tile->selectionVisible();
    // Hidden choices are not copied; the earlier texts then stay, with the flag off.
    if (m_activeSelectionVisible) {
        m_activeSelectionTexts = tile->selectionTexts();
        m_activeSelectionShown = tile->selectionShown();
    }
    m_selectTime = tile->TimeCnt();
    emit selectionChanged();
    showActiveCapture();
}

void AnalysisLstViewController::activeCap_clickHandler()
{
    auto* zoom = qobject_cast<QQuickItem*>(m_controls.find(QStringLiteral("grpZoom")));
    if (!zoom)
        return;
    // Only the exact zoomed scale zooms back out; at any other scale the click zooms in.
    if (ViewHelper::scaleOf(zoom).x() == ACTCAP_ZOOM_IN_SCALE)
        ViewHelper::MoveAndReScaleCtrl(zoom, ACTCAP_ZOOM_NORMAL_X, ACTCAP_ZOOM_NORMAL_Y, ACTCAP_ZOOM_NORMAL_SCALE,
                                       ACTCAP_ZOOM_NORMAL_SCALE);
    else
        ViewHelper::MoveAndReScaleCtrl(zoom, ACTCAP_ZOOM_IN_X, ACTCAP_ZOOM_IN_Y, ACTCAP_ZOOM_IN_SCALE,
                                       ACTCAP_ZOOM_IN_SCALE);
}

void AnalysisLstViewController::tglFilter_valueCommitHandler(bool on)
{
    m_filter = on ? QStringLiteral("all") : QStringLiteral("personal");
    for (GrpAnalysis* tile : std::as_const(m_grpAnalysisList))
        tile->showChatList(m_filter);
    emit filterChanged();
    // The filter decides which counts are drawn and which maximum they are scaled by. The counts
    // themselves stay as the replay left them.
    drawGraph();
}

void AnalysisLstViewController::play_clickHandler(bool cancel)
{
    if (cancel)
        m_selectTime = -1;
    // The exit and the removal may delete this controller: nothing of it is used after.
    Function exit = m_exit;
    // Copied before exit runs: if exit deletes the controller, its members go with it, but the
    // local copy can still be called.
    Function remove = m_remove;
    if (exit)
        exit();
    if (remove)
        remove();
}
