/*
 * Turns a lesson's recorded entries into a strip of per-minute tiles, a chat graph and one large
 * capture that follows the tapped tile. Data passes through three stages: the entries are folded
 * in tick order into the state of eight boards, that state is copied into a capture list as each
 * minute closes, and the dispatcher replays each list into the tile numbered by `m_tarCapNo`. The
 * build runs in timed slices that resume from `m_rebuild`, so the stages share their cursors there
 * rather than in locals. Tiles must exist before the replay, and the row model and the dispatcher
 * must drop their references before tiles are deleted.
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
#include "platform/time/Scheduler.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

const QString kDataList = QStringLiteral("#datalist");
const QString kCommand = QStringLiteral("#command");
const QString kData = QStringLiteral("#data");

constexpr int kBoards = 8;

// Text that isn't a number counts as tick 0, so it sorts ahead of positive ticks instead of
// stopping the rebuild.
qint64 tickNumber(const QString& tick)
{
    bool ok = false;
    const qint64 n = tick.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The command an entry names: `#command`, or `#data` `#msg` of an "#execcommand".
QString commandOf(const QVariantMap& datalist)
{
    // The wrapper name is matched without regard to case, but the name returned keeps its
    // spelling, and `foldOf` looks it up case-sensitively.
    const QString command = datalist.value(kCommand).toString();
    if (command.compare(QStringLiteral("#execcommand"), Qt::CaseInsensitive) == 0)
        return datalist.value(kData).toMap().value(QStringLiteral("#msg")).toString();
    return command;
}

// A board number of 1 to 8 in the entry's data under key; 0 otherwise.
int boardOf(const QVariantMap& data, const QString& key)
{
    // 0 doubles as "no board": the callers test the result in an `if`, so a missing, non-numeric
    // or out-of-range number leaves the boards untouched. For instance " 3 " gives 3, while "9"
    // and "" give 0.
    bool ok = false;
    const int n = data.value(key).toString().trimmed().toInt(&ok);
    return ok && n >= 1 && n <= kBoards ? n : 0;
}

// What an entry does to the rebuild's state. Several command names may share one effect, and
// `None` covers those that leave the captures unchanged.
enum class Fold { None, Picture, Show, Hide, HideAll, SetBoard, Stroke, Erase, Chat, PrivateChat, Choice, HideChoices };

Fold foldOf(const QString& command)
{
    // Built on the first call and shared afterwards. A command added here also needs a case in
    // `foldUntil`, and it reaches a tile only if `captureList` carries its entry.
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
    // The large capture shows the board's 640 x 480 at its own size; its ink is kept sharp
    // up to the zoomed scale.
    constexpr qreal scale = qreal(ActiveWidth) / 640;
    // The scale is 300 / 640 = 0.46875, and 225 / 480 gives the same for the height, so strokes
    // aren't distorted. The ink is prepared for 0.46875 * 1.5 = 0.703125, the size it has when
    // zoomed in.
    m_activeDraw = std::make_unique<DrawLayer>(640, 480, scale * ACTCAP_ZOOM_IN_SCALE);
    m_activeDraw->setObjectName(QStringLiteral("activeDraw"));
    m_activeDraw->setScaleX(scale);
    m_activeDraw->setScaleY(qreal(ActiveHeight) / 480);
    m_controls.add(m_activeDraw.get());
    m_tilesInSight = std::make_unique<AnalysisTileWindow>();
}

int AnalysisTileWindow::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnalysisTileWindow::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || role != TileRole)
        return {};
    return QVariant::fromValue<QObject*>(m_rows[index.row()]);
}

QHash<int, QByteArray> AnalysisTileWindow::roleNames() const
{
    return {{TileRole, "grpAnalysis"}};
}

// Moves the window with the fewest row changes: trim both edges, then grow both, keeping `m_first`
// equal to the tile number of row 0 at each step. From tiles 3-8 to 5-10, rows 0-1 go, then tiles
// 9 and 10 come in as rows 4-5. Rows that stay aren't read again from `tiles`, so the window must
// be cleared before the tile list is replaced.
void AnalysisTileWindow::show(const QList<GrpAnalysis*>& tiles, int first, int last)
{
    first = std::max(1, first);
    last = std::min(int(tiles.size()), last);
    if (first > last) {
        clear();
        return;
    }
    const int oldFirst = m_first;
    const int oldLast = m_first + int(m_rows.size()) - 1;
    // With no tile in common between the old and new ranges there is no row to keep, so a reset
    // replaces the lot.
    if (m_rows.isEmpty() || last < oldFirst || first > oldLast) {
        beginResetModel();
        m_rows = tiles.mid(first - 1, last - first + 1);
        m_first = first;
        endResetModel();
        return;
    }
    // Only the edges change: the rows that stay keep their items.
    if (first > oldFirst) {
        beginRemoveRows({}, 0, first - oldFirst - 1);
        m_rows.remove(0, first - oldFirst);
        m_first = first;
        endRemoveRows();
    }
    const int nowLast = m_first + int(m_rows.size()) - 1;
    if (last < nowLast) {
        // Row numbers are tile numbers less `m_first`, which the front trim above may just have
        // moved; `nowLast` is therefore computed anew instead of using `oldLast`.
        beginRemoveRows({}, last - m_first + 1, nowLast - m_first);
        m_rows.resize(last - m_first + 1);
        endRemoveRows();
    }
    if (first < m_first) {
        beginInsertRows({}, 0, m_first - first - 1);
        const QList<GrpAnalysis*> front = tiles.mid(first - 1, m_first - first);
        m_rows = front + m_rows;
        m_first = first;
        endInsertRows();
    }
    const int tail = m_first + int(m_rows.size()) - 1;
    if (last > tail) {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + last - tail - 1);
        // `tail` is a 1-based tile number, so as a 0-based index it already points at the tile
        // after it: with `tail` 8 and `last` 10, `mid(8, 2)` yields tiles 9 and 10.
        m_rows << tiles.mid(tail, last - tail);
        endInsertRows();
    }
}

void AnalysisTileWindow::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_first = 1;
    endResetModel();
}

AnalysisLstViewController::~AnalysisLstViewController()
{
    // A pending callback captures `this`, so it must not fire once destruction has begun. The
    // callbacks zero the id as they start, so a non-zero id means one is still waiting.
    if (m_buildTimer)
        platform::Time::scheduler().cancel(m_buildTimer);
    // The view's rows name the tiles: they go first, then the dispatcher, whose renderers
    // draw into the tiles.
    m_tilesInSight->clear();
    m_acHelper.reset();
    qDeleteAll(m_grpAnalysisList);
}

qint64 AnalysisLstViewController::startTick() const
{
    return m_lessonInfo ? m_lessonInfo->calcTicksCount(m_lessonInfo->OndemandStartTime()) : 0;
}

int AnalysisLstViewController::getPagingTail() const
{
    if (!m_lessonInfo)
        return 0;
    if (m_lessonInfo->LectureDuration() != 0)
        return m_lessonInfo->LectureDuration() + 1;
    const QStringList order = m_lessonInfo->OndemandLogsOrder();
    if (order.isEmpty())
        return 0;
    // A last entry 7200 ticks after the start gives 2 tiles, one at 7201 gives 3. This matches the
    // fold, where a tick exactly on a minute's end still belongs to that minute.
    const qint64 d = tickNumber(order.last()) - startTick();
    if (d <= 0)
        return 0;
    const qint64 n = d / MinuteTicks + (d % MinuteTicks > 0 ? 1 : 0);
    return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

// Replaces all tiles. The renderers and the rows hold plain pointers to or into the old tiles, so
// both are emptied before the tiles are deleted.
void AnalysisLstViewController::makeTiles(int count)
{
    // The dispatcher may be made first (the pop-up makes it on creation); it keeps no tile.
    if (m_acHelper)
        m_acHelper->clearTileDrawCtrls();
    m_tilesInSight->clear();
    qDeleteAll(m_grpAnalysisList);
    m_grpAnalysisList.clear();
    m_objCntResponse = AnalysisCountTable{};
    m_tilesToMake = std::max(0, count);
    makeTilesUntil(0);
}

// Continues from the current list size, so it can be called again until it returns true. The count
// table grows along with the tiles, which keeps index n - 1 valid in both for tile n.
bool AnalysisLstViewController::makeTilesUntil(qint64 deadline)
{
    while (m_grpAnalysisList.size() < m_tilesToMake) {
        const int n = int(m_grpAnalysisList.size()) + 1;
        auto* tile = new GrpAnalysis(m_lessonInfo);
        tile->setTimeCnt(n - 1);
        tile->setCtrl(n);
        m_grpAnalysisList.append(tile);
        m_objCntResponse.all.append(AnalysisCounts{});
        m_objCntResponse.personal.append(AnalysisCounts{});
        // The clock is read only at each 16th tile. The size is compared again because the
        // deadline may pass just as the last tile is made, and that still counts as done.
        if (deadline && n % 16 == 0 && platform::Time::nowMs() >= deadline)
            return m_grpAnalysisList.size() >= m_tilesToMake;
    }
    return true;
}

void AnalysisLstViewController::makeDispatcher(const QString& userId)
{
    m_acHelper = std::make_unique<AnalysisCommandHelper>(this, userId, Const::SEND_RECIPIENTS,
                                                         m_lessonInfo ? m_lessonInfo->FlashUrl() : QString(),
                                                         m_lessonInfo ? m_lessonInfo->ClassID() : QString());
}

GrpAnalysis* AnalysisLstViewController::grpAnalysis(int n) const
{
    return n >= 1 && n <= m_grpAnalysisList.size() ? m_grpAnalysisList[n - 1] : nullptr;
}

// Needs `makeTiles` and `makeDispatcher` to have run: without a dispatcher or tiles the capture
// lists are still made, but nothing is replayed. The zeros mean no deadline, so each stage
// finishes in its one call.
void AnalysisLstViewController::setDisplayFromLog()
{
    beginRebuild();
    foldUntil(0);
    replayUntil(0);
    endRebuild();
}

void AnalysisLstViewController::beginRebuild()
{
    m_capCommandList.clear();
    m_chatAllCnt = 0;
    m_chatPersonalCnt = 0;
    m_rebuild = std::make_unique<Rebuild>();
    if (!m_lessonInfo)
        return;
    // Every tick once, ascending by number; ties keep the log's ticks first, in file order.
    std::vector<Tick>& ticks = m_rebuild->ticks;
    // A tick may occur in both orders, yet `foldUntil` fetches the entries of both logs for each
    // tick it visits. Listing it twice would fold its strokes and chats twice.
    QSet<QString> seen;
    const QStringList logOrder = m_lessonInfo->OndemandLogsOrder();
    const QStringList chatOrder = m_lessonInfo->OdChatLogOrder();
    ticks.reserve(size_t(logOrder.size() + chatOrder.size()));
    for (const QStringList* order : {&logOrder, &chatOrder}) {
        for (const QString& t : *order) {
            if (!seen.contains(t)) {
                seen.insert(t);
                ticks.push_back({tickNumber(t), t});
            }
        }
    }
    std::stable_sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.number < b.number; });
}

// A snapshot of the current board plus the chats and choices. The first two places are filled even
// when the board has no picture or show entry; those are invalid variants, which the replay skips.
// Strokes follow the picture and show entries, and that is the order in which the tile receives
// them.
QVariantList AnalysisLstViewController::captureList() const
{
    const Rebuild& r = *m_rebuild;
    const Board& b = r.boards[r.current];
    QVariantList list;
    list.reserve(2 + b.strokes.size() + r.chats.size() + r.choices.size());
    list << b.picture << b.show;
    list << b.strokes;
    list << r.chats;
    list << r.choices;
    return list;
}

// Boards, strokes and choices carry over from minute to minute, so a tile shows all that was still
// on the board when its minute ended; only the chats start empty each minute. `r.current` starts
// at 1 and changes only to a number checked by `boardOf`, so it is a valid index into the
// nine-place array, whose place 0 stays unused.
bool AnalysisLstViewController::foldUntil(qint64 deadline)
{
    Rebuild& r = *m_rebuild;
    if (r.folded)
        return true;
    if (!m_lessonInfo) {
        r.folded = true;
        return true;
    }
    const qint64 s = startTick();
    const int tiles = int(m_grpAnalysisList.size());
    const QVariantMap logs = m_lessonInfo->OndemandLogs();
    const QVariantMap ownChats = m_lessonInfo->OdChatLog();
    auto& boards = r.boards;
    while (r.nextTick < r.ticks.size()) {
        const Tick& t = r.ticks[r.nextTick++];
        // Closes each minute that ended before this tick. With a start of 1000, tick 4600 is still
        // in the first minute and 4601 closes it; a jump to 12000 closes three (ends 4600, 8200,
        // 11800), the later two repeating the board without chats. This runs before the tick's own
        // entries are folded, or they would show up a minute early.
        while (t.number > s + r.k * MinuteTicks) {
            m_capCommandList.append(captureList());
            r.chats.clear();
            ++r.k;
        }
        QVariantList entries = logs.value(t.text).toList();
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
            // Only the show entry is dropped. The picture entry stays, so a later show of the same
            // board is captured with its picture again.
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
                    r.current = n;
                break;
            // Strokes go to the board that is current at this point of the log, and they stay with
            // it when another board is chosen, to reappear when it is chosen again.
            case Fold::Stroke:
                boards[r.current].strokes.append(e);
                break;
            case Fold::Erase:
                boards[r.current].strokes.clear();
                break;
            // Messages equal to `CHAT_SPECIAL_ALIVE` are left out here, so they add nothing to the
            // tile's chats or counts.
            case Fold::Chat:
                if (data.value(QStringLiteral("#msg")).toString() != Const::CHAT_SPECIAL_ALIVE)
                    r.chats.append(e);
                break;
            case Fold::PrivateChat:
                r.chats.append(e);
                break;
            case Fold::Choice:
                r.choices.append(e);
                break;
            case Fold::HideChoices:
                r.choices.clear();
                break;
            case Fold::None:
                break;
            }
        }
        // Stopping is possible only between ticks: `nextTick` has already moved on, so leaving in
        // the middle of a tick would lose its remaining entries.
        if (deadline && r.nextTick % 64 == 0 && platform::Time::nowMs() >= deadline)
            return false;
    }
    // The minute still open has no later tick to close it. If the closed minutes already fill all
    // tiles, as when an own chat comes after the lecture log's last minute, its entries are added
    // to the last tile's list, because a list of its own would have no tile to be replayed into.
    QVariantList last = captureList();
    if (tiles > 0 && m_capCommandList.size() == tiles)
        m_capCommandList.last() << last;
    else
        m_capCommandList.append(std::move(last));
    r.folded = true;
    return true;
}

// Lists beyond the number of tiles are not replayed. Both cursors live in the rebuild, and
// `r.entry` advances before the entry runs, so a resumed slice neither repeats nor skips one. A
// repeated chat would be counted twice.
bool AnalysisLstViewController::replayUntil(qint64 deadline)
{
    if (!m_acHelper)
        return true;
    Rebuild& r = *m_rebuild;
    const int replayed = int(std::min<qsizetype>(m_capCommandList.size(), m_grpAnalysisList.size()));
    int done = 0;
    while (r.list < replayed) {
        m_tarCapNo = r.list + 1;
        const QVariantList& list = m_capCommandList[r.list];
        while (r.entry < list.size()) {
            const QVariant& entry = list[r.entry++];
            if (entry.isValid())
                m_acHelper->execCommand(entry.toMap());
            if (deadline && ++done % 64 == 0 && platform::Time::nowMs() >= deadline)
                return false;
        }
        ++r.list;
        r.entry = 0;
    }
    return true;
}

void AnalysisLstViewController::endRebuild()
{
    m_rebuild.reset();
    // The longest chat lists of the tiles set the graph's full height, so this has to follow the
    // replay that fills them.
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
    if (m_view)
        m_view->setProperty("buildOpacity", 0.0);
    m_buildTimer = platform::Time::scheduler().startOnce(BuildDelay, [this] {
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

// Ignored until the build is finished, because the tile list is still growing. Going from tiles
// 1-6 to 3-8 takes 1 and 2 out of sight, while 3-6 keep their state. An empty range, such as 1 to
// 0 with no tiles, empties the window.
void AnalysisLstViewController::showTiles(int first, int last)
{
    if (!m_built)
        return;
    const int n = int(m_grpAnalysisList.size());
    first = std::max(1, first);
    last = std::min(n, last);
    // Those that leave give back their ink before those that come draw theirs.
    for (int i = m_firstShown; i <= m_lastShown && i <= n; ++i) {
        if (i >= 1 && (i < first || i > last))
            m_grpAnalysisList[i - 1]->setInSight(false);
    }
    m_firstShown = first;
    m_lastShown = last;
    m_tilesInSight->show(m_grpAnalysisList, first, last);
    for (int i = first; i <= last; ++i)
        m_grpAnalysisList[i - 1]->setInSight(true);
}

void AnalysisLstViewController::showTileContent(QQuickItem* cap)
{
    const GrpAnalysis* tile = cap ? qobject_cast<GrpAnalysis*>(cap->property("grp").value<QObject*>()) : nullptr;
    if (!tile)
        return;
    if (auto* img = cap->findChild<BoardItem*>(QStringLiteral("activeImg")))
        img->setSource(tile->picture());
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

QRectF AnalysisLstViewController::activePictureRect() const
{
    return GrpAnalysis::letterbox(m_activePicture.size(), QSizeF(ActiveWidth, ActiveHeight));
}

void AnalysisLstViewController::init()
{
    m_built = false;
    m_tilesInSight->clear();
    m_firstShown = 0;
    m_lastShown = -1;
    // The tiles, then their captures, slice by slice.
    makeTiles(0);
    // `makeTiles(0)` has only removed the old tiles; the real count is set afterwards, so that
    // `buildSlice` makes them under its deadline.
    m_tilesToMake = getPagingTail();
    m_rebuild.reset();
    buildSlice();
}

// Runs the stages in order under one shared deadline and books itself again if any is unfinished.
// Finished stages return true at once on later calls, so no separate stage marker is needed. A
// null `m_rebuild` means the rebuild has yet to begin; it begins only when all tiles exist,
// because the fold compares its lists with the tile count.
void AnalysisLstViewController::buildSlice()
{
    m_buildTimer = 0;
    const qint64 deadline = platform::Time::nowMs() + SliceMs;
    bool done = makeTilesUntil(deadline);
    if (done && !m_rebuild)
        beginRebuild();
    done = done && foldUntil(deadline) && replayUntil(deadline);
    if (!done) {
        m_buildTimer = platform::Time::scheduler().startOnce(0, [this] { buildSlice(); }, this);
        return;
    }
    endRebuild();
    finishBuild();
}

void AnalysisLstViewController::finishBuild()
{
    const int n = grpAnalysisCount();
    const int m = int(m_nowTime);
    m_nowPlayingX = -1;
    m_scrollX = 0;
    if (m >= 0 && m < n) {
        // From the fourth minute on, the strip scrolls so that three tiles stay to the left of the
        // current one: minute 5 gives a marker at 127 * 5 + 50 = 685 and a scroll of 254.
        m_nowPlayingX = TileStep * m + 50;
        if (m > 3)
            m_scrollX = TileStep * (m - 3);
    }
    // The scene: the large capture (declared at its normal place and size) stays empty.
    m_activePicture = QImage();
    m_activeDraw->clear();
    m_activeSelectionVisible = false;
    // Set before the signal, since `showTiles` does nothing while it is false and a handler of
    // `builtChanged` may call it directly.
    m_built = true;
    emit builtChanged();
    emit selectionChanged();
    showActiveCapture();
    drawGraph();
    if (m_view)
        m_view->setProperty("buildOpacity", 1.0);
    if (m_creationEnd)
        m_creationEnd();
}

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
        // Each series starts and ends on the baseline y = h, which closes its outline; y grows
        // downwards, so a larger count gives a smaller y.
        for (QList<qreal>& series : m_graph)
            series << 0 << h;
        for (int i = 0; i < n; ++i) {
            const AnalysisCounts c = i < part.size() ? part[i] : AnalysisCounts{};
            const qreal x = TileStep * i + 51;
            // With 3 answers and a longest list of 12, y is 60 - 3 / 12 * 60 = 45. The test for
            // `most` also keeps the division from meeting zero.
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

// Rebuilds the large capture from the tile and its capture list; a number without a tile changes
// nothing. All markers are hidden first so that a single tile stays marked.
void AnalysisLstViewController::capClicker_clickHandler(int n)
{
    GrpAnalysis* tile = grpAnalysis(n);
    if (!tile)
        return;
    m_activePicture = tile->pictureShown() ? tile->picture() : QImage();
    for (GrpAnalysis* t : std::as_const(m_grpAnalysisList))
        t->setMarkerVisible(false);
    tile->setMarkerVisible(true);
    if (m_acHelper) {
        m_acHelper->do_canvas_erase(true);
        m_activeDraw->clear();
        // There may be fewer lists than tiles when the entries end before the lesson's set
        // duration; such a tile gets no strokes on the large capture.
        if (n - 1 < m_capCommandList.size()) {
            for (const QVariant& entry : std::as_const(m_capCommandList[n - 1])) {
                const QVariantMap record = entry.toMap();
                if (record.value(kDataList).toMap().value(kCommand).toString() != u"#canvas_displayStroke")
                    continue;
                // Only strokes are drawn again, by calling the handler directly with `large` set.
                // Replaying the whole list would add the chats to a tile and its counts a second
                // time.
                m_acHelper->setCmdData(record);
                m_acHelper->do_canvas_displaystroke(true);
            }
        }
    }
    m_activeSelectionVisible = tile->selectionVisible();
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
    // 1.5 has an exact binary form, so the comparison is dependable for a scale set from this
    // constant. Any other scale counts as not zoomed, and the tap zooms in.
    if (ViewHelper::scaleOf(zoom).x() == ACTCAP_ZOOM_IN_SCALE)
        ViewHelper::MoveAndReScaleCtrl(zoom, ACTCAP_ZOOM_NORMAL_X, ACTCAP_ZOOM_NORMAL_Y, ACTCAP_ZOOM_NORMAL_SCALE,
                                       ACTCAP_ZOOM_NORMAL_SCALE);
    else
        ViewHelper::MoveAndReScaleCtrl(zoom, ACTCAP_ZOOM_IN_X, ACTCAP_ZOOM_IN_Y, ACTCAP_ZOOM_IN_SCALE,
                                       ACTCAP_ZOOM_IN_SCALE);
}

void AnalysisLstViewController::tglFilter_valueCommitHandler(bool on)
{
    // Stored before `drawGraph`, which picks its counts and its full height by this value.
    m_filter = on ? QStringLiteral("all") : QStringLiteral("personal");
    for (GrpAnalysis* tile : std::as_const(m_grpAnalysisList))
        tile->showChatList(m_filter);
    emit filterChanged();
    drawGraph();
}

void AnalysisLstViewController::play_clickHandler(bool cancel)
{
    // Cleared before the exit function runs, so an opener that reads `SelectTime` there gets -1
    // for a cancel and the chosen minute for play.
    if (cancel)
        m_selectTime = -1;
    // The exit and the removal may delete this controller: nothing of it is used after.
    Function exit = m_exit;
    Function remove = m_remove;
    if (exit)
        exit();
    if (remove)
        remove();
}
