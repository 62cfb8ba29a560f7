import QtQuick
import QtQuick.Controls

// The gear menu shown in a callout under a screen's gear image.
Rectangle {
    id: root
    objectName: "MenuCalloutView"
    color: "#ffffff"
    border.color: "#4a5866"
    radius: 6
    clip: true

    Rectangle {
        id: rectHeaderBack
        objectName: "rectHeaderBack"
        x: 1
        y: 1
        width: root.width - 2
        height: 40
        color: "#2b5f8e"
        Label {
            objectName: "lblHeader"
            anchors.fill: parent
            anchors.leftMargin: 14
            text: localize.LS("メニュー")
            color: "#ffffff"
            font.pixelSize: 16
            font.bold: true
            verticalAlignment: Text.AlignVCenter
        }
    }
    ListView {
        id: lstMenu
        objectName: "lstMenu"
        x: 1
        y: rectHeaderBack.height + 1
        width: root.width - 2
        height: root.height - y - 1
        currentIndex: -1
        model: controller.model
        delegate: ItemDelegate {
            objectName: "menuItem" + index
            width: lstMenu.width
            height: 60
            text: model.label
            font.pixelSize: 16
            highlighted: ListView.isCurrentItem
            Component.onCompleted: controller.registerControl(this)
            onClicked: {
                lstMenu.currentIndex = index
                controller.invoke("lstMenu_changeHandler")
            }
        }
    }
}
