#include "engine/StudentCommandHelper.h"

#include "engine/BoardItem.h"
#include "engine/CommandBodies.h"
#include "engine/CommandParser.h"
#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "engine/ILessonViewController.h"
#include "engine/IStudentLessonViewController.h"
#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"

#include "platform/time/Guard.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"
#include "shell/text/MessageResource.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"

#include <QImage>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

const QString kDataList = QStringLiteral("#datalist");
const QString kCommand = QStringLiteral("#command");
const QString kData = QStringLiteral("#data");
const QString kLive = QStringLiteral("#live");
const QString kDL = QStringLiteral("#DL");
const QString kKoushi = QStringLiteral("koushi");

constexpr int kBoards = 8;
constexpr int kChoices = 4;

// The on-demand video commands that the download mode does not run.
const QStringList& dlExclusionCmdList()
{
    static const QStringList list{QStringLiteral("#playondemand"), QStringLiteral("#pauseondemand"),
                                  QStringLiteral("#stopondemand"), QStringLiteral("#seekondemand"),
                                  QStringLiteral("#resumeondemand")};
    return list;
}

// Commands written into the participation slots, matched as the caller spells them.
const QStringList& joinCmdList()
{
    static const QStringList list{QStringLiteral("#startstudentdraw"), QStringLiteral("#endstudentdraw"),
                                  QStringLiteral("#startstudentmovie"), QStringLiteral("#endstudentmovie"),
                                  QStringLiteral("#endstudentupload"),
                                  QStringLiteral("#canvas_displayStroke_student")};
    return list;
}

// What a text from a student's slot may run: chat display and the status request.
const QStringList& canvasSlotHandlers()
{
    static const QStringList list{QStringLiteral("do_showstudentsrespons"),
                                  QStringLiteral("do_showprivstudentsrespons"),
                                  QStringLiteral("do_getcurrentstatus")};
    return list;
}

// The stroke layers of the lecturer's boards, large and thumbnail.
bool isBoardInkLayer(const QString& layer)
{
    return layer.startsWith(u"activeDraw") || layer.startsWith(u"readyDraw");
}

bool validBoard(int n)
{
    return n >= 1 && n <= kBoards;
}

bool isLoaded(const QVariant& picture)
{
    return picture.typeId() == QMetaType::QImage;
}

qreal thicknessOf(const QString& member)
{
    if (member == u"(member 12 of castLib 2)")
        return 4;
    if (member == u"(member 2 of castLib 2)")
        return 32;
    return 2;
}

// Stands in for a screen without the controller operations: every step is skipped.
class NoController : public ILessonViewController
{
protected:
    QObject* findControl(const QString&) const override { return nullptr; }
};

NoController& noController()
{
    static NoController none;
    return none;
}

} // namespace

StudentCommandHelper::StudentCommandHelper(ILessonScreen* target, const QString& userId,
                                           const QString& slotPrefix, const QString& url,
                                           const QString& id, ReceiveCallback revFunc,
                                           BoardCallback setWbFunc, AfterInitCallback setAfterInitFunc,
                                           ICommandChannel::Factory channelFactory, QObject* parent)
    : CommandControlHelper(target, userId, slotPrefix, url, id, std::move(revFunc), std::move(setWbFunc),
                           setAfterInitFunc, std::move(channelFactory), parent)
    , m_replays(bool(setAfterInitFunc))
{
#define SORVANTI_HANDLER(name) registerHandler(QStringLiteral(#name), &StudentCommandHelper::name)
    SORVANTI_HANDLER(do_sendsetspritemember);
    SORVANTI_HANDLER(do_sendshowsprite);
    SORVANTI_HANDLER(do_hidesprite);
    SORVANTI_HANDLER(do_hideallsprites);
    SORVANTI_HANDLER(do_setwbno);
    SORVANTI_HANDLER(do_reacquisition);
    SORVANTI_HANDLER(do_sendsetcurrentstatus);
    SORVANTI_HANDLER(do_canvas_displaystroke);
    SORVANTI_HANDLER(do_canvas_displaystroke_student);
    SORVANTI_HANDLER(do_canvas_erase);
    SORVANTI_HANDLER(do_showstudentsrespons);
    SORVANTI_HANDLER(do_showprivstudentsrespons);
    SORVANTI_HANDLER(do_disablechat);
    SORVANTI_HANDLER(do_enablechat);
    SORVANTI_HANDLER(do_enableprivatechat);
    SORVANTI_HANDLER(do_disableprivatechat);
    SORVANTI_HANDLER(do_privatechattokoushi);
    SORVANTI_HANDLER(do_shutterlock);
    SORVANTI_HANDLER(do_shutterunlock);
    SORVANTI_HANDLER(do_setlecturetitle);
    SORVANTI_HANDLER(do_showselectionlist);
    SORVANTI_HANDLER(do_hideselectionlist);
    SORVANTI_HANDLER(do_hideselection);
    SORVANTI_HANDLER(do_playondemand);
    SORVANTI_HANDLER(do_stopondemand);
    SORVANTI_HANDLER(do_pauseondemand);
    SORVANTI_HANDLER(do_seekondemand);
    SORVANTI_HANDLER(do_resumeondemand);
    SORVANTI_HANDLER(do_sendchangertmpurl);
    SORVANTI_HANDLER(do_sendchangehlsurl);
    SORVANTI_HANDLER(do_reversemovie);
    SORVANTI_HANDLER(do_videozoom);
    SORVANTI_HANDLER(do_whiteboardzoom);
    SORVANTI_HANDLER(do_zoomoff);
    SORVANTI_HANDLER(do_allowstudentdraw);
    SORVANTI_HANDLER(do_allowstudentmovie);
    SORVANTI_HANDLER(do_allowstudentupload);
    SORVANTI_HANDLER(do_uploadapproval);
    SORVANTI_HANDLER(do_uploadresponse);
    SORVANTI_HANDLER(do_startstudentmovie);
    SORVANTI_HANDLER(do_endstudentdraw);
    SORVANTI_HANDLER(do_endstudentmovie);
    SORVANTI_HANDLER(do_endstudentupload);
    SORVANTI_HANDLER(do_zoomstudentmovie);
    SORVANTI_HANDLER(do_zoomoutstudentmovie);
    SORVANTI_HANDLER(do_getcurrentstatus);
#undef SORVANTI_HANDLER

#define SORVANTI_SENDER(name) registerSender(QStringLiteral(#name), &StudentCommandHelper::name)
    SORVANTI_SENDER(send_getcurrentstatus);
    SORVANTI_SENDER(send_startstudentdraw);
    SORVANTI_SENDER(send_startstudentmovie);
    SORVANTI_SENDER(send_endstudentdraw);
    SORVANTI_SENDER(send_endstudentmovie);
    SORVANTI_SENDER(send_endstudentupload);
    SORVANTI_SENDER(send_canvas_displaystroke_student);
    SORVANTI_SENDER(send_showstudentsrespons);
    SORVANTI_SENDER(send_showprivstudentsrespons);
#undef SORVANTI_SENDER
}

