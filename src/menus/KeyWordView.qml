import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Menus

// The keyword pop-up over a menu screen: the item's message, the field and OK / cancel.
// A focus scope, so that the field keeps the focus the pop-up gets when it opens.
FocusScope {
    id: root
    objectName: "KeyWordView"
    required property KeyWordViewController controller

    PopUpFrame {}
    PopUpTitle {
        text: Localize.LS("キーワード")
    }
    Column {
        id: grpMessage
        objectName: "grpMessage"
        x: 20
        y: 56
        width: root.width - 40
        spacing: 12
        Label {
            id: lblMsg
            objectName: "lblMsg"
            width: parent.width
            color: "#1e2328"
            font.pixelSize: 16
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
        }
        TextField {
            id: txtKeyword
            objectName: "txtKeyword"
            width: parent.width
            height: 44
            font.pixelSize: 18
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase // qmllint disable type property
            onAccepted: root.controller.txtKeyword_enterHandler()
        }
    }
    Row {
        id: grpFooter
        objectName: "grpFooter"
        x: grpMessage.x
        y: root.height - height - 14
        width: grpMessage.width
        height: 44
        spacing: 12
        Button {
            id: btnOK
            objectName: "btnOK"
            width: (grpFooter.width - grpFooter.spacing) / 2
            height: 44
            text: "OK"
            font.pixelSize: 16
            onClicked: root.controller.btnOK_clickHandler()
        }
        Button {
            id: btnCancel
            objectName: "btnCancel"
            width: (grpFooter.width - grpFooter.spacing) / 2
            height: 44
            text: Localize.LS("キャンセル")
            font.pixelSize: 16
            onClicked: root.controller.btnCancel_clickHandler()
        }
    }
}
