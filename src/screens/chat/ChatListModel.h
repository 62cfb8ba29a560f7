#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantMap>

#include <vector>

// The rows of a chat list, newest first. Lines are kept in arrival order and read from the
// end, so adding one costs a single row whatever the list's length; a view over it creates
// delegates only for the rows it shows. Every text is plain: the chatItem role holds the
// line's characters as they are, for a delegate that shows them literally.
class ChatListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lesson screen's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, MsgRole, ChatItemRole };

    explicit ChatListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_lines.size()); }
    // Inserts the line at the top.
    void addLine(const QString& name, const QString& msg, const QString& chatItem);
    // The line of a row as a keyed record {name, msg, chatItem}; empty for a row out of range.
    Q_INVOKABLE QVariantMap line(int row) const;
    Q_INVOKABLE QString chatItem(int row) const;
    void clear();

signals:
    void countChanged();

private:
    struct Line {
        QString name;
        QString msg;
        QString chatItem;
    };
    const Line* lineAt(int row) const;

    std::vector<Line> m_lines; // oldest first
};