StudentCommandHelper::~StudentCommandHelper()
{
    // Nothing that waits may run against a removed screen.
    auto& scheduler = platform::Time::scheduler();
    scheduler.cancel(m_waitTimer);
    scheduler.cancel(m_responseTimer);
}

// ---- access to the screen and the record ----

ILessonViewController* StudentCommandHelper::ctl() const
{
    if (auto* c = dynamic_cast<ILessonViewController*>(target()))
        return c;
    return &noController();
}

IStudentLessonViewController* StudentCommandHelper::studentCtl() const
{
    return dynamic_cast<IStudentLessonViewController*>(target());
}

LessonViewInfo* StudentCommandHelper::info() const
{
    if (LessonViewInfo* model = ctl()->lessonInfo())
        return model;
    if (!m_fallbackInfo)
        const_cast<StudentCommandHelper*>(this)->m_fallbackInfo =
            std::make_unique<LessonViewInfo>(QString(), QString());
    return m_fallbackInfo.get();
}

QString StudentCommandHelper::ownId() const
{
    if (const auto own = SystemParams::UserInfo())
        return own->Id();
    return userId();
}

bool StudentCommandHelper::isLive() const
{
    return info()->PlayMode() == kLive;
}

QVariantMap StudentCommandHelper::message() const
{
    return cmdData().value(kDataList).toMap();
}

QVariantMap StudentCommandHelper::data() const
{
    return message().value(kData).toMap();
}

QString StudentCommandHelper::dataText(const QString& key) const
{
    return data().value(key).toString();
}

int StudentCommandHelper::dataInt(const QString& key) const
{
    return CommandParser::intValue(data().value(key));
}

QObject* StudentCommandHelper::control(const QString& id) const
{
    return target() ? target()->control(id) : nullptr;
}

QObject* StudentCommandHelper::control(const QString& stem, int n) const
{
    return control(stem + QString::number(n));
}

void StudentCommandHelper::setProp(const QString& id, const char* name, const QVariant& value) const
{
    // A screen without the control skips the write; a control that refuses it is a fault.
    platform::Controls::set(control(id), name, value);
}

bool StudentCommandHelper::initMode() const
{
    return channel() && channel()->initMode();
}

bool StudentCommandHelper::doCommand()
{
    if (info()->PlayMode() == kDL) {
        const QString command = message().value(kCommand).toString();
        if (dlExclusionCmdList().contains(command, Qt::CaseInsensitive))
            return false;
    }
    return CommandControlHelper::doCommand();
}

// ---- board pictures and the active board ----

void StudentCommandHelper::setMainWb(int n)
{
    if (n != info()->ActiveWbNo())
        return;
    QObject* thumb = control(QStringLiteral("readyImg"), n);
    if (!thumb)
        return;
    setProp(QStringLiteral("activeImg"), "source", platform::Controls::get(thumb, "source"));
    setProp(QStringLiteral("activeImg"), "visible", platform::Controls::get(thumb, "visible"));
}

bool StudentCommandHelper::do_sendsetspritemember()
{
    const int n = dataInt(QStringLiteral("#wbno"));
    if (!validBoard(n))
        return false;
    LessonViewInfo* model = info();
    const QString name = dataText(QStringLiteral("#name"));
    const QVariant picture = model->ImageFiles().value(name);
    if (isLoaded(picture))
        setProp(QStringLiteral("readyImg") + QString::number(n), "source", picture);
    QVariantMap names = model->ImageShowName();
    names.insert(QString::number(n), name);
    model->setImageShowName(names);
    setMainWb(n);
    return true;
}

bool StudentCommandHelper::do_sendshowsprite()
{
    const int n = dataInt(QStringLiteral("#wbno"));
    if (!validBoard(n))
        return false;
    setProp(QStringLiteral("readyImg") + QString::number(n), "visible", true);
    QVariantMap status = info()->ImageShowStatus();
    status.insert(QString::number(n), 1);
    info()->setImageShowStatus(status);
    setMainWb(n);
    return true;
}

bool StudentCommandHelper::do_hidesprite()
{
    const int n = dataInt(QStringLiteral("#Option"));
    if (!validBoard(n))
        return false;
    setProp(QStringLiteral("readyImg") + QString::number(n), "visible", false);
    QVariantMap status = info()->ImageShowStatus();
    status.remove(QString::number(n));
    info()->setImageShowStatus(status);
    setMainWb(n);
    return true;
}

bool StudentCommandHelper::do_hideallsprites()
{
    QVariantMap status = info()->ImageShowStatus();
    for (int n = 1; n <= kBoards; ++n) {
        setProp(QStringLiteral("readyImg") + QString::number(n), "visible", false);
        status.remove(QString::number(n));
    }
    info()->setImageShowStatus(status);
    setProp(QStringLiteral("activeImg"), "visible", false);
    return true;
}

bool StudentCommandHelper::do_setwbno()
{
    const int n = dataInt(QStringLiteral("#Option"));
    if (!validBoard(n) || !target())
        return false;
    target()->setActiveWb(n);
    return true;
}

void StudentCommandHelper::rereadBoardImages(bool thenUpload)
{
    QVariantMap upload;
    if (thenUpload) {
        upload = {{QStringLiteral("url"), dataText(QStringLiteral("#url"))},
                  {QStringLiteral("imageFileName"), dataText(QStringLiteral("#imageFileName"))},
                  {QStringLiteral("labelName"), dataText(QStringLiteral("#labelName"))},
                  {QStringLiteral("studentName"), dataText(QStringLiteral("#id"))}};
    }
    ReadKVFFile::readFiles(
        info()->WbLib(),
        [this, thenUpload, upload](const QString& text) {
            ctl()->cbReadFiles(text);
            if (thenUpload)
                ctl()->uploadExecution(upload);
        },
        this);
}

