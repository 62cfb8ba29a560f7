#include "screens/chapters/AnalysisCommandHelper.h"

#include "screens/chapters/GrpAnalysis.h"
#include "screens/chapters/IAnalysisLstViewController.h"

#include "engine/CommandParser.h"
#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"
#include "platform/device/Device.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"

#include <QLocale>

namespace {

const QString kDataList = QStringLiteral("#datalist");
const QString kData = QStringLiteral("#data");
const QString kLargeKey = QStringLiteral("activeCapWb");

qreal thicknessOf(const QString& member)
{
    if (member == Const::CANVAS_THICKNESS_FAT_KEY)
        return Const::CANVAS_THICKNESS_FAT_VAL;
    if (member == Const::CANVAS_THICKNESS_ERASER_KEY)
        return Const::CANVAS_THICKNESS_ERASER_VAL;
    return Const::CANVAS_THICKNESS_THIN_VAL;
}

} // namespace

AnalysisCommandHelper::AnalysisCommandHelper(IAnalysisLstViewController* view, const QString& userId,
                                             const QString& slotPrefix, const QString& url, const QString& id,
                                             ReceiveCallback revFunc, QObject* parent)
    : CommandControlHelper(view, userId, slotPrefix, url, id, std::move(revFunc), {}, {},
                           // No second connection: the chapter list reads and sends nothing.
                           [](const ICommandChannel::Params&) { return std::unique_ptr<ICommandChannel>(); },
                           parent)
{
#define SORVANTI_HANDLER(name) registerHandler(QStringLiteral(#name), &AnalysisCommandHelper::name)
    SORVANTI_HANDLER(do_sendsetspritemember);
    SORVANTI_HANDLER(do_sendshowsprite);
    SORVANTI_HANDLER(do_showstudentsrespons);
    SORVANTI_HANDLER(do_showprivstudentsrespons);
    SORVANTI_HANDLER(do_showselectionlist);
#undef SORVANTI_HANDLER
    registerHandler(QStringLiteral("do_canvas_displaystroke"), &AnalysisCommandHelper::tileStroke);
    registerHandler(QStringLiteral("do_canvas_erase"), &AnalysisCommandHelper::tileErase);
}

AnalysisCommandHelper::~AnalysisCommandHelper() = default;

bool AnalysisCommandHelper::doCommand()
{
    m_entry = cmdData();
    return CommandControlHelper::doCommand();
}

IAnalysisLstViewController* AnalysisCommandHelper::ctl() const
{
    return dynamic_cast<IAnalysisLstViewController*>(target());
}

QVariantMap AnalysisCommandHelper::data() const
{
    return m_entry.value(kDataList).toMap().value(kData).toMap();
}

bool AnalysisCommandHelper::isOwn() const
{
    return m_entry.value(QStringLiteral("odChat")).toBool();
}

DrawItem* AnalysisCommandHelper::drawCtrl(const QString& key)
{
    if (DrawItem* item = m_drawCtrls.value(key))
        return item;
    IAnalysisLstViewController* c = ctl();
    if (!c)
        return nullptr;
    DrawItem* item = nullptr;
    if (key == kLargeKey) {
        auto* layer = qobject_cast<DrawLayer*>(c->control(QStringLiteral("activeDraw")));
        if (!layer || !c->lessonInfo())
            return nullptr;
        item = new DrawItem(layer, c->lessonInfo()->WbbgColor(), nullptr, false, this);
    } else if (key.startsWith(u"cap")) {
        GrpAnalysis* tile = c->grpAnalysis(key.mid(3).toInt());
        if (!tile)
            return nullptr;
        item = tile->drawItem();
    }
    if (item)
        m_drawCtrls.insert(key, item);
    return item;
}

void AnalysisCommandHelper::clearTileDrawCtrls()
{
    for (auto it = m_drawCtrls.begin(); it != m_drawCtrls.end();) {
        if (it.key() == kLargeKey)
            ++it;
        else
            it = m_drawCtrls.erase(it);
    }
}

bool AnalysisCommandHelper::do_sendsetspritemember()
{
    IAnalysisLstViewController* c = ctl();
    GrpAnalysis* tile = c ? c->grpAnalysis(c->tarCapNo()) : nullptr;
    if (!tile || !c->lessonInfo())
        return false;
    const QVariant picture = c->lessonInfo()->ImageFiles().value(data().value(QStringLiteral("#name")).toString());
    if (picture.typeId() != QMetaType::QImage)
        return false;
    tile->setPicture(picture.value<QImage>());
    return true;
}

bool AnalysisCommandHelper::do_sendshowsprite()
{
    IAnalysisLstViewController* c = ctl();
    GrpAnalysis* tile = c ? c->grpAnalysis(c->tarCapNo()) : nullptr;
    if (!tile)
        return false;
    tile->setPictureShown(true);
    return true;
}

