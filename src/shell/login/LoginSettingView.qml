import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The login-settings pop-up; LoginSettingViewController fills the fields and the message.
Item {
    id: root
    objectName: "LoginSettingView"
    required property LoginSettingViewController controller

    PopUpFrame {}
    PopUpTitle {
        text: Localize.LS("ログイン設定")
    }
    Column {
        x: 24
        y: 58
        width: root.width - 48
        spacing: 10
        Label { text: Localize.LS("ログインID"); font.pixelSize: 14; color: "#1e2328"; textFormat: Text.PlainText }
        TextField {
            id: loginID
            objectName: "loginID"
            width: parent.width
            height: 38
            font.pixelSize: 16
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText // qmllint disable type property
            onTextChanged: root.controller.loginID_handler()
        }
        Label { text: Localize.LS("パスワード"); font.pixelSize: 14; color: "#1e2328"; textFormat: Text.PlainText }
        TextField {
            id: password
            objectName: "password"
            width: parent.width
            height: 38
            font.pixelSize: 16
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText // qmllint disable type property
            onTextChanged: root.controller.password_handler()
        }
        Label {
            id: message
            objectName: "message"
            textFormat: Text.PlainText
            width: parent.width
            height: 80
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: "#1e50c8"
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 12
        Button {
            id: setButton
            objectName: "setButton"
            width: 130
            height: 40
            text: Localize.LS("設定")
            onClicked: root.controller.setup()
        }
        Button {
            id: deleteButton
            objectName: "deleteButton"
            width: 130
            height: 40
            text: Localize.LS("削除")
            onClicked: root.controller.deleteSetting()
        }
        Button {
            id: btnClose
            objectName: "btnClose"
            width: 130
            height: 40
            text: Localize.LS("閉じる")
            onClicked: root.controller.btnClose_clickHandler()
        }
    }
}
