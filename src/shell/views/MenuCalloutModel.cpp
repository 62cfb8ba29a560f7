#include "shell/views/MenuCalloutModel.h"

MenuCalloutModel::MenuCalloutModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void MenuCalloutModel::setEntries(const QVariantList& entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

QString MenuCalloutModel::entryData(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return QString();
    return m_entries.at(row).toMap().value(QStringLiteral("data")).toString();
}

int MenuCalloutModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MenuCalloutModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariantMap entry = m_entries.at(index.row()).toMap();
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return entry.value(QStringLiteral("label")).toString();
    case DataRole:
        return entry.value(QStringLiteral("data")).toString();
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuCalloutModel::roleNames() const
{
    return {{LabelRole, "label"}, {DataRole, "entryData"}};
}
