#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class LectureLogic;

// The lesson screen's geometry, computed apart from its items: the layout of each layout
// state for the heights the controls have, the video's step rectangles and what each
// screen mode puts where. The controller applies the results to the items.
namespace LessonLayout {

inline constexpr int HEADER_HEIGHT = 50;
inline constexpr int MOVIE_X = 0;
inline constexpr int MOVIE_Y = 50;
inline constexpr int STRIP_WIDTH = 140;
// Below this video width the chat input row wraps into two rows.
inline constexpr int CHAT_WRAP_WIDTH = 250;

QString stateKey169();
QString stateKey43();
// A kept state other than the two known ones counts as the initial one.
QString normalState(const QString& kept);
// changeState's switch: "state16_9" to "state4_3", anything else to "state16_9".
QString nextState(const QString& current);

// The state a new lesson screen opens in: the one kept on the device under "state".
QString keptState(const LectureLogic& logic);
// changeState: switches from current and keeps the new state at once; returns it.
QString changeState(const QString& current, LectureLogic& logic);

// The largest 4:3 box of the stage, centred.
QRectF rectFull(const QSizeF& stage);

// The heights of the controls the layout reads, as the view has laid them out.
struct ControlHeights {
    double activeCtrl = 0; // board control bar areaActiveCtrl
    double response = 0;   // areaResponse
    double ready = 0;      // the strip areaReady, read in "state4_3" only
    double chatList = 0;   // the chat list label lblChatList
};

struct ChatInputRow {
    bool wrapped = false;
    double sendToPercentWidth = -1; // grpSendTo's percent width when wrapped, else -1
    double sendToWidth = -1;        // grpSendTo's width when one row, else -1
    QPointF sendMsgPos;             // grpSendMsg
    double chatBgHeight = 0;        // areaChatBG
    double showChatWrapperY = 0;    // grpShowChatWrapper
};
ChatInputRow chatInputRow(int movieWidth);

// Result of setStageCtrlSize for one state.
struct StageLayout {
    QString state;
    QSizeF stage;
    double stripHeight = -1;   // set only in "state16_9": the stage height less the header
    int boardHeight = 0;       // areaActive and areaSelection
    int boardWidth = 0;
    double activeCtrlY = 0;
    double readyY = -1;        // "state4_3" only
    double responseY = 0;
    QSizeF drawSize;           // one board's full size (activeDraw1)
    double baseScale = 0;      // boards' scale in mode 0 (board width / activeDraw1 width)
    int movieWidth = 0;
    int movieHeight = 0;
    QRectF rectFull;
    QList<QRectF> rectLists;   // the video's four step rectangles, normal first
    QRectF rectNormal;
    double leftGroupWidth = 0;
    double rightGroupWidth = 0;
    ChatInputRow chatInput;
    double chatHeight = 0;     // areaChat
    double chatWidth = 0;
    double shutterHeight = 0;  // imgShutter and the shutter effects
    double shutterWidth = 0;
};

// drawSize is the full size of one board (activeDraw1); hls puts the video under the header
// on the hardware plane.
StageLayout setStageCtrlSize(const QSizeF& stage, const QString& state, const ControlHeights& heights,
                             const QSizeF& drawSize, bool hls);

// Where one screen mode puts the zoomable parts. A mode sets only some of them and leaves
// the others as the mode before left them (the lecturer may switch from 1 straight to 2).
struct ScreenGeometry {
    int mode = 0;
    bool fullScreen = false;
    bool screenItemsVisible = true;
    double leftGroupWidth = 0;
    double rightGroupWidth = 0;
    double mainY = HEADER_HEIGHT;
    QRectF areaActive;
    QRectF areaSelection;
    bool selectionVisible = false;
    QRectF videoClickCtrl;
    QRectF video;             // the video's rectangle once its steps have run
    QPointF boardPos;         // the eight boards, activeImgArea and grpDrawArea
    QPointF boardScale;
    double selectionItemWidth = 320;
    QString zoomIcon;
};

// The geometry of mode 0 right after the layout computation.
ScreenGeometry normalGeometry(const StageLayout& layout, bool selectionShown);
// The geometry after changeScreenMode(mode) has run all its steps, starting from before.
ScreenGeometry applyScreenMode(const ScreenGeometry& before, const StageLayout& layout, int mode,
                               bool selectionShown);

// The pointer image keeps its board point when the boards rescale; scale is the active
// board's scale before the change.
QPointF fingerToFull(const QPointF& finger, const QPointF& scale, const StageLayout& layout);
QPointF fingerToNormal(const QPointF& finger, const QPointF& scale, const StageLayout& layout);
QPointF fingerRescaled(const QPointF& finger, const QPointF& scale, double s);

// What the student's controls and the lecturer's commands switch to.
enum class ModeTrigger {
    VideoDoubleTap,
    VideoZoomButton,
    BoardDoubleTap,
    BoardZoomButton,
    LecturerVideoZoom,
    LecturerBoardZoom,
    LecturerZoomOff,
};
// The new mode, or -1 when the trigger is ignored (a board double tap during pen
// participation).
int nextScreenMode(ModeTrigger trigger, int screenMode, int joinMode);

// The video control bar: x and width of the area, its bottom on the area's bottom, 50
// lower while the header shows.
QRectF videoSeekRect(const QRectF& area, double barHeight, bool headerShown);

} // namespace LessonLayout