bool StudentCommandHelper::do_reacquisition()
{
    if (initMode())
        return false;
    rereadBoardImages(false);
    return true;
}

bool StudentCommandHelper::do_sendsetcurrentstatus()
{
    if (!isLive() || CommandParser::unquoted(dataText(QStringLiteral("#to"))) != ownId())
        return false;
    const QVariantMap inner = data().value(kData).toMap();
    LessonViewInfo* model = info();
    const QVariantMap files = model->ImageFiles();
    QVariantMap status = model->ImageShowStatus();
    QVariantMap names = model->ImageShowName();
    for (int n = 1; n <= kBoards; ++n) {
        const QString key = QString::number(n);
        const QString thumb = QStringLiteral("readyImg") + key;
        if (CommandParser::intValue(inner.value(QStringLiteral("#wbspritevisible") + key)) == 1) {
            setProp(thumb, "visible", true);
            status.insert(key, 1);
        } else {
            setProp(thumb, "visible", false);
            status.remove(key);
        }
        const QString name = inner.value(QStringLiteral("#wbSprite") + key).toString();
        const QVariant picture = files.value(name);
        if (!name.isEmpty() && isLoaded(picture)) {
            setProp(thumb, "source", picture);
            names.insert(key, name);
        } else {
            setProp(thumb, "source", QImage());
            names.remove(key);
        }
    }
    model->setImageShowStatus(status);
    model->setImageShowName(names);

    const int wb = CommandParser::intValue(inner.value(QStringLiteral("#wbno")));
    if (validBoard(wb) && target())
        target()->setActiveWb(wb);

    if (model->StreamingType() == u"#HLS") {
        if (inner.contains(QStringLiteral("#hlsurl")))
            chgPlayMovieHls(inner.value(QStringLiteral("#hlsurl")).toString());
    } else if (inner.contains(QStringLiteral("#slv")) && inner.contains(QStringLiteral("#lv"))) {
        chgPlayMovieRtmp(inner.value(QStringLiteral("#slv")).toString(),
                         inner.value(QStringLiteral("#lv")).toString());
    }
    return true;
}

void StudentCommandHelper::chgPlayMovieHls(const QString& address)
{
    LessonViewInfo* model = info();
    if (address == model->MovieUrl())
        return;
    model->setChgMovieUrl(address);
    ctl()->connectStream();
}

void StudentCommandHelper::chgPlayMovieRtmp(const QString& server, const QString& stream)
{
    LessonViewInfo* model = info();
    if (server == model->MovieRtmpSlv() && stream == model->MovieRtmpLv())
        return;
    model->setChgMovieSlv(server);
    model->setChgMovieLv(stream);
    ctl()->connectStream();
}

// ---- strokes and erasing ----

void StudentCommandHelper::record(const QString& word)
{
    // Without the after-synchronisation callback nothing would ever replay the record.
    if (!m_replays)
        return;
    m_drawInitInfo[info()->ActiveWbNo()].append(
        QVariantMap{{QStringLiteral("word"), word}, {QStringLiteral("record"), cmdData()}});
}

DrawItem* StudentCommandHelper::drawerFor(const QString& layerName, const QString& mergeName,
                                          bool withPointer)
{
    auto* layer = BoardItem::layerOf(control(layerName));
    if (!layer)
        return nullptr;
    DrawItem* item = m_drawCtrls.value(layerName);
    if (!item) {
        DrawPointer* pointer =
            withPointer ? qobject_cast<DrawPointer*>(control(QStringLiteral("finger"))) : nullptr;
        item = new DrawItem(layer, info()->WbbgColor(), pointer, false, this);
        item->setMargeImage(BoardItem::layerOf(control(mergeName)));
        m_drawCtrls.insert(layerName, item);
    }
    return item;
}

DrawItem::StrokeArgs StudentCommandHelper::strokeArgs(const QVariantMap& stroke)
{
    const QVariantMap options = stroke.value(QStringLiteral("#options")).toMap();
    const auto rgb = getColorRGB(options.value(QStringLiteral("#color")));
    DrawItem::StrokeArgs args;
    args.points = stroke.value(QStringLiteral("#strokelist")).toList();
    args.color = quint32(rgb[0]) << 16 | quint32(rgb[1]) << 8 | quint32(rgb[2]);
    args.thickness = thicknessOf(stroke.value(QStringLiteral("#member")).toString());
    args.ink = CommandParser::intValue(options.value(QStringLiteral("#ink")));
    return args;
}

void StudentCommandHelper::drawOn(const QString& layerName, const QString& mergeName, bool withPointer,
                                  const QVariantMap& stroke, int drawingTime)
{
    DrawItem* item = drawerFor(layerName, mergeName, withPointer);
    if (!item)
        return;
    const DrawItem::StrokeArgs args = strokeArgs(stroke);
    item->drawStart(args.points, args.color, args.thickness, args.ink, drawingTime);
}

void StudentCommandHelper::draw_canvas(const QVariantMap& stroke, const QString& fullLayer,
                                       const QString& fullMerge, const QString& thumbLayer,
                                       const QString& thumbMerge, bool atOnce)
{
    if (!atOnce && !initMode() && ctl()->seekFlg()) {
        // A seek replays the log's strokes in one go: they are handed to their drawers
        // together once the replay is back in the event loop, and drawn off the UI thread.
        const bool onScreen = fullLayer == u"grpDrawArea"
            || fullLayer == QStringLiteral("activeDraw") + QString::number(info()->ActiveWbNo());
        collectSeekStroke(fullLayer, fullMerge, true, stroke, onScreen);
        collectSeekStroke(thumbLayer, thumbMerge, false, stroke, onScreen);
        return;
    }
    flushSeekStrokes();
    const int drawingTime = (atOnce || ctl()->seekFlg() || initMode()) ? 0 : Const::DRAWING_LINE_TIME;
    drawOn(fullLayer, fullMerge, true, stroke, drawingTime);
    drawOn(thumbLayer, thumbMerge, false, stroke, drawingTime);
}

