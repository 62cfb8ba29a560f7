import QtQuick
import Sorvanti.Engine
import Sorvanti.Media
import Sorvanti.Shell
import Sorvanti.Screens

// The lesson screen. Every control the controller and the lesson engine drive is named by
// its objectName; LessonViewController lays the zoomable areas out at run time (board size,
// video column, chat area), the two layout states place the board strip and the tiles.
// Sections, each its own component: the header (LessonHeader), the video column with its
// playback panel and the chat pane (LessonVideoColumn, LessonVideoSeek, ChatPane), the board
// column with the boards (LessonBoardStage), the choices (SelectionArea), the control bar
// and pen palette (LessonControlBar, LessonPenPalette), the responses (ResponseArea) and the
// strip (BoardStrip of BoardThumbnail); then the tiles (LessonTiles) and the pop-ups
// (LessonPopUps).
Rectangle {
    id: root
    objectName: "LessonView"
    required property LessonViewController controller
    readonly property string title: "LessonView"
    width: 1280
    height: 700
    color: "#20262c"
    state: "state16_9"

    // The view's LS and LI (QML names start in lower case): the localised caption of a text,
    // and the localised path of an image as a resource URL.
    function ls(key: string): string {
        return Localize.LS(key);
    }
    function li(path: string): string {
        return "qrc:/" + Localize.LI(path);
    }

    // ---------------------------------------------------------------- header
    LessonHeader {
        id: grpHeader
        controller: root.controller
        width: root.width
        z: 2
    }

    Item {
        id: grpMain
        objectName: "grpMain"
        y: 50
        width: root.width
        height: root.height - 50

        // ------------------------------------------------------------ video column and chat
        LessonVideoColumn {
            id: leftGroup
            controller: root.controller
            height: grpMain.height
        }

        Rectangle {
            id: grpSep
            objectName: "grpSep"
            x: leftGroup.width
            width: 1
            height: grpMain.height
            color: "#000000"
        }

        // ------------------------------------------------------------ board column
        Item {
            id: rightGroup
            objectName: "rightGroup"
            x: 440
            width: 840
            height: grpMain.height

            LessonBoardStage {
                id: areaActive
                controller: root.controller
            }

            // ------------------------------------------------------ four-choice overlay
            SelectionArea {
                id: areaSelection
                width: 700
                height: 525
                onItemTapped: (choice) => root.controller.itemSelection_clickHandler(choice)
            }

            // The board's "saved" feedback: the saved picture over the board area, framed,
            // for a moment. The controller gives it the picture and the board's place.
            BoardItem {
                id: imgCameraRoll
                objectName: "imgCameraRoll"
                visible: false
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "#ffcc00"
                    border.width: 4
                }
            }
            SequentialAnimation {
                id: savedCameraRoll
                objectName: "savedCameraRoll"
                PropertyAction { target: imgCameraRoll; property: "visible"; value: true }
                PauseAnimation { duration: 800 }
                NumberAnimation { target: imgCameraRoll; property: "opacity"; from: 1; to: 0; duration: 400 }
                PropertyAction { target: imgCameraRoll; property: "visible"; value: false }
                PropertyAction { target: imgCameraRoll; property: "opacity"; value: 1 }
            }

            // ------------------------------------------------------ board control bar
            LessonControlBar {
                id: areaActiveCtrl
                controller: root.controller
                y: 520
            }

            // ------------------------------------------------------ response buttons
            ResponseArea {
                id: areaResponse
                y: 560
                width: 700
                height: 90
                response: root.controller.response
            }

            // ------------------------------------------------------ board strip
            BoardStrip {
                id: areaReady
                controller: root.controller
                columnWidth: rightGroup.width
                state: root.state
            }

            // Out of view in "state16_9": spare room of the control bar.
            Item {
                id: spareGroup
                y: 600
                width: 700
                height: 40
            }
        }
    }

    // The stage's hardware video plane: HLS pictures inside its view port.
    VideoPlane {
        id: videoPlane
        objectName: "videoPlane"
        width: root.width
        height: root.height
    }

    // ---------------------------------------------------------------- tiles
    LessonTiles {
        controller: root.controller
        anchors.fill: parent
    }

    // ---------------------------------------------------------------- pop-ups
    LessonPopUps {
        controller: root.controller
        gearEnd: grpHeader.icons.width
        anchors.fill: parent
        z: 10
    }
    NumberAnimation {
        id: showFade
        objectName: "showFade"
        target: root
        property: "opacity"
        to: 1
        duration: 200
    }
    NumberAnimation {
        id: hideFade
        objectName: "hideFade"
        target: root
        property: "opacity"
        to: 0
        duration: 200
    }

    // ---------------------------------------------------------------- layout states
    // The strip follows the screen's state itself (BoardStrip).
    states: [
        State {
            name: "state16_9"
            PropertyChanges {
                spareGroup.y: 740
            }
        },
        State {
            name: "state4_3"
            PropertyChanges {
                spareGroup.y: 600
            }
        }
    ]
}
