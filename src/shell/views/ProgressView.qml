import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The progress pop-up: message, bar and Cancel; ProgressViewController drives them.
Item {
    id: root
    objectName: "ProgressView"
    required property ProgressViewController controller

    PopUpFrame {}
    Column {
        id: grpMessage
        objectName: "grpMessage"
        x: 16
        y: 12
        width: root.width - 32
        spacing: 10
        Label {
            id: lblTitle
            objectName: "lblTitle"
            textFormat: Text.PlainText
            width: parent.width
            color: "#1e2328"
            font.pixelSize: 16
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        Rectangle {
            id: barBack
            width: parent.width
            height: 16
            radius: 3
            color: "#dde3e8"
            Rectangle {
                id: grpProgress
                objectName: "grpProgress"
                height: parent.height
                width: root.controller.maxVal > 0 ? parent.width * root.controller.val / root.controller.maxVal : 0
                radius: 3
                color: "#2b5f8e"
            }
        }
        Button {
            id: btnCancel
            objectName: "btnCancel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 40
            text: Localize.LS("キャンセル")
            onClicked: root.controller.btnCancel_clickHandler()
        }
    }
}
