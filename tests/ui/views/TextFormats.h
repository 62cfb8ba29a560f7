#pragma once

// The text items of a shown view that would read their text as markup: every Text, Label,
// TextEdit and TextArea below root, the labels inside buttons and other controls included,
// whose text format is not plain. Outside text (announcements, chat, names, menu and
// chapter texts) is shown through them, so markup in it must never render or fetch.

#include <QMetaProperty>
#include <QQuickItem>
#include <QStringList>

inline QStringList textItemsNotPlain(QQuickItem* root)
{
    QStringList out;
    if (!root)
        return out;
    const QMetaObject* meta = root->metaObject();
    const int format = meta->indexOfProperty("textFormat");
    // TextInput and TextField have no format: they never read markup.
    if (format >= 0 && meta->indexOfProperty("text") >= 0) {
        // Text.PlainText and TextEdit.PlainText are both 0.
        const int value = meta->property(format).read(root).toInt();
        if (value != 0) {
            // Named by its own id, else by the nearest named item around it.
            QString name = root->objectName();
            for (QQuickItem* p = root->parentItem(); name.isEmpty() && p; p = p->parentItem()) {
                if (!p->objectName().isEmpty())
                    name = QStringLiteral("in ") + p->objectName();
            }
            out << QStringLiteral("%1 (%2) \"%3\": format %4")
                       .arg(name, QString::fromLatin1(meta->className()), root->property("text").toString().left(60))
                       .arg(value);
        }
    }
    for (QQuickItem* child : root->childItems())
        out += textItemsNotPlain(child);
    return out;
}