void StudentCommandHelper::collectSeekStroke(const QString& layerName, const QString& mergeName,
                                             bool withPointer, const QVariantMap& stroke, bool onScreen)
{
    DrawItem* item = drawerFor(layerName, mergeName, withPointer);
    if (!item)
        return;
    auto it = std::find_if(m_seekStrokes.begin(), m_seekStrokes.end(),
                           [item](const SeekBatch& b) { return b.item == item; });
    if (it == m_seekStrokes.end()) {
        m_seekStrokes.append({item, onScreen, {}});
        it = m_seekStrokes.end() - 1;
    }
    it->strokes.append(strokeArgs(stroke));
    if (!m_seekFlushPosted) {
        m_seekFlushPosted = true;
        QMetaObject::invokeMethod(this, "seekReplayDone", Qt::QueuedConnection);
    }
}

void StudentCommandHelper::seekReplayDone()
{
    m_seekFlushPosted = false;
    flushSeekStrokes();
}

void StudentCommandHelper::flushSeekStrokes()
{
    if (m_seekStrokes.isEmpty())
        return;
    QList<SeekBatch> batches = std::exchange(m_seekStrokes, {});
    // The layers on screen first.
    std::stable_partition(batches.begin(), batches.end(), [](const SeekBatch& b) { return b.onScreen; });
    for (SeekBatch& b : batches)
        b.item->drawAtOnceInBackground(std::move(b.strokes));
}

bool StudentCommandHelper::do_canvas_displaystroke()
{
    if (initMode()) {
        record(QStringLiteral("canvas_displaystroke"));
        return true;
    }
    if (m_inkHeld)
        return true;
    const QString n = QString::number(info()->ActiveWbNo());
    draw_canvas(data(), QStringLiteral("activeDraw") + n, QStringLiteral("imgDrawArea") + n,
                QStringLiteral("readyDraw") + n, QStringLiteral("imgReadyDrawArea") + n, false);
    return true;
}

bool StudentCommandHelper::do_canvas_displaystroke_student()
{
    if (initMode()) {
        record(QStringLiteral("canvas_displaystroke_student"));
        return true;
    }
    // The screen drew the student's own strokes while they were made.
    if (isLive() && CommandParser::unquoted(dataText(QStringLiteral("#from"))) == ownId())
        return false;
    const QString n = QString::number(info()->ActiveWbNo());
    draw_canvas(data(), QStringLiteral("grpDrawArea"), QStringLiteral("imgDrawArea"),
                QStringLiteral("readyGrp") + n, QStringLiteral("readyKeepDraw") + n, false);
    return true;
}

void StudentCommandHelper::eraseBoard(int n)
{
    flushSeekStrokes();
    if (!validBoard(n))
        return;
    const QString b = QString::number(n);
    // erase() also drops the strokes still queued, so none appears after the erase.
    for (const QString& layer : {QStringLiteral("activeDraw") + b, QStringLiteral("grpDrawArea"),
                                 QStringLiteral("readyDraw") + b, QStringLiteral("readyGrp") + b}) {
        if (m_inkHeld && isBoardInkLayer(layer))
            continue;
        if (DrawItem* item = m_drawCtrls.value(layer))
            item->erase();
    }
    for (const QString& picture : {QStringLiteral("imgDrawArea") + b, QStringLiteral("imgDrawArea"),
                                   QStringLiteral("imgReadyDrawArea") + b, QStringLiteral("readyKeepDraw") + b}) {
        if (auto* layer = BoardItem::layerOf(control(picture)))
            layer->clear();
    }
    setProp(QStringLiteral("finger"), "visible", false);
}

bool StudentCommandHelper::do_canvas_erase()
{
    const int n = info()->ActiveWbNo();
    if (initMode()) {
        m_drawInitInfo[n] = QVariantList();
        return true;
    }
    eraseBoard(n);
    return true;
}

StudentCommandHelper::BoardInk StudentCommandHelper::boardInk()
{
    flushSeekStrokes();
    BoardInk ink;
    for (int n = 1; n <= kBoards; ++n) {
        for (const QString& layer : {QStringLiteral("activeDraw") + QString::number(n),
                                     QStringLiteral("readyDraw") + QString::number(n)}) {
            if (DrawItem* item = m_drawCtrls.value(layer))
                ink.insert(layer, item->snapshot());
        }
    }
    return ink;
}

void StudentCommandHelper::restoreBoardInk(const BoardInk& ink)
{
    flushSeekStrokes();
    for (int n = 1; n <= kBoards; ++n) {
        const QString b = QString::number(n);
        const std::pair<QString, QString> layers[] = {
            {QStringLiteral("activeDraw") + b, QStringLiteral("imgDrawArea") + b},
            {QStringLiteral("readyDraw") + b, QStringLiteral("imgReadyDrawArea") + b}};
        for (const auto& [layer, merge] : layers) {
            const auto it = ink.constFind(layer);
            DrawItem* item = it == ink.cend() ? m_drawCtrls.value(layer)
                                              : drawerFor(layer, merge, layer.startsWith(u"activeDraw"));
            if (item)
                item->restore(it == ink.cend() ? DrawItem::Snapshot() : *it);
        }
    }
}

void StudentCommandHelper::setBoardInkHeld(bool held)
{
    flushSeekStrokes();
    m_inkHeld = held;
}

void StudentCommandHelper::canvas_all_erase()
{
    for (int n = 1; n <= kBoards; ++n)
        eraseBoard(n);
}

void StudentCommandHelper::drawAllData()
{
    flushSeekStrokes();
    for (DrawItem* item : std::as_const(m_drawCtrls))
        item->drawAllData();
}

bool StudentCommandHelper::checkAllDraw() const
{
    return m_seekStrokes.isEmpty() && std::none_of(m_drawCtrls.cbegin(), m_drawCtrls.cend(),
                        [](const DrawItem* item) { return item->isDraw(); });
}

void StudentCommandHelper::clearDrawElement(const QString& layerName)
{
    flushSeekStrokes();
    if (DrawItem* item = m_drawCtrls.value(layerName))
        item->removeAll();
}

void StudentCommandHelper::clearAllDrawCtrl()
{
    flushSeekStrokes();
    for (DrawItem* item : std::as_const(m_drawCtrls))
        item->drawBreak();
}

