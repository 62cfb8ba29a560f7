import QtQuick
import QtQuick.Controls

// A list row whose label wraps words within the row's width less 20 pixels. The text is
// plain: markup and entities in it are shown as the characters they are.
Item {
    id: row
    property alias label: lbl
    property string rowText
    property bool selected: false
    readonly property bool pressed: touch.pressed
    // Rows that show a selection colour while selected or touched.
    property color backgroundColor: row.pressed || row.selected ? "#cfe0ef" : "#ffffff"
    signal clicked()

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: 200
    implicitHeight: lbl.contentHeight + 12

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: row.backgroundColor
    }
    Label {
        id: lbl
        objectName: "rowLabel"
        x: 10
        width: row.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: row.rowText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: "HiraKakuProN-W3"
        font.pixelSize: 15
        color: "#1e2328"
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        onClicked: row.clicked()
    }
}
