// What the student does on the lesson screen apart from taking part: the chat, the
// four-choice question and the response buttons, the screen modes and the video control
// bar, the gear menu with the writing delay, the board strip and the snapshots, and the
// end of the own participation when leaving.

#include "screens/lesson/LessonViewController.h"

#include "screens/BaseStreamHelper.h"
#include "screens/chat/ChatListModel.h"
#include "screens/chat/GrpResponse.h"
#include "screens/chat/LessonChat.h"
#include "screens/gear/LessonGearMenu.h"
#include "screens/layout/ScreenModeChanger.h"
#include "screens/strip/BoardSnapshot.h"
#include "screens/strip/ReadyStrip.h"

#include "engine/DrawPointer.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/net/NetworkHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/views/MenuCalloutView.h"
#include "shell/views/ViewHelper.h"

#include <QQuickItem>
#include <algorithm>
#include <memory>
#include <QQuickWindow>

namespace {

const QString kLive = QStringLiteral("#live");

} // namespace

// Builds the chat, the mode changer and the strip, and wires them to this controller through
// hooks. The chat list model and m_stageItemCtrl are passed as plain pointers, so both have to
// exist before this runs. Until it has run, m_chat, m_modes and m_strip are null, which is why the
// engine's entries test for them.
void LessonViewController::makeInteraction()
{
    // The hooks capture this and ask for the state when they are called, so a helper or a control
    // that is set or replaced later is picked up without wiring anything again. They are owned by
    // the controller's own members.
    LessonChat::Hooks hooks;
    hooks.initMode = [this] { return initMode(); };
    hooks.seeking = [this] { return seekFlg(); };
    hooks.studentSlot = [this] { return scHelper() && scHelper()->inStudentText(); };
    hooks.freeSpace = [] { return isFreeSpace(); };
    hooks.eraseBoards = [this] {
        if (StudentCommandHelper* helper = scHelper())
            helper->canvas_all_erase();
    };
    hooks.checkSession = [this] {
        // The answer to the session check can arrive after the lesson was left; the isRemoved()
        // test then keeps it from switching the view a second time.
        NetworkHelper::chkSession({}, [this] {
            if (!isRemoved())
                showFirstView();
        }, {}, this);
    };
    hooks.finishLesson = [this] { finishLesson(); };
    hooks.responseGraph = [this](const QString& msg) {
        logic()->setResponseGraph(msg, control(QStringLiteral("graphResponseAll")),
                                  control(QStringLiteral("graphResponseYes")),
                                  control(QStringLiteral("graphResponseNo")));
    };
    hooks.scrollToTop = [this] {
        if (QObject* list = control(QStringLiteral("areaShowChat")))
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    };
    hooks.updateStudentOrderList = [this] { updateStudentOrderList(); };
    hooks.sendCommand = [this](const QString& command, const QVariantMap& record) {
        if (ccHelper())
            ccHelper()->SendCommand(command, record);
    };
    hooks.clearSelectItemsOnly = [this](bool transparent) { clearSelectItemsOnly(transparent); };
    m_chat = std::make_unique<LessonChat>(lessonInfo(), logic(), m_chatList.get(), std::move(hooks));
    // The chat keeps the counts of the four-choice question; this signal is what brings them onto
    // the labels and bars.
    connect(m_chat.get(), &LessonChat::selectionTallyChanged, this, [this] { applySelectionTally(); });

    ScreenModeChanger::Hooks modes;
    modes.item = [this](const QString& id) { return item(id); };
    modes.pointer = [this] { return qobject_cast<DrawPointer*>(control(QStringLiteral("finger"))); };
    modes.firstSync = [this] { return ccHelper() && initMode(); };
    modes.screenMode = [this] { return screenMode(); };
    modes.hls = [this] { return lessonInfo()->StreamingType() == Const::STREAMING_TYPE_HLS; };
    // Three states give no rectangle: no stream helper, no video plane, or a video that is not
    // available. The empty optional lets the mode changer tell these from a plane that has a
    // place.
    modes.hlsViewPort = [this]() -> std::optional<QRectF> {
        platform::VideoPlane* plane = stageVideoPlane();
        if (!stHelper() || !plane || !available)
            return std::nullopt;
        return plane->viewPort();
    };
    modes.setHlsViewPort = [this](const QRectF& rect) {
        if (platform::VideoPlane* plane = stageVideoPlane())
            plane->setViewPort(rect);
    };
    modes.placeVideo = [this](const QRectF& rect) {
        if (liveVideo())
            LectureLogic::resizeLiveVideo(liveVideo(), rect, MOVIE_Y, control(QStringLiteral("liveVideoContainer")));
    };
    modes.fullScreen = [this](bool on) {
        QQuickWindow* window = view() ? view()->window() : nullptr;
        if (!window)
            return;
        const Qt::WindowStates states = window->windowStates();
        // The window states are kept only on the way into full screen. A maximised window goes to
        // maximised plus full screen and comes back maximised. If a second "on" were not ignored,
        // m_windowStates would take in the full-screen flag, and "off" would then restore full
        // screen.
        if (on && !(states & Qt::WindowFullScreen)) {
            m_windowStates = states;
            window->setWindowStates(states | Qt::WindowFullScreen);
        } else if (!on && (states & Qt::WindowFullScreen)) {
            window->setWindowStates(m_windowStates);
        }
    };
    modes.hideVideoSeek = [this] { hideVideoSeek(); };
    modes.visibleScreenItems = [this](bool visible) { visibleScreenItems(visible); };
    modes.selectionShown = [this] { return lessonInfo()->SelectionShow(); };
    modes.activeBoard = [this] { return lessonInfo()->ActiveWbNo(); };
    m_modes = std::make_unique<ScreenModeChanger>(m_stageItemCtrl.get(), std::move(modes));

    m_strip = std::make_unique<ReadyStrip>();
    connect(m_strip.get(), &ReadyStrip::snapMenuRequested, this, [this](QObject* thumbnail) {
        QObject* menu = control(QStringLiteral("configSnapShot"));
        auto* anchor = qobject_cast<QQuickItem*>(thumbnail);
        auto* parent = menu ? qobject_cast<QQuickItem*>(menu->parent()) : nullptr;
        // Without a menu or a thumbnail nothing opens. A menu whose parent is no item still opens,
        // at the place it already has.
        if (!menu || !anchor)
            return;
        if (parent) {
            // At the thumbnail's centre, kept inside the screen.
            const QPointF at = anchor->mapToItem(parent, QPointF(anchor->width() / 2, anchor->height() / 2));
            const double w = platform::Controls::get(menu, "width").toDouble();
            const double h = platform::Controls::get(menu, "height").toDouble();
            // In a parent 1000 wide, a menu 200 wide asked for at x = 900 lands at 800. The inner
            // max keeps the upper bound from going below 0 when the menu is larger than its
            // parent: std::clamp requires ordered bounds, and the menu then starts at 0.
            setCtl(menu, "x", std::clamp(at.x(), 0.0, std::max(0.0, parent->width() - w)));
            setCtl(menu, "y", std::clamp(at.y(), 0.0, std::max(0.0, parent->height() - h)));
        }
        QMetaObject::invokeMethod(menu, "open");
    });
}

