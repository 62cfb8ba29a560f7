import QtQuick
import Sorvanti.Shell
import Sorvanti.Menus

// The menu screen: the services of the login, the selected service's menu, the buy
// button, the gear menu and the live preview.
Rectangle {
    id: root
    objectName: "ClassListView"
    required property ClassListViewController controller
    color: "#e2e2e2"

    MenuScreenLayout {
        anchors.fill: parent
        controller: root.controller
        screenButtonName: "buyLesson"
        screenButtonText: Localize.LS("授業を購入する")
    }
}