void StudentCommandHelper::initDrawLines()
{
    flushSeekStrokes();
    // Emptied before the replay so that a later connection never draws these again.
    const QMap<int, QVariantList> entries = std::exchange(m_drawInitInfo, {});
    bool any = false;
    for (int b = 1; b <= kBoards; ++b)
        any = any || entries.contains(b);
    if (!any)
        return;
    ctl()->showWait();

    // Each layer's strokes are drawn whole on a worker thread of their own, the board on
    // screen first; the boards show them when drawn. A participation ending in the record
    // hands over what came before it first, so that it finds those strokes drawing.
    struct Batch {
        DrawItem* item = nullptr;
        int board = 0;
        QList<DrawItem::StrokeArgs> strokes;
    };
    QList<Batch> batches;
    const int active = info()->ActiveWbNo();
    const auto handOver = [&] {
        std::stable_partition(batches.begin(), batches.end(), [&](const Batch& x) { return x.board == active; });
        for (Batch& batch : batches)
            batch.item->drawAtOnceInBackground(std::move(batch.strokes));
        batches.clear();
    };
    const auto add = [&](int board, const QString& layer, const QString& merge, bool withPointer,
                         const QVariantMap& stroke) {
        DrawItem* item = drawerFor(layer, merge, withPointer);
        if (!item)
            return;
        auto it = std::find_if(batches.begin(), batches.end(), [item](const Batch& x) { return x.item == item; });
        if (it == batches.end()) {
            batches.append({item, board, {}});
            it = batches.end() - 1;
        }
        it->strokes.append(strokeArgs(stroke));
    };
    for (int b = 1; b <= kBoards; ++b) {
        const auto it = entries.constFind(b);
        if (it == entries.constEnd())
            continue;
        const QString n = QString::number(b);
        for (const QVariant& entry : it.value()) {
            const QVariantMap e = entry.toMap();
            const QString word = e.value(QStringLiteral("word")).toString();
            if (word == u"endstudentdraw") {
                handOver();
                if (IStudentLessonViewController* student = studentCtl())
                    student->endJoinLectureView(std::nullopt, Const::JOIN_MODE_PEN, b);
                continue;
            }
            const QVariantMap stroke = e.value(QStringLiteral("record")).toMap().value(kDataList).toMap()
                                           .value(kData).toMap();
            add(b, QStringLiteral("activeDraw") + n, QStringLiteral("imgDrawArea") + n, true, stroke);
            add(b, QStringLiteral("readyDraw") + n, QStringLiteral("imgReadyDrawArea") + n, false, stroke);
        }
    }
    handOver();
    ctl()->hideWait();
}

// ---- chat, chat permissions and title ----

bool StudentCommandHelper::do_showstudentsrespons()
{
    ctl()->addChatMsg(dataText(QStringLiteral("#name")), dataText(QStringLiteral("#msg")), false);
    return true;
}

bool StudentCommandHelper::do_showprivstudentsrespons()
{
    const QString name = dataText(QStringLiteral("#name"));
    const QString to = dataText(QStringLiteral("#to"));
    QString msg = dataText(QStringLiteral("#msg"));
    const QString own = ownId();
    if (own != CommandParser::unquoted(to) && own != CommandParser::unquoted(name))
        msg = QStringLiteral("・・・・・・");
    ctl()->addChatMsg(name, msg, false, to);
    return true;
}

void StudentCommandHelper::setChatPermit(bool open)
{
    info()->setChatMode(open ? Const::CHAT_PERMIT_OK : Const::CHAT_PERMIT_NG);
    setProp(QStringLiteral("sendExec"), "labelColor",
            open ? QStringLiteral("#ffffff") : QStringLiteral("#c0c0c0"));
}

bool StudentCommandHelper::do_disablechat()
{
    setChatPermit(false);
    return true;
}

bool StudentCommandHelper::do_enablechat()
{
    setChatPermit(true);
    info()->setChatModePrv(Const::CHAT_PERMIT_OK);
    ctl()->setChatSendList();
    setProp(QStringLiteral("lblSendArrow"), "visible", true);
    return true;
}

bool StudentCommandHelper::do_enableprivatechat()
{
    return do_enablechat();
}

bool StudentCommandHelper::do_disableprivatechat()
{
    setChatPermit(true);
    info()->setChatModePrv(Const::CHAT_PERMIT_NG);
    ctl()->setChatSendList();
    setProp(QStringLiteral("chatSendTo"), "visible", false);
    setProp(QStringLiteral("lblSendArrow"), "visible", false);
    return true;
}

bool StudentCommandHelper::do_privatechattokoushi()
{
    setChatPermit(true);
    info()->setChatModePrv(Const::CHAT_PERMIT_PART);
    ctl()->setChatSendList();
    setProp(QStringLiteral("chatSendTo"), "selectedIndex", 1);
    setProp(QStringLiteral("lblSendArrow"), "visible", false);
    return true;
}

bool StudentCommandHelper::do_shutterlock()
{
    info()->setIsShowChatList(false);
    ctl()->CtrlChatList(false);
    return true;
}

bool StudentCommandHelper::do_shutterunlock()
{
    info()->setIsShowChatList(true);
    ctl()->CtrlChatList(true);
    return true;
}

bool StudentCommandHelper::do_setlecturetitle()
{
    const QString title = dataText(QStringLiteral("#Option"));
    info()->setTitle(title);
    setProp(QStringLiteral("lblLessonTitle"), "text", title);
    return true;
}

// ---- four-choice questions ----

bool StudentCommandHelper::do_showselectionlist()
{
    const int no = dataInt(QStringLiteral("#no"));
    if (no < 1 || no > kChoices)
        return false;
    if (channel())
        channel()->setIsShowSelection(true);
    const QString contents = CommandParser::unquoted(dataText(QStringLiteral("#contents")));
    LessonViewInfo* model = info();
    model->refreshSelectionCounts();
    model->refreshSelectionRecord();
    for (int i = 1; i <= kChoices; ++i) {
        setProp(QStringLiteral("labelSelection") + QString::number(i), "text", QStringLiteral("0%"));
        setProp(QStringLiteral("graphSelection") + QString::number(i), "width", 0);
    }
    model->setSelectionAnswer(false);
    model->setSelectionShow(true);
    if (ctl()->screenMode() != 1)
        setProp(QStringLiteral("areaSelection"), "visible", true);
    const QString item = QStringLiteral("itemSelection") + QString::number(no);
    setProp(item, "text", StringHelper::displayLines(contents));
    setProp(item, "visible", true);
    setProp(item, "opacity", 0.8);
    return true;
}

