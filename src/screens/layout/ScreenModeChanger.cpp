#include "screens/layout/ScreenModeChanger.h"

#include "screens/layout/StageItemCtrl.h"

#include "engine/DrawPointer.h"
#include "shell/core/Const.h"
#include "shell/views/ViewHelper.h"

#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace {

const QStringList& boardIds()
{
    static const QStringList ids = [] {
        QStringList l;
        for (int n = 1; n <= 8; ++n)
            l << QStringLiteral("activeDraw") + QString::number(n);
        l << QStringLiteral("activeImgArea") << QStringLiteral("grpDrawArea");
        return l;
    }();
    return ids;
}

} // namespace

ScreenModeChanger::ScreenModeChanger(StageItemCtrl* stageItems, Hooks hooks, QObject* parent)
    : QObject(parent), m_stageItems(stageItems), m_hooks(std::move(hooks))
{
}

ScreenModeChanger::~ScreenModeChanger()
{
    for (platform::TimerId id : std::as_const(m_videoTimers))
        platform::Time::scheduler().cancel(id);
}

QQuickItem* ScreenModeChanger::item(const QString& id) const
{
    return m_hooks.item ? m_hooks.item(id) : nullptr;
}

int ScreenModeChanger::runningVideoSteps() const
{
    int n = 0;
    for (platform::TimerId id : m_videoTimers)
        n += platform::Time::scheduler().isActive(id) ? 1 : 0;
    return n;
}

bool ScreenModeChanger::changeScreenMode(int mode)
{
    if (m_hooks.firstSync && m_hooks.firstSync()) {
        m_initZoomFlg = true;
        return false;
    }
    if (m_hooks.hideVideoSeek)
        m_hooks.hideVideoSeek();
    const QSizeF stage = m_layout.stage;
    // The two columns lie side by side: the board column starts where the video column ends.
    auto width = [this](const char* id, double w) {
        if (QQuickItem* i = item(QString::fromLatin1(id)))
            i->setWidth(w);
        if (QQuickItem* left = item(QStringLiteral("leftGroup"))) {
            for (const char* next : {"rightGroup", "grpSep"})
                if (QQuickItem* i = item(QString::fromLatin1(next)))
                    i->setX(left->width());
        }
    };
    auto mainY = [this](double y) {
        if (QQuickItem* i = item(QStringLiteral("grpMain")))
            i->setY(y);
    };
    if (mode == 0) {
        width("leftGroup", m_layout.movieWidth);
        width("rightGroup", stage.width() - m_layout.movieWidth);
        mainY(LessonLayout::HEADER_HEIGHT);
        stepVideo(0);
        return true;
    }
    if (m_hooks.fullScreen)
        m_hooks.fullScreen(true);
    if (QQuickItem* icon = item(QStringLiteral("imgMovieZoom")))
        icon->setProperty("source", QStringLiteral("assets/zoomout.png"));
    if (m_hooks.visibleScreenItems)
        m_hooks.visibleScreenItems(false);
    if (mode == 1) {
        width("rightGroup", 0);
        mainY(0);
        m_stageItems->setMaxSize(item(QStringLiteral("videoClickCtrl")));
        stepVideo(1);
        if (QQuickItem* sel = item(QStringLiteral("areaSelection")))
            sel->setVisible(false);
        return true;
    }
    width("leftGroup", 0);
    mainY(0);
    m_stageItems->setMaxSize(item(QStringLiteral("areaActive")));
    m_stageItems->setMaxSize(item(QStringLiteral("areaSelection")));
    const QRectF full = m_layout.rectFull;
    const QSizeF d = m_layout.drawSize;
    const QPointF f(d.width() > 0 ? full.width() / d.width() : 0, d.height() > 0 ? full.height() / d.height() : 0);
    moveFinger([this](const QPointF& p, const QPointF& s) { return LessonLayout::fingerToFull(p, s, m_layout); });
    moveBoards(full.topLeft(), f, DRAW_ZOOM_CNT, FULL_ZOOM_DELAY);
    widenChoices(Const::SELECT_BUTTON_WIDTH_FULL, FULL_ZOOM_DELAY);
    if (QQuickItem* board = item(QStringLiteral("areaActive")))
        board->setVisible(true);
    return true;
}

void ScreenModeChanger::applyWaiting()
{
    if (!m_initZoomFlg)
        return;
    m_initZoomFlg = false;
    changeScreenMode(m_hooks.screenMode ? m_hooks.screenMode() : 0);
}

