import QtQuick

// A row of a chat list: one line's chatItem. A line of one row of text gets a row twice as
// high as its text; a wrapped line is as high as its text plus the row's padding.
NoSelColorLabelItemRenderer {
    id: row
    required property string chatItem
    rowText: chatItem
    implicitHeight: Math.max(oneLine.height * 2, label.contentHeight + 12)
    height: implicitHeight

    FontMetrics {
        id: oneLine
        font: row.label.font
    }
}
