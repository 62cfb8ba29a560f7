import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Sorvanti.Shell

// The chapter list's filter toggle, drawn as a mobile toggle switch: a rounded track with a
// round thumb that slides to the right when on, and the label of the position in the free
// part of the track: "全体" (every chat) when on, "個人" (own chats) when off.
T.Switch {
    id: control

    property string onLabel: Localize.LS("全体")
    property string offLabel: Localize.LS("個人")
    property color onTrackColor: "#2f7fd0"
    property color offTrackColor: "#b9b9b9"

    implicitWidth: 110
    implicitHeight: 36
    text: control.checked ? control.onLabel : control.offLabel
    readonly property real thumbSize: control.height - 4

    indicator: Rectangle {
        objectName: "skinTrack"
        width: control.width
        height: control.height
        radius: height / 2
        color: control.checked ? control.onTrackColor : control.offTrackColor

        Rectangle {
            objectName: "skinThumb"
            y: 2
            width: control.thumbSize
            height: width
            radius: width / 2
            x: control.checked ? control.width - width - 2 : 2
            color: control.down ? "#e6e6e6" : "#ffffff"
        }
        Label {
            objectName: "skinLabel"
            textFormat: Text.PlainText
            x: control.checked ? 0 : control.thumbSize + 4
            width: control.width - control.thumbSize - 4
            height: control.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: control.text
            color: control.checked ? "#ffffff" : "#333333"
            font.pixelSize: 14
        }
    }
    contentItem: Item {}
}
