#pragma once

#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LessonViewInfo;

// One row of a capture tile's chat list.
struct AnalysisChatRow {
    QString name;     // the sender
    QString msg;      // the text
    QString chatItem; // the line shown
};

// The rows a capture tile's chat list shows: its `all` or its `personal` list.
class AnalysisChatModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ChatItemRole = Qt::UserRole + 1, NameRole, MsgRole };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(const QList<AnalysisChatRow>& rows);
    void append(const AnalysisChatRow& row);

private:
    QList<AnalysisChatRow> m_rows;
};

// A capture tile of the chapter list: the board as it stood at the end of one minute (picture
// and strokes), the choices on show and the chats of the minute. Its view shows `activeImg`
// (the picture, letterboxed and aligned to the top, on the board colour), the stroke layer
// `activeDraw` over it at the picture's scale, the choice labels and the chat list.
//
// A tile keeps its strokes and draws them only while it is in sight, on a worker thread,
// and gives its ink back when it leaves: a ten-hour lesson's 601 tiles would otherwise hold
// every stroke of every minute drawn, and drawing them all would stall the screen.
class GrpAnalysis : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the chapter list makes its tiles")
    Q_PROPERTY(QStringList selectionColors READ selectionColors CONSTANT)
    // The four choices for the view: text, shown, color and name ("itemSelection" n).
    Q_PROPERTY(QVariantList choiceRows READ choiceRows NOTIFY selectionChanged)
    Q_PROPERTY(int TimeCnt READ TimeCnt WRITE setTimeCnt NOTIFY timeCntChanged)
    Q_PROPERTY(QString lblTime READ lblTime NOTIFY timeCntChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(bool pictureShown READ pictureShown NOTIFY pictureChanged)
    // Where the picture lies in the tile's 120 x 90: its aspect kept, at the top, centred.
    Q_PROPERTY(qreal pictureX READ pictureX NOTIFY pictureChanged)
    Q_PROPERTY(qreal pictureWidth READ pictureWidth NOTIFY pictureChanged)
    Q_PROPERTY(qreal pictureHeight READ pictureHeight NOTIFY pictureChanged)
    Q_PROPERTY(QString boardColor READ boardColor CONSTANT)
    Q_PROPERTY(DrawLayer* activeDraw READ activeDraw CONSTANT)
    Q_PROPERTY(bool markerVisible READ markerVisible WRITE setMarkerVisible NOTIFY markerVisibleChanged)
    Q_PROPERTY(bool selectionVisible READ selectionVisible NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectionItems READ hasSelectionItems NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectionTexts READ selectionTexts NOTIFY selectionChanged)
    Q_PROPERTY(QList<bool> selectionShown READ selectionShown NOTIFY selectionChanged)
    Q_PROPERTY(QAbstractListModel* lstChat READ lstChat CONSTANT)

public:
    static constexpr int Width = 122;
    static constexpr int Height = 280;
    static constexpr int PictureWidth = 120;
    static constexpr int PictureHeight = 90;

    struct ChatData {
        QList<AnalysisChatRow> all;
        QList<AnalysisChatRow> personal;
    };

    explicit GrpAnalysis(const LessonViewInfo* lessonInfo, int boardWidth = 640, int boardHeight = 480,
                         QObject* parent = nullptr);
    ~GrpAnalysis() override;

    int TimeCnt() const { return m_timeCnt; }
    // Also sets the time label: hours and minutes, two digits at least, and ":00".
    void setTimeCnt(int minute);
    QString lblTime() const { return m_lblTime; }

    // Empties the chat data; the chat list shows the `all` list.
    void setCtrl(int tileNo);
    int tileNo() const { return m_tileNo; }

    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    // A show command has been replayed into the tile: its picture is drawn from now on.
    bool pictureShown() const { return m_pictureShown; }
    void setPictureShown(bool shown);
    QRectF pictureRect() const { return letterbox(m_picture.size(), QSizeF(PictureWidth, PictureHeight)); }
    qreal pictureX() const { return pictureRect().x(); }
    qreal pictureWidth() const { return pictureRect().width(); }
    qreal pictureHeight() const { return pictureRect().height(); }
    // A picture of size inside area: as large as fits with its aspect kept, at the top and
    // centred across; the whole area for a picture without a size.
    static QRectF letterbox(const QSize& picture, const QSizeF& area);
    // "#ffffff" or "#003300".
    QString boardColor() const { return m_boardColor; }

    DrawLayer* activeDraw() const { return m_activeDraw.get(); }
    DrawItem* drawItem() const { return m_drawItem; }

    // The tile's strokes, in drawing order: drawn while the tile is in sight.
    void addStroke(const DrawItem::StrokeArgs& stroke);
    void clearStrokes();
    int strokeCount() const { return int(m_strokes.size()); }
    // In sight, the tile draws its strokes on a worker thread; out of it, its ink goes.
    void setInSight(bool inSight);
    bool inSight() const { return m_inSight; }
    // In sight with every stroke drawn.
    bool inkReady() const;

    bool markerVisible() const { return m_markerVisible; }
    void setMarkerVisible(bool visible);

    // Makes the four choice labels, hidden, on the first call; later calls do nothing.
    void showSelectionItems();
    bool hasSelectionItems() const { return m_hasSelectionItems; }
    bool selectionVisible() const { return m_selectionVisible; }
    void setSelectionVisible(bool visible);
    // Label n (1 to 4) takes the text and becomes visible; nothing without the labels.
    void setSelectionItem(int n, const QString& text);
    QStringList selectionTexts() const { return m_selectionTexts; }
    QList<bool> selectionShown() const { return m_selectionShown; }
    // The label colours, item 1 to 4.
    static QString selectionColor(int n);
    QVariantList choiceRows() const { return choiceRowsOf(m_selectionTexts, m_selectionShown); }
    static QVariantList choiceRowsOf(const QStringList& texts, const QList<bool>& shown)
    {
        QVariantList rows;
        for (int i = 0; i < 4; ++i)
            rows.append(QVariantMap{{"text", texts.value(i)},
                                    {"shown", shown.value(i)},
                                    {"color", selectionColor(i + 1)},
                                    {"name", QStringLiteral("itemSelection") + QString::number(i + 1)}});
        return rows;
    }
    static QStringList selectionColors() { return {selectionColor(1), selectionColor(2), selectionColor(3), selectionColor(4)}; }

    const ChatData& chatData() const { return m_chatData; }
    void initChatData();
    // Adds a row at the end of `all` and, for an own line, of `personal`.
    void addChatRow(const AnalysisChatRow& row, bool own);
    // "all" or "personal": the list the chat list shows.
    void showChatList(const QString& filter);
    QString shownChatList() const { return m_shownChatList; }
    QAbstractListModel* lstChat() const { return m_chatModel.get(); }

signals:
    void timeCntChanged();
    void pictureChanged();
    void markerVisibleChanged();
    void selectionChanged();

private:
    int m_timeCnt = 0;
    QString m_lblTime;
    int m_tileNo = 0;
    QImage m_picture;
    bool m_pictureShown = false;
    QString m_boardColor;
    void makeDrawItem();

    const LessonViewInfo* m_lessonInfo = nullptr;
    std::unique_ptr<DrawLayer> m_activeDraw;
    DrawItem* m_drawItem = nullptr;
    QList<DrawItem::StrokeArgs> m_strokes;
    bool m_inSight = false;
    bool m_markerVisible = false;
    bool m_hasSelectionItems = false;
    bool m_selectionVisible = false;
    QStringList m_selectionTexts;
    QList<bool> m_selectionShown;
    ChatData m_chatData;
    QString m_shownChatList = QStringLiteral("all");
    std::unique_ptr<AnalysisChatModel> m_chatModel;
};
