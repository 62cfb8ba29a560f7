import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The control bar under the board: the chapter button, the pen palette, the snapshot of
// the board and the board zoom. The controller places it under the board.
Item {
    id: areaActiveCtrl
    objectName: "areaActiveCtrl"
    required property LessonViewController controller
    width: 700
    height: 40

    Item {
        id: grpDrawZoom
        objectName: "grpDrawZoom"
        x: parent.width - 40
        width: 40
        height: 40
        Rectangle {
            id: scDrawZoom
            objectName: "scDrawZoom"
            anchors.fill: parent
            radius: 4
            // Darker while the button is held with the pointer on it.
            color: zoomTouch.containsPress ? "#232a2c" : "#676e6f"
            opacity: 0
        }
        Image {
            anchors.fill: parent
            anchors.margins: 4
            source: "qrc:/assets/zoomin.png"
        }
        MouseArea {
            id: zoomTouch
            anchors.fill: parent
            onClicked: areaActiveCtrl.controller.grpDrawZoom_clickHandler()
        }
    }
    Button {
        id: btnSnapShot
        objectName: "btnSnapShot"
        x: parent.width - 90
        width: 44
        height: 40
        icon.source: "qrc:/assets/camera.png"
        onClicked: areaActiveCtrl.controller.btnSnapShot_clickHandler()
    }
    Button {
        id: btnAnalysis
        objectName: "btnAnalysis"
        x: 0
        width: 110
        height: 40
        text: Localize.LS("チャプター")
        onClicked: areaActiveCtrl.controller.btnAnalysis_clickHandler()
    }
    LessonPenPalette {
        controller: areaActiveCtrl.controller
        x: 120
    }
}
