import QtQuick

// A row of a chat list: one line's chatItem, in a row twice as high as its text.
NoSelColorLabelItemRenderer {
    id: row
    required property string chatItem
    rowText: chatItem
    implicitHeight: label.contentHeight * 2
    height: implicitHeight
}
