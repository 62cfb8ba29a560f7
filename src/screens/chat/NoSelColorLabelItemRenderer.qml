import QtQuick

// A wrapping row that looks the same selected, touched or not, with a 1-pixel line under it.
WordWrapLabelItemRenderer {
    id: row
    backgroundColor: "#ffffff"

    Rectangle {
        objectName: "rowSeparator"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#d0d4d8"
    }
}