// ---------------------------------------------------------------- chat

void LessonViewController::addChatMsg(const QString& name, const QString& msg, bool own,
                                      const std::optional<QString>& recipient)
{
    // The engine may deliver a message before makeInteraction() has run or after the removal; it
    // is dropped in both cases. A missing recipient reaches the chat as an empty string, so the
    // two can't be told apart there.
    if (m_chat && !isRemoved())
        m_chat->addChatMsg(name, msg, own, recipient.value_or(QString()));
}

void LessonViewController::sendMessage(const QString& text, const QString& to)
{
    if (m_chat && !isRemoved())
        m_chat->sendMessage(text, to);
}

// Collects the typed text and the chosen target and leaves the decision to LessonChat::sendExec;
// only the reaction to its result is handled here. The Enter key and the send button both end up
// in this method.
void LessonViewController::sendExec()
{
    if (!m_chat || isRemoved())
        return;
    QObject* input = control(QStringLiteral("chatInput"));
    const QString text = input ? platform::Controls::get(input, "text").toString() : QString();
    const int index = platform::Controls::get(control(QStringLiteral("chatSendTo")), "selectedIndex").toInt();
    // selectedIndex counts into m_chatTargets, so the view's list has to show the same names in
    // the same order. An index outside the list, such as -1 for no selection, gives an empty
    // target.
    const QString target = index >= 0 && index < m_chatTargets.size() ? m_chatTargets.at(index) : QString();
    switch (m_chat->sendExec(text, target)) {
    case LessonChat::SendResult::NotAllowed:
        showMsgNoUse(control(QStringLiteral("sendExec")), chatNoticeOffset());
        break;
    case LessonChat::SendResult::Nothing:
        break;
    case LessonChat::SendResult::Sent:
        // The input is emptied only after a message went out; a refused text stays in the field
        // for another try.
        setCtl(input, "text", QString());
        break;
    }
}

