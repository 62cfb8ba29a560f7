import QtQuick
import QtQuick.Controls

// A row of the chat target list: a light frame on the left, top and right over a
// half-transparent dark fill, with the target's id in white.
Item {
    id: row
    required property string modelData
    signal clicked()
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 200
    height: Math.max(40, lbl.contentHeight + 16)

    Rectangle {
        anchors.fill: parent
        color: "#80000000"
    }
    Rectangle { anchors.left: parent.left; anchors.top: parent.top; anchors.bottom: parent.bottom; width: 1; color: "#c8ced4" }
    Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top; height: 1; color: "#c8ced4" }
    Rectangle { anchors.right: parent.right; anchors.top: parent.top; anchors.bottom: parent.bottom; width: 1; color: "#c8ced4" }
    Label {
        id: lbl
        objectName: "targetLabel"
        x: 10
        width: row.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: row.modelData
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: "#ffffff"
        font.pixelSize: 15
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
