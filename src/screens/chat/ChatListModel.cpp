#include "screens/chat/ChatListModel.h"
#include "shell/text/StringHelper.h"

ChatListModel::ChatListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

const ChatListModel::Line* ChatListModel::lineAt(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &m_lines[m_lines.size() - 1 - size_t(row)];
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    const Line* l = index.isValid() ? lineAt(index.row()) : nullptr;
    if (!l)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ChatItemRole:
        return StringHelper::displayLines(l->chatItem);
    case NameRole:
        return l->name;
    case MsgRole:
        return l->msg;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{NameRole, "name"}, {MsgRole, "msg"}, {ChatItemRole, "chatItem"}};
}

void ChatListModel::addLine(const QString& name, const QString& msg, const QString& chatItem)
{
    beginInsertRows({}, 0, 0);
    m_lines.push_back({name, msg, chatItem});
    endInsertRows();
    emit countChanged();
}

QVariantMap ChatListModel::line(int row) const
{
    const Line* l = lineAt(row);
    if (!l)
        return {};
    return {{QStringLiteral("name"), l->name}, {QStringLiteral("msg"), l->msg},
            {QStringLiteral("chatItem"), l->chatItem}};
}

QString ChatListModel::chatItem(int row) const
{
    const Line* l = lineAt(row);
    return l ? l->chatItem : QString();
}

void ChatListModel::clear()
{
    if (m_lines.empty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
    emit countChanged();
}