void LessonViewController::setChatSendList()
{
    if (isRemoved())
        return;
    const LessonChat::ChatTargets targets =
        LessonChat::chatSendList(lessonInfo()->ChatModePrv(), lessonInfo()->StudentList());
    // The new names must be stored and announced before the index is set below: the index belongs
    // to the new list, and chatSendTo_changeHandler() looks it up in m_chatTargets. An unchanged
    // list sends no signal, but its selection is still set again.
    if (targets.ids != m_chatTargets) {
        m_chatTargets = targets.ids;
        emit chatTargetsChanged();
    }
    setCtl(QStringLiteral("chatSendTo"), "selectedIndex", targets.selected);
    // A selection made by the program is committed like a tap.
    chatSendTo_changeHandler();
}

// With the chat area at y = 500 and a notice 60 high the result is 500 - 30 = 470, which centres
// the notice on the area's upper edge. A missing area or notice counts as 0, so without the area
// the offset is -30.
int LessonViewController::chatNoticeOffset() const
{
    QObject* notice = noUseTimerObject();
    const double chatY = item(QStringLiteral("areaChat")) ? item(QStringLiteral("areaChat"))->y() : 0;
    const double half = notice ? platform::Controls::get(notice, "height").toDouble() / 2 : 0;
    return int(chatY - half);
}

// The student's way to the chat list, from the label and from the gear menu. The permission is
// tested here and not in CtrlChatList(), so a direct call of that method switches the list even
// when the student may not.
void LessonViewController::clickChatList()
{
    if (!lessonInfo()->IsShowChatList()) {
        showMsgNoUse(control(QStringLiteral("lblChatList")), chatNoticeOffset());
        return;
    }
    CtrlChatList();
}

// The shutter covers the chat: visible means the chat is hidden. Its next state comes from the
// present one and the optional lock, and the label's text is taken from the same value so that the
// two stay in step.
void LessonViewController::CtrlChatList(std::optional<bool> lock)
{
    QObject* shutter = control(QStringLiteral("imgShutter"));
    if (!shutter || isRemoved())
        return;
    const bool shown = LessonChat::nextShutterShown(platform::Controls::get(shutter, "visible").toBool(), lock);
    setCtl(shutter, "visible", shown);
    setCtl(QStringLiteral("lblChatList"), "text", LessonChat::chatListLabel(shown));
}

void LessonViewController::applySelectionTally()
{
    const QStringList labels = m_chat->selectionLabels();
    const QList<int> widths = m_chat->selectionBarWidths();
    // Controls are numbered from 1, the lists from 0. value() yields an empty text or a width of 0
    // for a missing entry, so a short list blanks the rest instead of reading past its end.
    for (int n = 1; n <= Const::SELECT_ITEM_COUNT; ++n) {
        setCtl(control(QStringLiteral("labelSelection"), n), "text", labels.value(n - 1));
        setCtl(control(QStringLiteral("graphSelection"), n), "width", widths.value(n - 1));
    }
}