bool AnalysisCommandHelper::do_canvas_displaystroke(bool large)
{
    IAnalysisLstViewController* c = ctl();
    if (!c)
        return false;
    const QVariantMap stroke = data();
    const QVariantMap options = stroke.value(QStringLiteral("#options")).toMap();
    const auto rgb = getColorRGB(options.value(QStringLiteral("#color")));
    const DrawItem::StrokeArgs args{stroke.value(QStringLiteral("#strokelist")).toList(),
                                    quint32(rgb[0]) << 16 | quint32(rgb[1]) << 8 | quint32(rgb[2]),
                                    thicknessOf(stroke.value(QStringLiteral("#member")).toString()),
                                    CommandParser::intValue(options.value(QStringLiteral("#ink")))};
    if (!large) {
        // A tile keeps its strokes and draws them while it is in sight.
        GrpAnalysis* tile = c->grpAnalysis(c->tarCapNo());
        if (!tile)
            return false;
        tile->addStroke(args);
        return true;
    }
    DrawItem* item = drawCtrl(kLargeKey);
    if (!item)
        return false;
    item->drawStart(args.points, args.color, args.thickness, args.ink, 0);
    return true;
}

bool AnalysisCommandHelper::do_canvas_erase(bool large)
{
    IAnalysisLstViewController* c = ctl();
    if (!c)
        return false;
    if (!large) {
        GrpAnalysis* tile = c->grpAnalysis(c->tarCapNo());
        if (!tile)
            return false;
        tile->clearStrokes();
        return true;
    }
    // Only a renderer that exists: an erase draws nothing and makes none.
    DrawItem* item = m_drawCtrls.value(kLargeKey);
    if (!item)
        return false;
    item->removeAll();
    return true;
}

bool AnalysisCommandHelper::do_showstudentsrespons()
{
    const QVariantMap d = data();
    const QString msg = d.value(QStringLiteral("#msg")).toString();
    if (msg == Const::CHAT_SPECIAL_ZZZ)
        return false;
    addChatMsg(d.value(QStringLiteral("#name")).toString(), msg, std::nullopt, isOwn());
    return true;
}

bool AnalysisCommandHelper::do_showprivstudentsrespons()
{
    const QVariantMap d = data();
    const QString name = d.value(QStringLiteral("#name")).toString();
    const QString to = CommandParser::unquoted(d.value(QStringLiteral("#to")).toString());
    QString msg = d.value(QStringLiteral("#msg")).toString();
    const auto own = SystemParams::UserInfo();
    const QString ownId = own ? own->Id() : userId();
    if (ownId != to && ownId != CommandParser::unquoted(name))
        msg = QStringLiteral("・・・・・・");
    if (msg == Const::CHAT_SPECIAL_ZZZ)
        return false;
    addChatMsg(name, msg, to, isOwn());
    return true;
}

bool AnalysisCommandHelper::do_showselectionlist()
{
    IAnalysisLstViewController* c = ctl();
    GrpAnalysis* tile = c ? c->grpAnalysis(c->tarCapNo()) : nullptr;
    if (!tile)
        return false;
    const QVariantMap d = data();
    tile->showSelectionItems();
    tile->setSelectionVisible(true);
    tile->setSelectionItem(CommandParser::intValue(d.value(QStringLiteral("#no"))), CommandParser::unquoted(d.value(QStringLiteral("#contents")).toString()));
    return true;
}

void AnalysisCommandHelper::addChatMsg(const QString& sender, const QString& text, const std::optional<QString>& to,
                                       bool own)
{
    IAnalysisLstViewController* c = ctl();
    GrpAnalysis* tile = c ? c->grpAnalysis(c->tarCapNo()) : nullptr;
    if (!tile)
        return;
    AnalysisChatRow row{sender, text, {}};
    if (text == Const::CHAT_SPECIAL_BYTES) {
        const double kb = double(platform::Device::freeMemoryBytes()) / 1024.0;
        row.chatItem = QStringLiteral("----:localSystem > ") + QString::number(kb, 'f', QLocale::FloatingPointShortest)
                       + QStringLiteral("KB");
    } else {
        row.chatItem = sender + QStringLiteral(": ") + (to ? u'(' + *to + QStringLiteral(") ") : QString())
                       + QStringLiteral("> ") + text;
    }
    tile->addChatRow(row, own);
    addCountResponse(text, own);
}

void AnalysisCommandHelper::addCountResponse(const QString& text, bool own)
{
    LessonViewInfo* info = ctl() ? ctl()->lessonInfo() : nullptr;
    const bool yes = info && info->ResponseYesMessage().contains(text);
    const bool no = info && info->ResponseNoMessage().contains(text);
    if (yes)
        addCountResponseAtKey(QStringLiteral("yes"), own);
    if (no)
        addCountResponseAtKey(QStringLiteral("no"), own);
    if (!yes && !no)
        addCountResponseAtKey(QStringLiteral("other"), own);
    addCountResponseAtKey(QStringLiteral("all"), own);
}

void AnalysisCommandHelper::addCountResponseAtKey(const QString& key, bool own)
{
    IAnalysisLstViewController* c = ctl();
    if (!c)
        return;
    const int index = c->tarCapNo() - 1;
    AnalysisCountTable& table = c->objCntResponse();
    const auto bump = [&](QList<AnalysisCounts>& part) {
        if (index < 0 || index >= part.size())
            return;
        AnalysisCounts& n = part[index];
        if (key == u"all")
            ++n.all;
        else if (key == u"yes")
            ++n.yes;
        else if (key == u"no")
            ++n.no;
        else if (key == u"other")
            ++n.other;
    };
    bump(table.all);
    if (own)
        bump(table.personal);
}
