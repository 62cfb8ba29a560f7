#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

// The rows of a menu screen's list (menu items or service records) for a ListView. Each
// row gives its record whole, and for menu rows the renderer that draws it and the
// sub-icon it shows; a row costs nothing until the list shows it.
class MenuListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the menu screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ItemRole = Qt::UserRole + 1, RendererRole, SubIconRole };

    explicit MenuListModel(QObject* parent = nullptr);

    // Replaces every row.
    void setRows(const QVariantList& rows);
    int count() const { return int(m_rows.size()); }
    QVariantMap row(int index) const;

    // The sub-icon of a menu row: the arrow for rows that lead to another menu, the
    // download marks for a downloadable or downloaded on-demand row, else none.
    static QString subIcon(const QVariantMap& item);

    // A tap on the row at that position, as the list reports it; x: where in the row (the
    // rows span the list), -1 when not told.
    Q_INVOKABLE void tap(int index, qreal x = -1) { emit rowTapped(index, x); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void rowTapped(int index, qreal x);

private:
    QVariantList m_rows;
};