// Clears the choices in one of two ways. Transparent sets the opacity to 0 and leaves text and
// visibility alone; itemSelection_clickHandler() ignores taps on such a choice. Otherwise the
// choice is hidden and its text emptied, while its opacity stays as it was.
void LessonViewController::clearSelectItemsOnly(bool transparent)
{
    for (int n = 1; n <= Const::SELECT_ITEM_COUNT; ++n) {
        QObject* choice = control(QStringLiteral("itemSelection"), n);
        if (transparent) {
            setCtl(choice, "opacity", 0.0);
        } else {
            setCtl(choice, "visible", false);
            setCtl(choice, "text", QString());
        }
    }
}

// Ends the four-choice question as a whole: the area, the shown flag, the choices, then the counts
// and the record. The flag matters beyond this method, because the mode changer reads it through
// its selectionShown hook.
void LessonViewController::clearSelectItems()
{
    if (isRemoved())
        return;
    setCtl(QStringLiteral("areaSelection"), "visible", false);
    lessonInfo()->setSelectionShow(false);
    clearSelectItemsOnly(false);
    lessonInfo()->refreshSelectionCounts();
    lessonInfo()->refreshSelectionRecord();
}

void LessonViewController::setResponseInfo()
{
    // The response buttons keep this callback, so it holds a guarded pointer that turns null with
    // the controller. A pressed button's text goes out as a chat message without a target.
    const QPointer<LessonViewController> self(this);
    m_response->setResponseInfo(lessonInfo()->ResponseYesValues(), lessonInfo()->ResponseNoValues(),
                                [self](const QString& text) {
                                    if (self)
                                        self->sendMessage(text);
                                });
}

void LessonViewController::lblSendTo_clickHandler()
{
    fromView([this] {
        // The chat mode decides whether a target may be chosen at all. Where it may, a second tap
        // on the label closes the list again.
        if (!LessonChat::targetListOpens(lessonInfo()->ChatModePrv()))
            return;
        QObject* list = control(QStringLiteral("chatSendTo"));
        setCtl(list, "visible", !platform::Controls::get(list, "visible").toBool());
    });
}

void LessonViewController::chatInput_enterHandler()
{
    fromView([this] { sendExec(); });
}

void LessonViewController::sendExec_clickHandler()
{
    fromView([this] { sendExec(); });
}

void LessonViewController::chatSendTo_changeHandler()
{
    fromView([this] {
        const int index = platform::Controls::get(control(QStringLiteral("chatSendTo")), "selectedIndex").toInt();
        // An index outside the list leaves the label with the last valid name; the list is closed
        // either way.
        if (index >= 0 && index < m_chatTargets.size())
            setCtl(QStringLiteral("lblSendTo"), "text", m_chatTargets.at(index));
        setCtl(QStringLiteral("chatSendTo"), "visible", false);
    });
}

void LessonViewController::chatInput_clickHandler()
{
    // Typing goes on under the target list otherwise.
    fromView([this] { setCtl(QStringLiteral("chatSendTo"), "visible", false); });
}

void LessonViewController::chatSendTo_clickHandler()
{
    fromView([this] { setCtl(QStringLiteral("chatSendTo"), "visible", false); });
}

void LessonViewController::lblChatList_clickHandler()
{
    fromView([this] { clickChatList(); });
}

void LessonViewController::itemSelection_clickHandler(int choice)
{
    fromView([this, choice] {
        QObject* tapped = control(QStringLiteral("itemSelection"), choice);
        // A choice made transparent is still a visible item and still receives taps, so its
        // opacity has to be tested. The answer is sent as the choice's own text, through the same
        // path as a chat message.
        if (!tapped || platform::Controls::get(tapped, "opacity").toDouble() == 0)
            return;
        sendMessage(platform::Controls::get(tapped, "text").toString());
    });
}

// ---------------------------------------------------------------- screen modes

