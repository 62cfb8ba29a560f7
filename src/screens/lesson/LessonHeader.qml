import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The header bar: back, reload and gear over the video column, then the lesson title. The
// controller sizes the icon row to the video column's width.
Rectangle {
    id: grpHeader
    objectName: "grpHeader"
    required property LessonViewController controller
    // The gear's row: the gear menu opens at its right end.
    readonly property Item icons: headerIcon
    height: 50
    color: "#2b5f8e"

    Item {
        id: headerIcon
        objectName: "headerIcon"
        width: 420
        height: parent.height

        Button {
            id: btnClassList
            objectName: "btnClassList"
            x: 6
            y: 7
            width: 110
            height: 36
            text: Localize.LS("授業一覧")
            icon.source: "qrc:/assets/back.png"
            onClicked: grpHeader.controller.btnClassList_clickHandler()
        }
        Image {
            id: imgReload
            objectName: "imgReload"
            x: headerIcon.width - 100
            y: 5
            width: 40
            height: 40
            source: "qrc:/assets/reload.png"
            MouseArea {
                anchors.fill: parent
                onClicked: grpHeader.controller.imgReload_clickHandler()
            }
        }
        Image {
            id: imgConfig
            objectName: "imgConfig"
            x: headerIcon.width - 50
            y: 5
            width: 40
            height: 40
            source: "qrc:/assets/config.png"
            MouseArea {
                anchors.fill: parent
                onClicked: grpHeader.controller.imgConfig_clickHandler()
            }
        }
    }
    Label {
        id: lblLessonTitle
        objectName: "lblLessonTitle"
        x: headerIcon.width + 16
        width: parent.width - x - 16
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: "#ffffff"
        font.pixelSize: 20
        font.bold: true
    }
}
