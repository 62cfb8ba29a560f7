import QtQuick

// A pop-up's frame: the outline and, one pixel inside it, the white box. Laid out here
// only; no controller moves either.
Item {
    anchors.fill: parent

    Rectangle {
        id: rectLine
        objectName: "rectLine"
        anchors.fill: parent
        color: "#4a5866"
        radius: 8
    }
    Rectangle {
        id: rectMain
        objectName: "rectMain"
        anchors.fill: rectLine
        anchors.margins: 1
        color: "#ffffff"
        radius: 7
    }
}