void LessonViewController::changeScreenMode(int mode)
{
    // Applies a mode without storing it. The caller sets screenMode first, because the mode
    // changer has a hook that reads the stored value.
    if (!m_modes || isRemoved())
        return;
    if (!m_modes->changeScreenMode(mode))
        initZoomFlg = true;
}

void LessonViewController::applyMode(LessonLayout::ModeTrigger trigger)
{
    // The next mode depends on the gesture, the present mode and the state of taking part. A
    // negative answer means that the gesture changes nothing, and neither the stored mode nor the
    // layout is touched.
    const int next = LessonLayout::nextScreenMode(trigger, screenMode(), joinMode());
    if (next < 0)
        return;
    setScreenMode(next);
    changeScreenMode(next);
}

void LessonViewController::reverseVideo(int mode)
{
    LectureLogic::reverseVideo(liveVideo(), mode);
}

void LessonViewController::visibleScreenItems(bool visible)
{
    // Shows or hides everything around the video in one go. The gear menu is closed in both
    // directions, and without data, so no menu action is run.
    for (const char* id : {"grpHeader", "areaChat", "grpSep", "areaReady", "areaActive", "areaActiveCtrl", "areaResponse"})
        setCtl(QString::fromLatin1(id), "visible", visible);
    closeCallout();
}

void LessonViewController::hideVideoSeek()
{
    setCtl(QStringLiteral("videoSeek"), "visible", false);
}

void LessonViewController::showCtrlVideoSeek(QQuickItem* area)
{
    QQuickItem* bar = item(QStringLiteral("videoSeek"));
    if (!bar || !area)
        return;
    // The same tap that shows the bar puts it away. Its place is therefore worked out afresh at
    // each showing and follows an area that has moved or changed size in between.
    if (bar->isVisible()) {
        bar->setVisible(false);
        return;
    }
    // Mapped into the bar's parent, the area's place already holds the header's 50 px.
    const QRectF r = area->mapRectToItem(bar->parentItem(), QRectF(0, 0, area->width(), area->height()));
    const QRectF placed = LessonLayout::videoSeekRect(r, bar->height(), false);
    bar->setX(placed.x());
    bar->setWidth(placed.width());
    bar->setY(placed.y());
    bar->setVisible(true);
}

void LessonViewController::videoClickCtrl_clickHandler()
{
    // The student video tiles lie above the tap area and take their own taps.
    fromView([this] {
        // The tap areas of video and board share one control bar, and the mode decides which of
        // them raises it: the board in mode 2, the video in the others.
        // areaActiveCtrl_clickHandler() holds the opposite test.
        if (screenMode() != 2)
            showCtrlVideoSeek(item(QStringLiteral("videoClickCtrl")));
    });
}

void LessonViewController::videoClickCtrl_doubleClickHandler()
{
    fromView([this] { applyMode(LessonLayout::ModeTrigger::VideoDoubleTap); });
}

void LessonViewController::grpMovieZoom_clickHandler()
{
    fromView([this] { applyMode(LessonLayout::ModeTrigger::VideoZoomButton); });
}

void LessonViewController::areaActiveCtrl_clickHandler()
{
    fromView([this] {
        if (screenMode() == 2)
            showCtrlVideoSeek(item(QStringLiteral("areaActive")));
    });
}

void LessonViewController::areaActiveCtrl_doubleClickHandler()
{
    fromView([this] { applyMode(LessonLayout::ModeTrigger::BoardDoubleTap); });
}

void LessonViewController::grpDrawZoom_clickHandler()
{
    fromView([this] { applyMode(LessonLayout::ModeTrigger::BoardZoomButton); });
}

// ---------------------------------------------------------------- gear menu and writing delay

MenuCalloutView* LessonViewController::gearMenu() const
{
    return m_gear;
}