bool StudentCommandHelper::do_hideselectionlist()
{
    const int no = dataInt(QStringLiteral("#no"));
    if (no < 1 || no > kChoices)
        return false;
    if (!info()->SelectionShow() || info()->SelectionAnswer())
        return false;
    setProp(QStringLiteral("itemSelection") + QString::number(no), "visible", false);
    return true;
}

bool StudentCommandHelper::do_hideselection()
{
    if (channel())
        channel()->setIsShowSelection(false);
    ctl()->clearSelectItems();
    return true;
}

// ---- video and screen mode ----

bool StudentCommandHelper::do_playondemand()
{
    ctl()->playOndemand(dataText(QStringLiteral("#serverName")), dataText(QStringLiteral("#streamName")));
    return true;
}

bool StudentCommandHelper::do_stopondemand()
{
    ctl()->stopOndemand();
    return true;
}

bool StudentCommandHelper::do_pauseondemand()
{
    ctl()->pauseOndemand(data().value(QStringLiteral("#seek")).toString().toDouble());
    return true;
}

bool StudentCommandHelper::do_seekondemand()
{
    ctl()->seekOndemand(data().value(QStringLiteral("#seek")).toString().toDouble());
    return true;
}

bool StudentCommandHelper::do_resumeondemand()
{
    ctl()->resumeOndemand(data().value(QStringLiteral("#seek")).toString().toDouble());
    return true;
}

bool StudentCommandHelper::do_sendchangertmpurl()
{
    if (info()->StreamingType() != u"#RTMP" || !isLive())
        return false;
    chgPlayMovieRtmp(dataText(QStringLiteral("#slv")), dataText(QStringLiteral("#lv")));
    return true;
}

bool StudentCommandHelper::do_sendchangehlsurl()
{
    if (info()->StreamingType() != u"#HLS" || !isLive())
        return false;
    chgPlayMovieHls(message().value(kData).toString());
    return true;
}

bool StudentCommandHelper::do_reversemovie()
{
    ctl()->reverseVideo(dataInt(QStringLiteral("#Option")));
    return true;
}

bool StudentCommandHelper::do_videozoom()
{
    ctl()->setScreenMode(1);
    ctl()->changeScreenMode(ctl()->screenMode());
    return true;
}

bool StudentCommandHelper::do_whiteboardzoom()
{
    ctl()->setScreenMode(2);
    ctl()->changeScreenMode(ctl()->screenMode());
    return true;
}

bool StudentCommandHelper::do_zoomoff()
{
    ctl()->setScreenMode(0);
    ctl()->changeScreenMode(ctl()->screenMode());
    return true;
}

// ---- participation ----

bool StudentCommandHelper::do_allowstudentdraw()
{
    if (!isLive())
        return false;
    ctl()->checkAllowStudent(dataText(QStringLiteral("#studentId")), Const::JOIN_MODE_PEN);
    return true;
}

bool StudentCommandHelper::do_allowstudentmovie()
{
    if (!isLive())
        return false;
    ctl()->checkAllowStudent(dataText(QStringLiteral("#studentId")), Const::JOIN_MODE_MOVIE,
                             dataInt(QStringLiteral("#index")));
    return true;
}

bool StudentCommandHelper::do_allowstudentupload()
{
    if (!isLive())
        return false;
    ctl()->checkAllowStudent(dataText(QStringLiteral("#studentId")), Const::JOIN_MODE_IMAGE, 0,
                             dataText(QStringLiteral("#url")));
    return true;
}

bool StudentCommandHelper::do_uploadapproval()
{
    if (!isLive())
        return false;
    ctl()->changeCaptureUploadState(dataText(QStringLiteral("#approvalState")) == u"true");
    return true;
}

bool StudentCommandHelper::do_uploadresponse()
{
    if (initMode())
        return false;
    rereadBoardImages(true);
    return true;
}

bool StudentCommandHelper::do_startstudentmovie()
{
    const QString studentId = dataText(QStringLiteral("#studentId"));
    if (isLive() && CommandParser::unquoted(studentId) == ownId())
        return false;
    const int mirror = data().contains(QStringLiteral("#reverseStudentMovie"))
                           ? dataInt(QStringLiteral("#reverseStudentMovie"))
                           : 0;
    ctl()->startJoinLecture_Movie(dataText(QStringLiteral("#url")), dataText(QStringLiteral("#streamName")),
                                  studentId, dataInt(QStringLiteral("#streamType")), mirror);
    return true;
}

bool StudentCommandHelper::do_endstudentdraw()
{
    if (initMode())
        record(QStringLiteral("endstudentdraw"));
    if (IStudentLessonViewController* student = studentCtl())
        student->endJoinLectureView(std::nullopt, Const::JOIN_MODE_PEN);
    return true;
}

namespace {

std::optional<QString> optionalText(const QVariantMap& data, const QString& key)
{
    if (!data.contains(key))
        return std::nullopt;
    return data.value(key).toString();
}

} // namespace

bool StudentCommandHelper::do_endstudentmovie()
{
    if (IStudentLessonViewController* student = studentCtl())
        student->endJoinLectureView(optionalText(data(), QStringLiteral("#studentId")), Const::JOIN_MODE_MOVIE);
    return true;
}

bool StudentCommandHelper::do_endstudentupload()
{
    if (!isLive())
        return false;
    if (IStudentLessonViewController* student = studentCtl())
        student->endJoinLectureView(std::nullopt, Const::JOIN_MODE_IMAGE);
    return true;
}

bool StudentCommandHelper::do_zoomstudentmovie()
{
    if (IStudentLessonViewController* student = studentCtl())
        student->zoomStudentMovie(optionalText(data(), QStringLiteral("#studentId")));
    return true;
}

bool StudentCommandHelper::do_zoomoutstudentmovie()
{
    if (IStudentLessonViewController* student = studentCtl())
        student->zoomOutStudentMovie(optionalText(data(), QStringLiteral("#studentId")));
    return true;
}

// ---- entry notice ----

bool StudentCommandHelper::do_getcurrentstatus()
{
    const QString requester = CommandParser::unquoted(dataText(QStringLiteral("#Option")));
    ctl()->updateStudentOrderList();
    const auto login = SystemParams::loginInfo();
    if (login && requester == login->LoginId())
        return true;
    QString name;
    if (const QVariantMap* names = ctl()->studentNameList())
        name = names->value(requester).toMap().value(QStringLiteral("name")).toString();
    ctl()->addChatMsg(requester, StringHelper::replaceParamMsg(MessageResource::MSG_OTHER_LOGIN(), {name}),
                      false);
    return true;
}

