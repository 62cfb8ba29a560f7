#include "menus/MenuListModel.h"

#include "menus/CommonClassListController.h"
#include "shell/core/MenuType.h"
#include "shell/text/StringHelper.h"

MenuListModel::MenuListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void MenuListModel::setRows(const QVariantList& rows)
{
    const bool changed = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (changed)
        emit countChanged();
}

QVariantMap MenuListModel::row(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    return m_rows.at(index).toMap();
}

QString MenuListModel::subIcon(const QVariantMap& item)
{
    const QString type = item.value(QStringLiteral("#type")).toString();
    if (type == MenuType::MENU_KIND_MENU || type == MenuType::MENU_KIND_MARKER)
        return QStringLiteral("assets/arrow.png");
    if (type == MenuType::MENU_KIND_OD) {
        const QString download = item.value(QStringLiteral("#contentDownload")).toString();
        if (download == u"#enable")
            return QStringLiteral("assets/downloadable.png");
        if (download == u"#already")
            return QStringLiteral("assets/downloaded.png");
    }
    return {};
}

int MenuListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MenuListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap item = m_rows.at(index.row()).toMap();
    switch (role) {
    case ItemRole: {
        // The row as drawn: served texts end their lines in CR, which the layout does not
        // break at.
        QVariantMap shown = item;
        for (const QString& key : {QStringLiteral("#title"), QStringLiteral("#comment")}) {
            if (shown.contains(key))
                shown.insert(key, StringHelper::displayLines(shown.value(key).toString()));
        }
        return shown;
    }
    case RendererRole:
        return CommonClassListController::selectMenuRenderer(item, int(m_rows.size()));
    case SubIconRole:
        return subIcon(item);
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuListModel::roleNames() const
{
    return {{ItemRole, "record"}, {RendererRole, "rendererName"}, {SubIconRole, "subIcon"}};
}
