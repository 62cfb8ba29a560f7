import QtQuick
import QtQuick.Controls

// One service row: the service's name, word-wrapped, an arrow at the right and a blue bar
// along the left edge; light blue while selected. Each row draws the grey line above it;
// the last one also the line below, which closes the list's frame.
Item {
    id: root
    objectName: "serviceRow" + rowIndex
    property var record: ({})
    property int rowIndex: -1
    property bool selected: false
    property bool lastRow: false
    signal tapped()
    height: Math.max(56, lblName.implicitHeight + 20)

    Rectangle {
        anchors.fill: parent
        color: "#cccccc"
        Rectangle {
            objectName: "serviceFill"
            anchors.fill: parent
            anchors.margins: 1
            anchors.bottomMargin: root.lastRow ? 1 : 0
            color: root.selected ? "#bce1ed" : "#ffffff"
        }
        Rectangle {
            objectName: "serviceBar"
            width: 6
            height: parent.height
            color: "#446db1"
        }
    }
    Label {
        id: lblName
        objectName: "lblName"
        x: 18
        width: root.width - x - imgArrow.width - 24
        anchors.verticalCenter: parent.verticalCenter
        text: root.record["name"] ?? ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: "#1e2328"
    }
    Image {
        id: imgArrow
        objectName: "imgArrow"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: "assets/arrow.png"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
