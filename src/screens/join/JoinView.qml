import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The join pop-up of a video request: camera, voice, decline or cannot take part.
Item {
    id: root
    objectName: "JoinView"
    required property JoinViewController controller
    width: 550
    height: 200

    PopUpFrame {}
    PopUpTitle {
        text: Localize.LS("参加確認")
    }
    Label {
        id: lblMsg
        objectName: "lblMsg"
        textFormat: Text.PlainText
        x: 16
        y: 50
        width: root.width - 32
        height: 86
        color: "#1e2328"
        font.pixelSize: 16
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    Row {
        id: grpButtons
        x: 16
        y: root.height - 58
        width: root.width - 32
        spacing: 10
        readonly property real buttonWidth: (width - 3 * spacing) / 4
        Button {
            id: btnMovie
            objectName: "btnMovie"
            width: grpButtons.buttonWidth
            height: 42
            text: Localize.LS("映像で参加")
            onClicked: root.controller.btnMovie_clickHandler()
        }
        Button {
            id: btnVoice
            objectName: "btnVoice"
            width: grpButtons.buttonWidth
            height: 42
            text: Localize.LS("音声で参加")
            onClicked: root.controller.btnVoice_clickHandler()
        }
        Button {
            id: btnCancel
            objectName: "btnCancel"
            width: grpButtons.buttonWidth
            height: 42
            text: Localize.LS("参加しない")
            onClicked: root.controller.btnCancel_clickHandler()
        }
        Button {
            id: btnImpossible
            objectName: "btnImpossible"
            width: grpButtons.buttonWidth
            height: 42
            text: Localize.LS("参加できない")
            onClicked: root.controller.btnImpossible_clickHandler()
        }
    }
}
