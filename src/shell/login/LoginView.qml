import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The login screen. LoginViewController drives userId, password and btnLogin.
Rectangle {
    id: root
    objectName: "LoginView"
    required property LoginViewController controller
    color: "#e2e2e2"

    Item {
        id: grpMain
        objectName: "grpMain"
        anchors.fill: parent

        Rectangle {
            id: grpBoxMain
            objectName: "grpBoxMain"
            width: 520
            height: 330
            anchors.centerIn: parent
            radius: 10
            color: "#ffffff"
            border.color: "#c4c9ce"

            Rectangle {
                id: grpHeader
                objectName: "grpHeader"
                width: parent.width
                height: 64
                radius: 10
                color: "#2b5f8e"
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 10; color: parent.color }
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "Sorvanti"
                    color: "#ffffff"
                    font.pixelSize: 28
                    font.bold: true
                }
            }

            Column {
                id: grpLogin
                objectName: "grpLogin"
                x: 40
                y: 92
                width: parent.width - 80
                spacing: 18

                Rectangle {
                    id: inputIdBox
                    objectName: "inputIdBox"
                    width: parent.width
                    height: 48
                    radius: 6
                    border.color: "#aab2ba"
                    TextField {
                        id: userId
                        objectName: "userId"
                        anchors.fill: parent
                        anchors.margins: 2
                        placeholderText: Localize.LS("ログインID")
                        font.pixelSize: 18
                        background: null
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText // qmllint disable type property
                        onAccepted: password.forceActiveFocus()
                    }
                }
                Rectangle {
                    id: inputPwdBox
                    objectName: "inputPwdBox"
                    width: parent.width
                    height: 48
                    radius: 6
                    border.color: "#aab2ba"
                    TextField {
                        id: password
                        objectName: "password"
                        anchors.fill: parent
                        anchors.margins: 2
                        placeholderText: Localize.LS("パスワード")
                        font.pixelSize: 18
                        background: null
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText // qmllint disable type property
                    }
                }
                Rectangle {
                    id: inputLine
                    objectName: "inputLine"
                    width: parent.width
                    height: 1
                    color: "#d6dade"
                }
                Button {
                    id: btnLogin
                    objectName: "btnLogin"
                    width: parent.width
                    height: 52
                    text: Localize.LS("ログイン")
                    font.pixelSize: 20
                    onClicked: root.controller.btnLogin_clickHandler()
                }
            }
        }
    }
}
