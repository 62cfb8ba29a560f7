pragma ComponentBehavior: Bound
import QtQuick
import Sorvanti.Engine
import Sorvanti.Screens

// The board strip: the eight thumbnails in a scroller, the frame on the active board's
// thumbnail, the thumbnail's "saved" feedback and the two scroll buttons. Its layout state
// is the screen's: a column at the right in "state16_9", a row under the board in
// "state4_3". The tiles' arrangement sets the scroller's width and top and the buttons'
// places at run time.
Item {
    id: areaReady
    objectName: "areaReady"
    required property LessonViewController controller
    // The board column's width: the row spans it, the column stands at its right edge.
    required property real columnWidth
    readonly property bool asRow: state === "state4_3"
    width: 140
    height: 650

    Rectangle {
        id: stripSeparator
        width: 1
        height: parent.height
        color: "#000000"
    }
    Flickable {
        id: areaReadyScroller
        objectName: "areaReadyScroller"
        height: parent.height - y
        clip: true
        contentWidth: readyContent.width
        contentHeight: readyContent.height
        flickableDirection: Flickable.VerticalFlick

        // In the column the scroll buttons lie over the scroller's first and last 50 pixels:
        // the content runs on past the last thumbnail (655 + 75) by a button and the margin
        // that the first thumbnail keeps below the upper one, so at the end of the strip the
        // last thumbnail stands whole above the lower button.
        Item {
            id: readyContent
            width: 140
            height: 790

            Repeater {
                model: 8
                delegate: BoardThumbnail {
                    controller: areaReady.controller
                    asRow: areaReady.asRow
                }
            }
            // The thumbnail's "saved" feedback: the saved picture over the thumbnail,
            // framed, for a moment, given the thumbnail's place.
            BoardItem {
                id: saveSubImage
                objectName: "saveSubImage"
                visible: false
                z: 1
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "#ffcc00"
                    border.width: 3
                }
            }
            SequentialAnimation {
                id: savedCameraRollSub
                objectName: "savedCameraRollSub"
                PropertyAction { target: saveSubImage; property: "visible"; value: true }
                PauseAnimation { duration: 800 }
                NumberAnimation { target: saveSubImage; property: "opacity"; from: 1; to: 0; duration: 400 }
                PropertyAction { target: saveSubImage; property: "visible"; value: false }
                PropertyAction { target: saveSubImage; property: "opacity"; value: 1 }
            }
            Rectangle {
                id: activePos
                objectName: "activePos"
                x: 18
                y: 58
                width: 104
                height: 79
                color: "transparent"
                border.color: "#ffcc00"
                border.width: 2
                visible: false
            }
        }
    }
    StripScrollButton {
        id: grpReadyScrollLeft
        objectName: "grpReadyScrollLeft"
        shadeName: "scReadyScrollLeft"
        width: 140
        height: 50
        arrowRotation: 180
        onClicked: areaReady.controller.grpReadyScrollLeft_clickHandler()
    }
    StripScrollButton {
        id: grpReadyScrollRight
        objectName: "grpReadyScrollRight"
        shadeName: "scReadyScrollRight"
        y: parent.height - 50
        width: 140
        height: 50
        onClicked: areaReady.controller.grpReadyScrollRight_clickHandler()
    }

    states: [
        State {
            name: "state16_9"
            PropertyChanges {
                areaReady.x: areaReady.columnWidth - 140
                areaReady.y: 0
                areaReady.width: 140
                stripSeparator.visible: true
                areaReadyScroller.flickableDirection: Flickable.VerticalFlick
                readyContent.width: 140
                readyContent.height: 790
                grpReadyScrollLeft.x: 0
                grpReadyScrollLeft.width: 140
                grpReadyScrollLeft.height: 50
                grpReadyScrollRight.y: areaReady.height - 50
                grpReadyScrollRight.width: 140
                grpReadyScrollRight.height: 50
                grpReadyScrollLeft.arrowRotation: -90
                grpReadyScrollRight.arrowRotation: 90
            }
        },
        State {
            name: "state4_3"
            PropertyChanges {
                areaReady.x: 0
                areaReady.width: areaReady.columnWidth
                areaReady.height: 95
                stripSeparator.visible: false
                areaReadyScroller.flickableDirection: Flickable.HorizontalFlick
                readyContent.width: 60 + 8 * 115 + 50
                readyContent.height: 95
                grpReadyScrollLeft.x: 0
                grpReadyScrollLeft.width: 50
                grpReadyScrollLeft.height: 95
                grpReadyScrollRight.y: 0
                grpReadyScrollRight.width: 50
                grpReadyScrollRight.height: 95
                grpReadyScrollLeft.arrowRotation: 180
                grpReadyScrollRight.arrowRotation: 0
            }
        }
    ]
}
