#include "screens/chapters/GrpAnalysis.h"

#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"
#include "shell/text/StringHelper.h"

#include <algorithm>

int AnalysisChatModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnalysisChatModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const AnalysisChatRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case ChatItemRole:
        return StringHelper::displayLines(row.chatItem);
    case NameRole:
        return row.name;
    case MsgRole:
        return row.msg;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnalysisChatModel::roleNames() const
{
    return {{ChatItemRole, "chatItem"}, {NameRole, "name"}, {MsgRole, "msg"}};
}

void AnalysisChatModel::reset(const QList<AnalysisChatRow>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void AnalysisChatModel::append(const AnalysisChatRow& row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
}

GrpAnalysis::GrpAnalysis(const LessonViewInfo* lessonInfo, int boardWidth, int boardHeight, QObject* parent)
    : QObject(parent)
    , m_lessonInfo(lessonInfo)
    , m_selectionTexts(4)
    , m_selectionShown(4, false)
    , m_chatModel(std::make_unique<AnalysisChatModel>())
{
    const int w = std::max(1, boardWidth);
    const int h = std::max(1, boardHeight);
    const qreal scaleX = qreal(PictureWidth) / w;
    const qreal scaleY = qreal(PictureHeight) / h;
    // Ink is kept at the size the tile shows it: 121 tiles of full boards would cost a
    // gigabyte-sized share of memory for nothing.
    m_activeDraw = std::make_unique<DrawLayer>(w, h, std::max(scaleX, scaleY));
    m_activeDraw->setScaleX(scaleX);
    m_activeDraw->setScaleY(scaleY);
    m_boardColor = lessonInfo ? lessonInfo->WbbgColorCode() : QStringLiteral("#003300");
    makeDrawItem();
    setTimeCnt(0);
}

void GrpAnalysis::makeDrawItem()
{
    const QString key = m_lessonInfo ? m_lessonInfo->WbbgColor() : QStringLiteral("#black");
    m_drawItem = new DrawItem(m_activeDraw.get(), key, nullptr, false, this);
}

QRectF GrpAnalysis::letterbox(const QSize& picture, const QSizeF& area)
{
    if (picture.isEmpty())
        return QRectF(QPointF(0, 0), area);
    const qreal scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return QRectF(QPointF((area.width() - size.width()) / 2, 0), size);
}

void GrpAnalysis::addStroke(const DrawItem::StrokeArgs& stroke)
{
    m_strokes.append(stroke);
    if (m_inSight)
        m_drawItem->drawAtOnceInBackground({stroke});
}

void GrpAnalysis::clearStrokes()
{
    m_strokes.clear();
    if (m_inSight)
        m_drawItem->removeAll();
}

void GrpAnalysis::setInSight(bool inSight)
{
    if (m_inSight == inSight)
        return;
    m_inSight = inSight;
    if (inSight) {
        m_drawItem->drawAtOnceInBackground(m_strokes);
        return;
    }
    // A renderer that goes mid-drawing drops its work without waiting for it; a fresh one
    // on an empty layer waits for the tile to come back.
    delete m_drawItem;
    m_activeDraw->clear();
    makeDrawItem();
}

bool GrpAnalysis::inkReady() const
{
    return m_inSight && !m_drawItem->isDrawingInBackground();
}

GrpAnalysis::~GrpAnalysis()
{
    // The renderer leaves its ink on the layer when it goes; it must go first.
    delete m_drawItem;
}

void GrpAnalysis::setTimeCnt(int minute)
{
    m_timeCnt = minute;
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    m_lblTime = two(minute / 60) + u':' + two(minute % 60) + QStringLiteral(":00");
    emit timeCntChanged();
}

void GrpAnalysis::setCtrl(int tileNo)
{
    m_tileNo = tileNo;
    initChatData();
    showChatList(QStringLiteral("all"));
}

void GrpAnalysis::setPicture(const QImage& picture)
{
    m_picture = picture;
    emit pictureChanged();
}

void GrpAnalysis::setPictureShown(bool shown)
{
    if (m_pictureShown == shown)
        return;
    m_pictureShown = shown;
    emit pictureChanged();
}

void GrpAnalysis::setMarkerVisible(bool visible)
{
    if (m_markerVisible == visible)
        return;
    m_markerVisible = visible;
    emit markerVisibleChanged();
}

void GrpAnalysis::showSelectionItems()
{
    if (m_hasSelectionItems)
        return;
    m_hasSelectionItems = true;
    emit selectionChanged();
}

void GrpAnalysis::setSelectionVisible(bool visible)
{
    if (m_selectionVisible == visible)
        return;
    m_selectionVisible = visible;
    emit selectionChanged();
}

void GrpAnalysis::setSelectionItem(int n, const QString& text)
{
    if (!m_hasSelectionItems || n < 1 || n > 4)
        return;
    m_selectionTexts[n - 1] = text;
    m_selectionShown[n - 1] = true;
    emit selectionChanged();
}

QString GrpAnalysis::selectionColor(int n)
{
    static const QStringList colors{QStringLiteral("#ff0000"), QStringLiteral("#00ff00"),
                                    QStringLiteral("#0000ff"), QStringLiteral("#ffcd75")};
    return n >= 1 && n <= 4 ? colors[n - 1] : QString();
}

void GrpAnalysis::initChatData()
{
    m_chatData = ChatData{};
    m_chatModel->reset({});
}

void GrpAnalysis::addChatRow(const AnalysisChatRow& row, bool own)
{
    if (own) {
        m_chatData.personal.append(row);
        if (m_shownChatList == u"personal")
            m_chatModel->append(row);
    }
    m_chatData.all.append(row);
    if (m_shownChatList == u"all")
        m_chatModel->append(row);
}

void GrpAnalysis::showChatList(const QString& filter)
{
    m_shownChatList = filter == u"personal" ? QStringLiteral("personal") : QStringLiteral("all");
    m_chatModel->reset(m_shownChatList == u"personal" ? m_chatData.personal : m_chatData.all);
}