// ---- receiving ----

bool StudentCommandHelper::isOwnText(const QString& sender) const
{
    const auto own = SystemParams::UserInfo();
    if (!own)
        return false;
    const QString id = own->Id();
    if (sender == id)
        return true;
    // A free-space student's earlier texts carry the nickname without its "(stuNN)".
    static const QRegularExpression group(QStringLiteral("\\([A-Za-z0-9_]+\\)"));
    const QRegularExpressionMatch m = group.match(id);
    if (!m.hasMatch())
        return false;
    QString bare = id;
    bare.remove(m.capturedStart(), m.capturedLength());
    return sender == bare;
}

void StudentCommandHelper::parseAndExecMessage(const QString& text, int writingDelayMs, SlotKind kind)
{
    const std::optional<QString> sender = parseSenderID(text);
    if (sender && isOwnText(*sender))
        return;

    QVariantList messages = CommandParser::createMsgList(text);
    if (kind == SlotKind::Canvas) {
        // A student's slot may show chat and announce an entry, nothing more; and it never
        // speaks for the lecturer: a line it names "koushi" is an ordinary line, without
        // the lecturer's effects (the screen asks inStudentText()).
        QVariantList allowed;
        for (const QVariant& m : std::as_const(messages)) {
            if (canvasSlotHandlers().contains(handlerName(QVariantMap{{kDataList, m}})))
                allowed.append(m);
        }
        if (allowed.isEmpty())
            return;
        const QScopedValueRollback<bool> student(m_studentText, true);
        execMsgList(allowed);
        return;
    }
    if (messages.isEmpty())
        return;

    const bool lecturer = kind == SlotKind::Koushi && sender && *sender == kKoushi;
    if (!lecturer || initMode()) {
        execMsgList(messages);
        return;
    }
    // Each text waits its own delay, but never runs before an older one still waiting.
    const qint64 now = platform::Time::nowMs();
    qint64 due = now + std::max(0, writingDelayMs);
    if (!m_waiting.empty())
        due = std::max(due, m_waiting.back().dueMs);
    m_waiting.push_back({due, messages});
    armWaiting();
}

void StudentCommandHelper::armWaiting()
{
    auto& scheduler = platform::Time::scheduler();
    if (m_waiting.empty() || scheduler.isActive(m_waitTimer))
        return;
    const qint64 delay = std::max<qint64>(0, m_waiting.front().dueMs - platform::Time::nowMs());
    m_waitTimer = scheduler.startOnce(
        delay,
        [this] {
            m_waitTimer = 0;
            runWaiting();
        },
        this);
}

void StudentCommandHelper::runWaiting()
{
    while (!m_waiting.empty() && m_waiting.front().dueMs <= platform::Time::nowMs()) {
        const QVariantList messages = std::move(m_waiting.front().messages);
        m_waiting.pop_front();
        // A failing text is reported and must not hold back the ones after it.
        platform::guarded([&] { execMsgList(messages); });
    }
    armWaiting();
}

// ---- sending ----

QString StudentCommandHelper::SendCommand(const QString& command, const QVariantMap& data)
{
    const QString name = senderName(command);
    if (!hasSender(name))
        return QString();
    const QString text = runSender(name, data);
    if (text.isEmpty())
        return QString();
    ICommandChannel* ch = channel();
    if (joinCmdList().contains(command)) {
        if (command == u"#startstudentdraw")
            m_msgSerial = 0;
        const QString slot = Const::SEND_RECIPIENTS_STUDENT_JOIN + QString::number(m_msgSerial++);
        if (ch) {
            ch->sendRecipients(slot);
            ch->cmdSend(text);
            ch->sendRecipients(ownSlot());
        }
    } else if (ch) {
        ch->cmdSend(text);
    }
    return text;
}

namespace {

QString param(const QVariantMap& data, const QString& key)
{
    return data.value(key).toString();
}

} // namespace

QString StudentCommandHelper::send_getcurrentstatus(const QVariantMap& data)
{
    return createSendMessage(CommandBodies::SUBJECT_WHITEBOARD,
                             CommandBodies::statusRequest(param(data, QStringLiteral("name"))));
}

QString StudentCommandHelper::send_startstudentdraw(const QVariantMap&)
{
    return createSendMessage(CommandBodies::SUBJECT_WHITEBOARD, CommandBodies::startStudentDraw());
}

QString StudentCommandHelper::send_startstudentmovie(const QVariantMap& data)
{
    const QString mirror = data.contains(QStringLiteral("reverseStudentMovie"))
                               ? param(data, QStringLiteral("reverseStudentMovie"))
                               : QStringLiteral("0");
    return createSendMessage(
        CommandBodies::SUBJECT_STREAMING,
        CommandBodies::startStudentMovie(param(data, QStringLiteral("url")), param(data, QStringLiteral("streamName")),
                                         param(data, QStringLiteral("studentId")), mirror,
                                         param(data, QStringLiteral("streamType"))));
}

QString StudentCommandHelper::send_endstudentdraw(const QVariantMap& data)
{
    return createSendMessage(CommandBodies::SUBJECT_WHITEBOARD,
                             CommandBodies::endStudentDraw(param(data, QStringLiteral("type"))));
}

QString StudentCommandHelper::send_endstudentmovie(const QVariantMap& data)
{
    return createSendMessage(CommandBodies::SUBJECT_STREAMING,
                             CommandBodies::endStudentMovie(param(data, QStringLiteral("type")),
                                                            param(data, QStringLiteral("studentId"))));
}

QString StudentCommandHelper::send_endstudentupload(const QVariantMap& data)
{
    // The file name is the student's typed label: it must not leave its quotes.
    return createSendMessage(CommandBodies::SUBJECT_RESPONSE,
                             CommandBodies::endStudentUpload(param(data, QStringLiteral("type")),
                                                             LectureLogic::cleanName(param(data, QStringLiteral("fileName")))));
}

QString StudentCommandHelper::send_canvas_displaystroke_student(const QVariantMap& data)
{
    const QVariant points = data.value(QStringLiteral("strokelist"));
    const QString strokelist = points.typeId() == QMetaType::QVariantList
                                   ? CommandParser::writeStrokelist(points.toList())
                                   : points.toString();
    return createSendMessage(
        CommandBodies::SUBJECT_WHITEBOARD,
        CommandBodies::stroke(param(data, QStringLiteral("member")), param(data, QStringLiteral("from")),
                              param(data, QStringLiteral("ink")), data.value(QStringLiteral("color")),
                              strokelist));
}

