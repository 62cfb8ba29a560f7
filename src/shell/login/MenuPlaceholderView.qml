import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// Stands for the menu screen until the service menus register their own.
Rectangle {
    id: root
    objectName: "ClassListView"
    required property CommonMainViewController controller
    color: "#f3f5f7"

    Label {
        objectName: "lblName"
        anchors.centerIn: parent
        text: Localize.LS("ログインしました")
        font.pixelSize: 28
        color: "#23405e"
    }
    Button {
        objectName: "btnLogout"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        width: 200
        height: 48
        text: Localize.LS("ログアウト")
        onClicked: root.controller.showFirstView()
    }
}
