pragma ComponentBehavior: Bound
import QtQuick
import Sorvanti.Engine
import Sorvanti.Screens

// The active board area: the board colour, the board picture, the eight boards' stroke
// layers (only the active one shown), the drawing surface of the student's pen and of the
// participants, and the lecturer's pointer. The controller sizes and scales the layers.
Item {
    id: areaActive
    objectName: "areaActive"
    required property LessonViewController controller
    width: 700
    height: 525
    clip: true
    TapHandler {
        onSingleTapped: areaActive.controller.areaActiveCtrl_clickHandler()
        onDoubleTapped: areaActive.controller.areaActiveCtrl_doubleClickHandler()
    }

    Rectangle {
        id: wbBackColor
        objectName: "wbBackColor"
        anchors.fill: parent
        color: "#003300"
    }
    Item {
        id: activeImgArea
        objectName: "activeImgArea"
        width: 640
        height: 480
        transformOrigin: Item.TopLeft
        BoardItem {
            id: activeImg
            objectName: "activeImg"
            anchors.fill: parent
            visible: false
        }
    }
    // Board n: its merge picture right under its stroke layer. Only the active board's
    // stroke layer is visible.
    Repeater {
        model: 8
        BoardItem {
            id: board
            required property int index
            objectName: "activeDraw" + (index + 1)
            width: 640
            height: 480
            transformOrigin: Item.TopLeft
            visible: index === 0
            BoardItem {
                objectName: "imgDrawArea" + (board.index + 1)
                anchors.fill: parent
                z: -1
            }
        }
    }
    // The drawing surface: participants' strokes over the active board, the student's own
    // pen input and its live drawing.
    BoardItem {
        id: grpDrawArea
        objectName: "grpDrawArea"
        width: 640
        height: 480
        transformOrigin: Item.TopLeft
        BoardItem {
            id: imgDrawArea
            objectName: "imgDrawArea"
            anchors.fill: parent
            z: -1
        }
        BoardItem {
            id: spcDrawArea
            objectName: "spcDrawArea"
            anchors.fill: parent
        }
        MouseArea {
            id: drawInput
            anchors.fill: parent
            hoverEnabled: true
            // Takes the pointer only while the student writes on the board.
            enabled: areaActive.controller.joinMode === 1
            onPressed: mouse => areaActive.controller.grpDrawArea_mouseDownHandler(mouse.x, mouse.y)
            onPositionChanged: mouse => areaActive.controller.grpDrawArea_mouseMoveHandler(mouse.x, mouse.y)
            onReleased: mouse => areaActive.controller.grpDrawArea_mouseUpHandler(mouse.x, mouse.y)
            onEntered: areaActive.controller.grpDrawArea_rollOverHandler(drawInput.mouseX, drawInput.mouseY, drawInput.pressed)
            onExited: areaActive.controller.grpDrawArea_rollOutHandler(drawInput.mouseX, drawInput.mouseY)
        }
    }
    DrawPointer {
        id: finger
        objectName: "finger"
    }
    Image {
        x: finger.x
        y: finger.y
        width: 24
        height: 24
        visible: finger.visible
        source: "qrc:/assets/finger.png"
    }
}
