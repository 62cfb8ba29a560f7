import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The wait pop-up's box on a transparent background.
Item {
    id: root
    objectName: "WaitView"
    required property WaitViewController controller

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
        x: 1
        y: 1
        width: root.width - 2
        height: root.height - 2
        color: "#ffffff"
        radius: 7
    }
    Row {
        id: grpMessage
        objectName: "grpMessage"
        anchors.centerIn: parent
        spacing: 14
        BusyIndicator {
            width: 40
            height: 40
            running: root.visible
        }
        Label {
            id: lblTitle
            objectName: "lblTitle"
            height: 40
            text: Localize.LS("しばらくお待ちください")
            color: "#1e2328"
            font.pixelSize: 18
            verticalAlignment: Text.AlignVCenter
        }
    }
}
