import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// The chapter list's buttons: a rounded shape filled with a gradient of two colours, an icon
// and a label. "up" and "over" show the button's own gradient, "down" the pressed greys and
// "disabled" the whole button at half opacity.
T.Button {
    id: control

    // The button's own gradient, top to bottom.
    property color upTopColor: "#6fb3f2"
    property color upBottomColor: "#2f7fd0"
    property color labelColor: "#ffffff"
    // The gradient shown now; the states set it.
    property color fillTopColor: control.upTopColor
    property color fillBottomColor: control.upBottomColor

    implicitWidth: Math.max(20, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(10, implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 6
    hoverEnabled: true
    font.pixelSize: 16
    icon.width: 24
    icon.height: 24

    state: !control.enabled ? "disabled" : control.down ? "down" : control.hovered ? "over" : "up"
    states: [
        State {
            name: "up"
        },
        State {
            name: "over"
        },
        State {
            name: "down"
            PropertyChanges {
                control.fillTopColor: "#dcdcdc"
                control.fillBottomColor: "#b3b3b3"
            }
        },
        State {
            name: "disabled"
            PropertyChanges {
                control.opacity: 0.5
            }
        }
    ]

    background: Rectangle {
        objectName: "skinFill"
        radius: 6
        border.color: "#80000000"
        border.width: 1
        gradient: Gradient {
            GradientStop {
                position: 0
                color: control.fillTopColor
            }
            GradientStop {
                position: 1
                color: control.fillBottomColor
            }
        }
    }

    // The label's size, measured outside the deferred content item.
    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }
    readonly property bool hasIcon: String(control.icon.source) !== ""

    contentItem: Item {
        implicitWidth: (control.hasIcon ? control.icon.width + control.spacing : 0) + labelMetrics.advanceWidth
        implicitHeight: Math.max(control.hasIcon ? control.icon.height : 0, labelMetrics.height)
        Row {
            anchors.centerIn: parent
            spacing: control.spacing
            Image {
                objectName: "skinIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: control.icon.width
                height: control.icon.height
                source: control.icon.source
                visible: control.hasIcon
                fillMode: Image.PreserveAspectFit
            }
            Label {
                objectName: "skinLabel"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.labelColor
                font: control.font
                visible: text !== ""
            }
        }
    }
}
