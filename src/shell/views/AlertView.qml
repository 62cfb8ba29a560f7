import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

// The alert's box on a transparent background; AlertHelper sizes and fills it.
Item {
    id: root
    objectName: "AlertView"
    required property AlertViewController controller
    // The width of the message's lines when a long one wraps (0: the group's width), so that
    // the wrapped lines are even; AlertHelper sets it.
    property real messageWidth: 0

    PopUpFrame {}
    PopUpTitle {}
    Item {
        id: grpMessage
        objectName: "grpMessage"
        x: 16
        y: 50
        width: root.width - 32
        height: root.height - grpFooter.height - y
        Label {
            id: lblMsg
            objectName: "lblMsg"
            textFormat: Text.PlainText
            x: (parent.width - width) / 2
            width: root.messageWidth > 0 ? Math.min(root.messageWidth, parent.width) : parent.width
            height: parent.height
            color: "#1e2328"
            font.pixelSize: 16
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Row {
        id: grpFooter
        objectName: "grpFooter"
        x: grpMessage.x
        y: grpMessage.y + grpMessage.height
        width: grpMessage.width
        height: 54
        spacing: 12
        Button {
            id: btnOK
            objectName: "btnOK"
            width: btnCancel.visible ? (grpFooter.width - grpFooter.spacing) / 2 : grpFooter.width
            height: 42
            font.pixelSize: 16
            contentItem: PlainCaption { button: btnOK }
            onClicked: root.controller.btnOK_clickHandler()
        }
        Button {
            id: btnCancel
            objectName: "btnCancel"
            width: visible ? (grpFooter.width - grpFooter.spacing) / 2 : 0
            height: 42
            font.pixelSize: 16
            contentItem: PlainCaption { button: btnCancel }
            onClicked: root.controller.btnCancel_clickHandler()
        }
    }
}
