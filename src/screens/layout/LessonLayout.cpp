#include "screens/layout/LessonLayout.h"

#include "engine/LectureLogic.h"
#include "shell/core/Const.h"

#include <cmath>

namespace LessonLayout {

QString stateKey169()
{
    return QStringLiteral("state16_9");
}

QString stateKey43()
{
    return QStringLiteral("state4_3");
}

QString normalState(const QString& kept)
{
    return kept == stateKey43() ? stateKey43() : stateKey169();
}

QString nextState(const QString& current)
{
    return current == stateKey169() ? stateKey43() : stateKey169();
}

namespace {
const QString kStateKey = QStringLiteral("state");
}

QString keptState(const LectureLogic& logic)
{
    return normalState(logic.loadLocalSharedObjectData(kStateKey).toString());
}

QString changeState(const QString& current, LectureLogic& logic)
{
    const QString next = nextState(current);
    logic.saveLocalSharedObjectData(kStateKey, next);
    return next;
}

QRectF rectFull(const QSizeF& stage)
{
    const double h = stage.height();
    const int w = int(h / 3 * 4);
    const int x = int((stage.width() - w) / 2);
    return QRectF(x, 0, w, h);
}

ChatInputRow chatInputRow(int movieWidth)
{
    ChatInputRow row;
    row.wrapped = movieWidth < CHAT_WRAP_WIDTH;
    if (row.wrapped) {
        row.sendToPercentWidth = 120;
        row.sendMsgPos = QPointF(0, 60);
        row.chatBgHeight = 120;
        row.showChatWrapperY = 120;
    } else {
        row.sendToWidth = 111;
        row.sendMsgPos = QPointF(114, 0);
        row.chatBgHeight = 60;
        row.showChatWrapperY = 60;
    }
    return row;
}

StageLayout setStageCtrlSize(const QSizeF& stage, const QString& state, const ControlHeights& heights,
                             const QSizeF& drawSize, bool hls)
{
    StageLayout l;
    l.state = normalState(state);
    l.stage = stage;
    const bool wide = l.state == stateKey169();
    const double h = stage.height() - HEADER_HEIGHT;
    if (wide)
        l.stripHeight = h;

    double bh = h - heights.activeCtrl - heights.response;
    if (!wide)
        bh -= heights.ready;
    l.boardHeight = int(bh);
    l.boardWidth = int(double(l.boardHeight) / 3 * 4);

    double y = l.boardHeight;
    l.activeCtrlY = y;
    y += heights.activeCtrl;
    if (!wide) {
        l.readyY = y;
        y += heights.ready;
    }
    l.responseY = y;

    l.drawSize = drawSize;
    l.baseScale = drawSize.width() > 0 ? l.boardWidth / drawSize.width() : 0;

    l.movieWidth = int(stage.width() - l.boardWidth - (wide ? STRIP_WIDTH : 0));
    l.movieHeight = int(double(l.movieWidth) / 4 * 3);

    l.rectFull = rectFull(stage);
    l.rectLists = LectureLogic::createRectList(l.rectFull, MOVIE_X, hls ? MOVIE_Y : 0, l.movieWidth, l.movieHeight);
    l.rectNormal = l.rectLists.value(0);

    l.leftGroupWidth = l.movieWidth;
    l.rightGroupWidth = stage.width() - l.movieWidth;
    l.chatInput = chatInputRow(l.movieWidth);
    l.chatHeight = stage.height() - HEADER_HEIGHT - l.movieHeight;
    l.chatWidth = l.movieWidth;
    l.shutterHeight = l.chatHeight - l.chatInput.chatBgHeight - heights.chatList;
    l.shutterWidth = l.leftGroupWidth;
    return l;
}

ScreenGeometry normalGeometry(const StageLayout& layout, bool selectionShown)
{
    ScreenGeometry g;
    g.mode = 0;
    g.leftGroupWidth = layout.leftGroupWidth;
    g.rightGroupWidth = layout.rightGroupWidth;
    g.mainY = HEADER_HEIGHT;
    g.areaActive = QRectF(0, 0, layout.boardWidth, layout.boardHeight);
    g.areaSelection = g.areaActive;
    g.selectionVisible = selectionShown;
    g.videoClickCtrl = QRectF(0, 0, layout.movieWidth, layout.movieHeight);
    g.video = layout.rectNormal;
    g.boardPos = QPointF(0, 0);
    g.boardScale = QPointF(layout.baseScale, layout.baseScale);
    g.selectionItemWidth = Const::SELECT_BUTTON_WIDTH_NORMAL;
    g.zoomIcon = QStringLiteral("assets/zoomin.png");
    return g;
}

ScreenGeometry applyScreenMode(const ScreenGeometry& before, const StageLayout& layout, int mode,
                               bool selectionShown)
{
    if (mode == 0)
        return normalGeometry(layout, selectionShown);
    ScreenGeometry g = before;
    g.mode = mode;
    g.fullScreen = true;
    g.screenItemsVisible = false;
    g.zoomIcon = QStringLiteral("assets/zoomout.png");
    g.mainY = 0;
    const QRectF stage(0, 0, layout.stage.width(), layout.stage.height());
    if (mode == 1) {
        g.rightGroupWidth = 0;
        g.videoClickCtrl = stage;
        g.video = layout.rectFull;
        g.selectionVisible = false;
    } else {
        g.leftGroupWidth = 0;
        g.areaActive = stage;
        g.areaSelection = stage;
        g.boardPos = layout.rectFull.topLeft();
        g.selectionItemWidth = Const::SELECT_BUTTON_WIDTH_FULL;
        const QSizeF d = layout.drawSize;
        g.boardScale = d.width() > 0 && d.height() > 0
            ? QPointF(layout.rectFull.width() / d.width(), layout.rectFull.height() / d.height())
            : QPointF(0, 0);
    }
    return g;
}

QPointF fingerToFull(const QPointF& finger, const QPointF& scale, const StageLayout& layout)
{
    const QSizeF drawSize = layout.drawSize;
    const double off = Const::IMGFINGER_OFFSETX;
    const double fx = layout.rectFull.width() / drawSize.width();
    const double fy = layout.rectFull.height() / drawSize.height();
    return QPointF((finger.x() + off) / scale.x() * fx + layout.rectFull.x() - off,
                   finger.y() / scale.y() * fy + layout.rectFull.y());
}

QPointF fingerToNormal(const QPointF& finger, const QPointF& scale, const StageLayout& layout)
{
    const double off = Const::IMGFINGER_OFFSETX;
    const double s = layout.baseScale;
    return QPointF(((finger.x() + off) - layout.rectFull.x()) / scale.x() * s - off,
                   (finger.y() - layout.rectFull.y()) / scale.y() * s);
}

QPointF fingerRescaled(const QPointF& finger, const QPointF& scale, double s)
{
    const double off = Const::IMGFINGER_OFFSETX;
    return QPointF((finger.x() + off) / scale.x() * s - off, finger.y() / scale.y() * s);
}

int nextScreenMode(ModeTrigger trigger, int screenMode, int joinMode)
{
    switch (trigger) {
    case ModeTrigger::VideoDoubleTap:
    case ModeTrigger::VideoZoomButton:
        return screenMode > 0 ? 0 : 1;
    case ModeTrigger::BoardDoubleTap:
        if (joinMode == Const::JOIN_MODE_PEN)
            return -1;
        return screenMode > 0 ? 0 : 2;
    case ModeTrigger::BoardZoomButton:
        return screenMode > 0 ? 0 : 2;
    case ModeTrigger::LecturerVideoZoom:
        return 1;
    case ModeTrigger::LecturerBoardZoom:
        return 2;
    case ModeTrigger::LecturerZoomOff:
        return 0;
    }
    return -1;
}

QRectF videoSeekRect(const QRectF& area, double barHeight, bool headerShown)
{
    const double y = area.y() + area.height() - barHeight + (headerShown ? HEADER_HEIGHT : 0);
    return QRectF(area.x(), y, area.width(), barHeight);
}

} // namespace LessonLayout
