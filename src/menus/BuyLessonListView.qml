import QtQuick
import Sorvanti.Shell
import Sorvanti.Menus

// The buy screen: the selected service's buy catalogue, and the way back to the menu.
Rectangle {
    id: root
    objectName: "BuyLessonListView"
    required property BuyLessonListViewController controller
    color: "#e2e2e2"

    MenuScreenLayout {
        anchors.fill: parent
        controller: root.controller
        screenButtonName: "classList"
        screenButtonText: Localize.LS("授業一覧へ戻る")
    }
}
