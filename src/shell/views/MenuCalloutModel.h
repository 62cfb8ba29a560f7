#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QVariantList>

// The rows of the gear menu: entries {data, label}, the label shown, the data handed to the
// host when the row is chosen.
class MenuCalloutModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a model is made by its controller")

public:
    enum Role { LabelRole = Qt::UserRole + 1, DataRole };

    explicit MenuCalloutModel(QObject* parent = nullptr);

    // Replaces every row; entries that are not maps give empty rows.
    void setEntries(const QVariantList& entries);
    QVariantList entries() const { return m_entries; }
    // The data of row; empty outside the rows.
    QString entryData(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariantList m_entries;
};
