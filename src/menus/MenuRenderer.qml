import QtQuick
import QtQuick.Controls
import Sorvanti.Menus

// One menu row: icon, title and comment in the item's alignment, and a sub-icon for rows
// that lead elsewhere. The row's look follows its own item alone. The renderer named by the
// list's chooser rounds the panel's outer corners: "MenuRendererTC" the top ones,
// "MenuRendererBC" the bottom ones, "MenuRendererAC" all four, "MenuRenderer" none.
Item {
    id: root
    objectName: "menuRow" + rowIndex
    property var record: ({})
    property string subIcon: ""
    property int rowIndex: -1
    property string rendererName: "MenuRenderer"
    readonly property bool roundTop: rendererName === "MenuRendererTC" || rendererName === "MenuRendererAC"
    readonly property bool roundBottom: rendererName === "MenuRendererBC" || rendererName === "MenuRendererAC"
    readonly property int lineTopRadius: roundTop ? 10 : 0
    readonly property int lineBottomRadius: roundBottom ? 10 : 0
    readonly property int fillTopRadius: roundTop ? 9 : 0
    readonly property int fillBottomRadius: roundBottom ? 9 : 0
    readonly property string itemType: root.record["#type"] ?? ""
    readonly property string icon: root.record["icon"] ?? ""
    readonly property int textAlignment: root.record["#alignment"] === "center" ? Text.AlignHCenter
                                         : root.record["#alignment"] === "right" ? Text.AlignRight : Text.AlignLeft
    // x: where in the row the tap landed.
    signal tapped(real x)
    height: 72

    MenuRowFrame {
        id: frame
        objectName: "rowFrame"
        anchors.fill: parent
        lineTopRadius: root.lineTopRadius
        lineBottomRadius: root.lineBottomRadius
        fillTopRadius: root.fillTopRadius
        fillBottomRadius: root.fillBottomRadius
        message: root.itemType === "#msg"
        highlighted: mouse.containsMouse || mouse.pressed
    }
    Row {
        id: menu
        objectName: "menu"
        x: root.icon === "" ? (root.width - width) / 2 : 12
        height: root.height
        spacing: 12
        Image {
            id: imgIcon
            objectName: "imgIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: root.icon
            visible: root.icon !== ""
            width: visible ? 40 : 0
            height: 40
            fillMode: Image.PreserveAspectFit
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            readonly property real room: root.width - 24 - (imgIcon.visible ? imgIcon.width + menu.spacing : 0)
                                         - (imgSubIcon.visible ? imgSubIcon.width + menu.spacing : 0)
            width: root.icon === "" ? Math.min(room, Math.max(lblTitle.implicitWidth, lblComment.implicitWidth)) : room
            spacing: 4
            Label {
                id: lblTitle
                objectName: "lblTitle"
                width: parent.width
                text: root.record["#title"] ?? ""
                textFormat: Text.PlainText
                horizontalAlignment: root.textAlignment
                elide: Text.ElideRight
                font.pixelSize: 18
                color: "#1e2328"
            }
            Label {
                id: lblComment
                objectName: "lblComment"
                width: parent.width
                text: root.record["#comment"] ?? ""
                textFormat: Text.PlainText
                horizontalAlignment: root.textAlignment
                elide: Text.ElideRight
                font.pixelSize: 12
                color: "#4a5866"
            }
        }
        Image {
            id: imgSubIcon
            objectName: "imgSubIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: root.subIcon
            visible: root.subIcon !== ""
            width: visible ? 20 : 0
            height: 24
            fillMode: Image.PreserveAspectFit
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: mouse => root.tapped(mouse.x)
    }
}
