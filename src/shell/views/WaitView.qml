import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The wait pop-up's box on a transparent background.
Item {
    id: root
    objectName: "WaitView"
    required property WaitViewController controller

    PopUpFrame {}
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
            textFormat: Text.PlainText
            height: 40
            text: Localize.LS("しばらくお待ちください")
            color: "#1e2328"
            font.pixelSize: 18
            verticalAlignment: Text.AlignVCenter
        }
    }
}