void ScreenModeChanger::stepVideo(int mode)
{
    const bool back = mode == 0;
    const bool hls = m_hooks.hls && m_hooks.hls();
    auto counter = std::make_shared<int>(back ? VIDEO_STEPS - 1 : 0);
    auto ticks = std::make_shared<int>(0);
    auto id = std::make_shared<platform::TimerId>(0);
    *id = platform::Time::scheduler().startRepeating(
        VIDEO_DELAY,
        [this, back, hls, counter, ticks, id] {
            const QRectF rect = m_layout.rectLists.value(*counter);
            const bool done = ++*ticks >= VIDEO_STEPS;
            if (hls) {
                const std::optional<QRectF> port = m_hooks.hlsViewPort ? m_hooks.hlsViewPort() : std::nullopt;
                if (back && (!port || *port == m_layout.rectNormal)) {
                    // Nothing left to step back: the normal layout comes at once.
                    platform::Time::scheduler().cancel(*id);
                    m_videoTimers.removeOne(*id);
                    setDefaulScreenMode();
                    return;
                }
                if (port && m_hooks.setHlsViewPort)
                    m_hooks.setHlsViewPort(rect);
            } else if (m_hooks.placeVideo) {
                m_hooks.placeVideo(rect);
            }
            *counter += back ? -1 : 1;
            if (done) {
                m_videoTimers.removeOne(*id);
                if (back && (!m_hooks.screenMode || m_hooks.screenMode() == 0))
                    setDefaulScreenMode();
            }
        },
        VIDEO_STEPS, this);
    m_videoTimers.append(*id);
}

void ScreenModeChanger::setDefaulScreenMode()
{
    if (m_hooks.fullScreen)
        m_hooks.fullScreen(false);
    if (m_hooks.visibleScreenItems)
        m_hooks.visibleScreenItems(true);
    QQuickItem* selection = item(QStringLiteral("areaSelection"));
    if (selection)
        selection->setVisible(m_hooks.selectionShown && m_hooks.selectionShown());
    m_stageItems->setDefaultSize(item(QStringLiteral("areaActive")));
    m_stageItems->setDefaultSize(selection);
    const double w = m_layout.drawSize.width();
    const double s = w > 0 ? m_stageItems->getCtrlWidth(QStringLiteral("areaActive")) / w : m_layout.baseScale;
    moveFinger([this, s](const QPointF& p, const QPointF& scale) {
        LessonLayout::StageLayout l = m_layout;
        l.baseScale = s;
        return LessonLayout::fingerToNormal(p, scale, l);
    });
    moveBoards(QPointF(0, 0), QPointF(s, s), DRAW_ZOOM_CNT, DRAW_ZOOM_DELAY);
    widenChoices(Const::SELECT_BUTTON_WIDTH_NORMAL, DRAW_ZOOM_DELAY);
    m_stageItems->setDefaultSize(item(QStringLiteral("videoClickCtrl")));
    if (QQuickItem* icon = item(QStringLiteral("imgMovieZoom")))
        icon->setProperty("source", QStringLiteral("assets/zoomin.png"));
}

QPointF ScreenModeChanger::boardScale(QQuickItem* board) const
{
    const QSizeF d = m_layout.drawSize;
    if (!board || d.width() <= 0 || d.height() <= 0)
        return QPointF(0, 0);
    return QPointF(board->width() / d.width(), board->height() / d.height());
}

void ScreenModeChanger::moveBoards(const QPointF& pos, const QPointF& scale, int steps, int delay)
{
    // A board's scale is its size over its own size: its stroke layer follows the item.
    const QSizeF d = m_layout.drawSize;
    for (const QString& id : boardIds())
        ViewHelper::MoveAndZoomCtrl(item(id), pos.x(), pos.y(), d.width() * scale.x(), d.height() * scale.y(), steps,
                                    delay);
}

void ScreenModeChanger::widenChoices(double width, int delay)
{
    for (int n = 1; n <= Const::SELECT_ITEM_COUNT; ++n)
        if (QQuickItem* choice = item(QStringLiteral("itemSelection") + QString::number(n)))
            ViewHelper::MoveAndZoomCtrl(choice, choice->x(), choice->y(), width, choice->height(), 2, delay);
}

void ScreenModeChanger::moveFinger(const std::function<QPointF(const QPointF&, const QPointF&)>& to)
{
    DrawPointer* finger = m_hooks.pointer ? m_hooks.pointer() : nullptr;
    if (!finger || !finger->isVisible())
        return;
    const int board = m_hooks.activeBoard ? m_hooks.activeBoard() : 1;
    const QPointF scale = boardScale(item(QStringLiteral("activeDraw") + QString::number(board)));
    if (scale.x() == 0 || scale.y() == 0)
        return;
    const QPointF p = to(QPointF(finger->x(), finger->y()), scale);
    finger->moveTo(p.x(), p.y());
}
