import QtQuick
import Sorvanti.Screens

// The two participants' video tiles and the holder of a zoomed participant's video, over
// the whole screen; the participation places them (the tiles in the strip's frame, the
// holder over the board).
Item {
    id: tiles
    required property LessonViewController controller

    Item {
        id: studentCameraContainer
        objectName: "studentCameraContainer"
        // Hidden and empty while no participant is zoomed.
        width: 0
        height: 0
        visible: false
    }
    StudentLive {
        id: studentLive
        objectName: "studentLive"
        controller: tiles.controller.studentLiveController
    }
    StudentLive {
        id: studentLive2
        objectName: "studentLive2"
        controller: tiles.controller.studentLiveController2
    }
}