void LessonViewController::imgConfig_clickHandler()
{
    fromView([this] {
        if (m_gear && m_gear->isOpen()) {
            closeCallout();
            return;
        }
        const QString mode = lessonInfo()->PlayMode();
        // The menu grows to show every entry, within what the screen has under the gear.
        QQuickItem* gear = item(QStringLiteral("imgConfig"));
        // Without a window or a gear item the design height stands in for the room. Otherwise it
        // is the overlay's height less the gear's lower edge: 768 high with the edge at 60 leaves
        // 708.
        double room = platform::AppWindow::DesignHeight;
        if (platform::AppWindow* window = ViewHelper::window(); window && gear)
            room = window->overlay()->height() - gear->mapToItem(window->overlay(), QPointF(0, gear->height())).y();
        const int count = int(gearEntries().size());
        // The entries are counted first because the height is fixed on opening. m_gear has to be
        // assigned before configCallout_openHandler() runs, since that fills the menu through
        // m_gear and returns at once when it is null.
        m_gear = MenuCalloutView::open(this, gear, LessonGearMenu::WIDTH, LessonGearMenu::fittingHeight(mode, count, room));
        configCallout_openHandler();
    });
}

void LessonViewController::configCallout_openHandler()
{
    fromView([this] {
        if (!m_gear)
            return;
        m_gear->refreshList(gearEntries());
    });
}

QVariantList LessonViewController::gearEntries() const
{
    QObject* shutter = control(QStringLiteral("imgShutter"));
    const bool chatHidden = shutter && platform::Controls::get(shutter, "visible").toBool();
    // The playback is asked only when a stream helper exists; without one the menu is built as for
    // a video that isn't playing.
    const bool plays = stHelper() && playback()->streamPlayFlg();
    return LessonGearMenu::entries(lessonInfo()->PlayMode(), plays, chatHidden);
}

void LessonViewController::configCallout_closeHandler() {}

// Closes the gear menu and then runs the chosen entry, if there is one. Empty data means closing
// only. After the removal the menu is still closed, but no action follows.
void LessonViewController::closeCallout(const QString& data)
{
    if (m_gear)
        m_gear->close();
    // Cleared before the action runs, because an action may leave the lesson or lay the screen out
    // again and should find no menu open.
    m_gear = nullptr;
    if (!data.isEmpty() && !isRemoved())
        gearAction(data);
}

void LessonViewController::gearAction(const QString& data)
{
    using LessonGearMenu::Action;
    switch (LessonGearMenu::actionOf(data)) {
    case Action::None:
        break;
    case Action::Reload:
        SyncAll();
        break;
    case Action::DrawFaster:
        drawFast();
        break;
    case Action::DrawSlower:
        drawSlow();
        break;
    case Action::Stop:
        if (stHelper())
            stHelper()->pause();
        break;
    case Action::Play:
        if (stHelper())
            stHelper()->resume();
        break;
    case Action::ChatList:
        // Goes through clickChatList() so that the permission test and its notice apply to the
        // menu as they do to the label.
        clickChatList();
        break;
    case Action::Analysis:
        btnAnalysis_clickHandler();
        break;
    case Action::Logout:
        // Logout and ReturnMenu both leave through leaveLesson() and differ only in the view that
        // its callback goes to.
        leaveLesson([] { ViewHelper::gotoFirstView(); });
        break;
    case Action::About:
        ViewHelper::showAboutDialog();
        break;
    case Action::ChangeState:
        changeState();
        break;
    case Action::ReturnMenu:
        leaveLesson([] { ViewHelper::gotoPrevView(); });
        break;
    }
}

void LessonViewController::drawFast()
{
    lessonInfo()->writingSpeedFaster();
}

void LessonViewController::drawSlow()
{
    lessonInfo()->writingSpeedSlower();
}

// ---------------------------------------------------------------- strip and snapshots

void LessonViewController::grpReadyScrollLeft_clickHandler()
{
    fromView([this] { m_strip->scroll(control(QStringLiteral("areaReadyScroller")), currentState(), false); });
}

void LessonViewController::grpReadyScrollRight_clickHandler()
{
    fromView([this] { m_strip->scroll(control(QStringLiteral("areaReadyScroller")), currentState(), true); });
}

