import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The gear menu shown in a callout under a screen's gear image.
Rectangle {
    id: root
    objectName: "MenuCalloutView"
    required property MenuCalloutController controller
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
            textFormat: Text.PlainText
            anchors.fill: parent
            anchors.leftMargin: 14
            text: Localize.LS("メニュー")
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
        // A tapped entry becomes the choice, which the controller reads and clears.
        onCurrentIndexChanged: if (currentIndex >= 0) root.controller.lstMenu_changeHandler()
        model: root.controller.model
        delegate: ItemDelegate {
            id: entry
            required property int index
            required property string label
            objectName: "menuItem" + index
            width: ListView.view.width
            height: 60
            text: label
            font.pixelSize: 16
            highlighted: ListView.isCurrentItem
            contentItem: PlainCaption {
                button: entry
                horizontalAlignment: Text.AlignLeft
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            }
            Component.onCompleted: root.controller.registerControl(this)
            onClicked: entry.ListView.view.currentIndex = entry.index
        }
    }
}
