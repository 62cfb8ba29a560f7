import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The about pop-up; AboutViewController appends the version number to lblVersion.
Item {
    id: root
    objectName: "AboutView"
    required property AboutViewController controller

    PopUpFrame {}
    PopUpTitle {
        text: Localize.LS("このアプリについて")
    }
    Column {
        id: grpMessage
        objectName: "grpMessage"
        x: 16
        y: 62
        width: root.width - 32
        spacing: 14
        Label {
            textFormat: Text.PlainText
            width: parent.width
            text: "Sorvanti"
            font.pixelSize: 24
            font.bold: true
            color: "#1e2328"
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            id: lblVersion
            objectName: "lblVersion"
            textFormat: Text.PlainText
            width: parent.width
            text: Localize.LS("バージョン ")
            font.pixelSize: 16
            color: "#1e2328"
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Button {
        id: btnClose
        objectName: "btnClose"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: 160
        height: 42
        text: Localize.LS("閉じる")
        font.pixelSize: 16
        onClicked: root.controller.btnClose_clickHandler()
    }
}