void LessonViewController::readyGroup_mouseDownHandler(int board)
{
    fromView([this, board] { m_strip->press(control(QStringLiteral("readyGroup"), board)); });
}

void LessonViewController::readyGroup_mouseExitHandler(int)
{
    fromView([this] { m_strip->exit(); });
}

QObject* LessonViewController::snapSubTarget() const
{
    // The thumbnail the strip's snapshot menu was raised for is held by its menu timer;
    // lblSubSnapShot_clickHandler() reads it from here. Null before the strip is made.
    return m_strip ? m_strip->subSnapMenuTimer()->targetObject() : nullptr;
}

// Two things must be known before the feedback plays: that the picture is saved and what it looks
// like. They can come in either order, so both places set their flag and call play(), and the call
// that finds both flags set shows the picture.
void LessonViewController::saveSnapshot(const QVariantList& layers, const QString& feedback, QQuickItem* over,
                                        const QString& savedEffect)
{
    struct Shot {
        QImage picture;
        bool saved = false; // the camera roll or the documents folder has it
        bool made = false;  // the picture is known (a save to the folder ends before)
    };
    // Shared between this call and the callbacks, because the notice of a finished save can come
    // after this method has returned.
    auto shot = std::make_shared<Shot>();
    const QPointer<LessonViewController> self(this);
    // The item may be gone by the time the save ends. The picture is then not placed, but the
    // effect is still restarted.
    const QPointer<QQuickItem> place(over);
    // The feedback plays only once the picture is saved: the picture over the place it was
    // taken from.
    const auto play = [self, shot, feedback, place, savedEffect] {
        if (!self || self->isRemoved() || !shot->saved || !shot->made)
            return;
        QObject* image = self->control(feedback);
        if (image && place) {
            self->setCtl(image, "source", shot->picture);
            self->setCtl(image, "x", place->x());
            self->setCtl(image, "y", place->y());
            self->setCtl(image, "width", place->width());
            self->setCtl(image, "height", place->height());
        }
        if (QObject* effect = self->control(savedEffect))
            QMetaObject::invokeMethod(effect, "restart");
    };
    const std::optional<QImage> made = logic()->makeBitmapFromObject(
        layers,
        [self](const QString& reason) {
            if (self && !self->isRemoved())
                self->CommonLessonController::errorFunc(reason);
        },
        [shot, play] {
            shot->saved = true;
            play();
        });
    // No picture was made, so the made flag stays false and play() can't show anything, whatever
    // the callbacks report.
    if (!made)
        return;
    shot->picture = *made;
    shot->made = true;
    // If the save has already been reported, this call shows the feedback; otherwise it returns at
    // the saved flag and the later notice does so.
    play();
}

void LessonViewController::lblSubSnapShot_clickHandler()
{
    fromView([this] {
        QObject* target = snapSubTarget();
        // A number of 0 means that the target is no thumbnail: nothing is saved, but the menu is
        // closed all the same.
        if (const int n = ReadyStrip::thumbnailNumber(target)) {
            const BoardSnapshot::Lookup lookup = [this](const QString& id) { return control(id); };
            saveSnapshot(BoardSnapshot::thumbnailLayers(n, lookup), QStringLiteral("saveSubImage"),
                         qobject_cast<QQuickItem*>(target), QStringLiteral("savedCameraRollSub"));
        }
        if (QObject* menu = control(QStringLiteral("configSnapShot")))
            QMetaObject::invokeMethod(menu, "close");
    });
}

void LessonViewController::btnSnapShot_clickHandler()
{
    fromView([this] {
        const BoardSnapshot::Lookup lookup = [this](const QString& id) { return control(id); };
        // The board is the one active at the moment of the tap, and the feedback picture is laid
        // over the active area.
        saveSnapshot(BoardSnapshot::activeLayers(lessonInfo()->ActiveWbNo(), lookup), QStringLiteral("imgCameraRoll"),
                     item(QStringLiteral("areaActive")), QStringLiteral("savedCameraRoll"));
    });
}