QString StudentCommandHelper::send_showstudentsrespons(const QVariantMap& data)
{
    return send_response(QStringLiteral("#showstudentsrespons"), data, false);
}

QString StudentCommandHelper::send_showprivstudentsrespons(const QVariantMap& data)
{
    return send_response(QStringLiteral("#showprivstudentsrespons"), data, true);
}

QString StudentCommandHelper::send_response(const QString& command, const QVariantMap& data, bool isPrivate)
{
    const QString name = param(data, QStringLiteral("name"));
    const QString msg = param(data, QStringLiteral("msg"));
    const QString loginId = param(data, QStringLiteral("loginId"));
    const std::optional<QString> to =
        isPrivate ? std::optional<QString>(param(data, QStringLiteral("to"))) : std::nullopt;

    const bool quiet = msg == Const::CHAT_SPECIAL_ALIVE || msg == Const::CHAT_SPECIAL_ZZZ;
    if (!quiet)
        ctl()->addChatMsg(name, msg, true, to);
    if (msg == Const::CHAT_SPECIAL_STATUS || msg == Const::CHAT_SPECIAL_SETUP || msg == Const::CHAT_SPECIAL_BYTES)
        return QString();

    const QString body = CommandBodies::chat(command, name, msg, loginId, to);
    QVariant odRecord;
    if (info()->PlayMode() != kLive && !quiet) {
        QVariantMap fields{{QStringLiteral("#name"), name}, {QStringLiteral("#msg"), msg}};
        if (to)
            fields.insert(QStringLiteral("#to"), *to);
        const QVariantMap datalist{{kCommand, command}, {kData, fields}, {QStringLiteral("#loginId"), loginId}};
        odRecord = QVariantMap{{kDataList, datalist}, {QStringLiteral("odChat"), true}};
    }

    if (!m_responseTimer) {
        m_responseMessage.clear();
        m_responseMessageCmd.clear();
        m_responseTimer = platform::Time::scheduler().startOnce(
            Const::CHAT_NO_SEND_SAME_MESSAGE,
            [this] {
                m_responseTimer = 0;
                sendResponseMsg();
            },
            this);
    }
    if (!m_responseMessage.contains(body)) {
        m_responseMessage.append(body);
        if (odRecord.isValid())
            m_responseMessageCmd.append(odRecord);
    }
    ctl()->setLastResponseTime(ReadKVFFile::ServerDate());
    return QString();
}

void StudentCommandHelper::sendResponseMsg()
{
    const QStringList bodies = std::exchange(m_responseMessage, {});
    const QVariantList records = std::exchange(m_responseMessageCmd, {});
    if (bodies.isEmpty())
        return;
    const QString text = createSendMessage(CommandBodies::SUBJECT_RESPONSE, createResponseMsgHeader(bodies));
    if (ICommandChannel* ch = channel())
        ch->cmdSend(text);
    // A batch of idle notices alone files nothing (no empty tick for the chapter list).
    if (records.isEmpty())
        return;
    LessonViewInfo* model = info();
    model->AddOdLog(records, model->calcOndemandTicksCount(ctl()->videoPosition()));
}

QStringList StudentCommandHelper::chatBodies(const QString& envelope) const
{
    const QString prefix = u'[' + createHeader(CommandBodies::SUBJECT_RESPONSE) + QStringLiteral("#content: [");
    if (!envelope.startsWith(prefix) || !envelope.endsWith(QLatin1String("]]")))
        return {};
    const QString content = envelope.mid(prefix.size(), envelope.size() - prefix.size() - 2);
    static const QString stack = QStringLiteral("#command: #msgstack, #data: [");
    static const QString next = QStringLiteral("], [#command:");
    QStringList bodies;
    if (content.startsWith(stack) && content.endsWith(u']')) {
        bodies = content.mid(stack.size(), content.size() - stack.size() - 1).split(next);
        for (qsizetype i = 1; i < bodies.size(); ++i)
            bodies[i].prepend(QStringLiteral("#command:"));
    } else {
        bodies = {content};
    }
    // Only what this dispatcher's batch makes, read back to the same text: a line that
    // holds the batch's separator itself is left as it was.
    if (createResponseMsgHeader(bodies) != content)
        return {};
    for (const QString& body : std::as_const(bodies)) {
        if (!body.startsWith(QLatin1String("#command: #showstudentsrespons,"))
            && !body.startsWith(QLatin1String("#command: #showprivstudentsrespons,")))
            return {};
    }
    return bodies;
}

QString StudentCommandHelper::joinQueued(const QString& earlier, const QString& later) const
{
    const QStringList first = chatBodies(earlier);
    const QStringList second = chatBodies(later);
    if (first.isEmpty() || second.isEmpty())
        return {};
    return createSendMessage(CommandBodies::SUBJECT_RESPONSE, createResponseMsgHeader(first + second));
}

// ---- gear menu ----

QVariantList StudentCommandHelper::makeLessonConfigMenuList(const QString& playMode, bool videoPlays,
                                                            bool chatHidden)
{
    QVariantList list;
    const auto add = [&list](const QString& data, const QString& label) {
        list.append(QVariantMap{{QStringLiteral("data"), data}, {QStringLiteral("label"), label}});
    };
    if (playMode != kDL)
        add(QStringLiteral("reload"), MessageResource::RELOAD_THE_PAGE());
    add(QStringLiteral("drawFaster"), MessageResource::WRITE_FIRTSER());
    add(QStringLiteral("drawSlower"), MessageResource::WRITE_SLOWER());
    if (playMode != kLive) {
        if (videoPlays)
            add(QStringLiteral("stop"), MessageResource::STOP_THE_VIDEO());
        else
            add(QStringLiteral("play"), MessageResource::PLAY_THE_VIDEO());
    }
    add(QStringLiteral("chatList"), chatHidden ? MessageResource::SHOW_CHAT() : MessageResource::HIDE_CHAT());
    if (playMode != kLive)
        add(QStringLiteral("analysis"), MessageResource::SHOW_CHAPTER_LIST());
    add(QStringLiteral("logout"), MessageResource::LOGOUT());
    add(QStringLiteral("about"), MessageResource::ABOUT_THIS_APPLICATION());
    return list;
}
