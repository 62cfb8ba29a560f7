pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The pen palette of pen participation: the six colours with the frame on the chosen one,
// draw and erase (the pointer mode cannot be chosen here), the two thicknesses and the end
// of writing. The controller shows it and moves the frame.
Row {
    id: grpItemPanel
    objectName: "grpItemPanel"
    required property LessonViewController controller
    height: 40
    spacing: 4
    visible: false

    Repeater {
        model: ["Default", "Red", "Green", "Yellow", "Blue", "Water"]
        delegate: Image {
            id: colour
            required property string modelData
            objectName: "imgColor" + modelData
            width: 32
            height: 32
            y: 4
            source: "qrc:/assets/color_" + modelData.toLowerCase() + ".png"
            MouseArea {
                anchors.fill: parent
                onClicked: grpItemPanel.controller.imgColor_clickHandler(colour.objectName)
            }
        }
    }
    Rectangle {
        id: grpSelectColor
        objectName: "grpSelectColor"
        width: 36
        height: 36
        y: 2
        color: "transparent"
        border.color: "#ffffff"
        border.width: 2
    }
    Image {
        id: imgModeDraw
        objectName: "imgModeDraw"
        width: 32
        height: 32
        y: 4
        source: "qrc:/assets/drawPen_on.png"
        MouseArea {
            anchors.fill: parent
            onClicked: grpItemPanel.controller.imgMode_clickHandler("imgModeDraw")
        }
    }
    Image {
        id: imgModeEraser
        objectName: "imgModeEraser"
        width: 32
        height: 32
        y: 4
        source: "qrc:/assets/eraser_off.png"
        MouseArea {
            anchors.fill: parent
            onClicked: grpItemPanel.controller.imgMode_clickHandler("imgModeEraser")
        }
    }
    // No stub: the pointer mode cannot be chosen on this screen.
    Image {
        id: imgModePoint
        objectName: "imgModePoint"
        width: 32
        height: 32
        y: 4
        source: "qrc:/assets/selectPen_off.png"
    }
    Image {
        id: imgThicknessThick
        objectName: "imgThicknessThick"
        width: 32
        height: 32
        y: 4
        source: "qrc:/assets/thicknessThick_on.png"
        MouseArea {
            anchors.fill: parent
            onClicked: grpItemPanel.controller.imgThicknessChange_clickHandler("imgThicknessThick")
        }
    }
    Image {
        id: imgThicknessThin
        objectName: "imgThicknessThin"
        width: 32
        height: 32
        y: 4
        source: "qrc:/assets/thicknessThin_off.png"
        MouseArea {
            anchors.fill: parent
            onClicked: grpItemPanel.controller.imgThicknessChange_clickHandler("imgThicknessThin")
        }
    }
    Button {
        id: btnEndDraw
        objectName: "btnEndDraw"
        height: 40
        text: Localize.LS("書き込み終了")
        onClicked: grpItemPanel.controller.btnEndDraw_clickHandler()
    }
}
