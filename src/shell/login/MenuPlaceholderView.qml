import QtQuick
import QtQuick.Controls

// Stands for the menu screen until the service menus register their own.
Rectangle {
    id: root
    objectName: "ClassListView"
    color: "#f3f5f7"

    Label {
        objectName: "lblName"
        anchors.centerIn: parent
        text: localize.LS("ログインしました")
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
        text: localize.LS("ログアウト")
        onClicked: controller.invoke("showFirstView")
    }
}
