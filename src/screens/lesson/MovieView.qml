import QtQuick
import QtQuick.Controls
import Sorvanti.Media
import Sorvanti.Screens

// The movie screen: the lesson video alone, full screen. A tap on the video shows or hides
// the seek-bar panel (pause button, seek bar, elapsed time). MovieViewController sizes the
// video area and places the picture into the stage's 4:3 box.
Rectangle {
    id: root
    objectName: "MovieView"
    required property MovieViewController controller
    readonly property string title: "MovieView"
    width: 1280
    height: 700
    color: "#e2e2e2"

    function asset(path: string): string {
        return "qrc:/" + path;
    }

    Item {
        id: grpMain
        objectName: "grpMain"
        anchors.fill: parent

        Item {
            id: grpVideoWrapper
            objectName: "grpVideoWrapper"
            width: 440
            height: 330
            clip: true

            Rectangle {
                anchors.fill: parent
                color: "#000000"
            }
            // The lesson video's surface (liveVideo) is made in here by the controller.
            Item {
                id: liveVideoContainer
                objectName: "liveVideoContainer"
                width: root.width
                height: root.height
            }
            // The lecturer's clip surface is made in here by the controller.
            Item {
                id: videoContainer
                objectName: "videoContainer"
                width: 440
                height: 330
            }
        }
        // The stage's hardware video plane: HLS pictures inside its view port.
        VideoPlane {
            id: videoPlane
            objectName: "videoPlane"
            width: root.width
            height: root.height
        }
        Item {
            id: videoClickCtrl
            objectName: "videoClickCtrl"
            width: 440
            height: 330
            TapHandler {
                onSingleTapped: root.controller.videoClickCtrl_clickHandler()
            }
        }
        Rectangle {
            id: videoSeek
            objectName: "videoSeek"
            y: root.height - height
            width: root.width
            height: 50
            color: "#a0000000"
            visible: false
            // Above the tap area, which its zoom to the stage raises.
            z: 1000

            Item {
                id: grpMoviePlay
                objectName: "grpMoviePlay"
                x: 5
                y: 5
                width: 40
                height: 40
                Rectangle {
                    id: scMoviePlay
                    objectName: "scMoviePlay"
                    anchors.fill: parent
                    radius: 4
                    color: "#ffffff"
                    opacity: pauseArea.pressed ? 0.5 : 0
                }
                Image {
                    id: imgPause
                    objectName: "imgPause"
                    anchors.fill: parent
                    source: root.asset(root.controller.pauseImage)
                }
                MouseArea {
                    id: pauseArea
                    anchors.fill: parent
                    onClicked: root.controller.grpPause_clickHandler()
                }
            }
            Slider {
                id: slVideo
                objectName: "slVideo"
                x: 50
                y: 5
                width: parent.width - 160
                height: 40
                // A seek when the thumb is let go, or the track tapped, not while it is dragged.
                onPressedChanged: {
                    if (pressed) {
                        root.controller.slVideo_thumbPressHandler();
                    } else {
                        root.controller.slVideo_thumbReleaseHandler();
                        root.controller.slVideo_changeEndHandler();
                    }
                }
                background: Rectangle {
                    x: slVideo.leftPadding
                    y: slVideo.topPadding + (slVideo.availableHeight - height) / 2
                    width: slVideo.availableWidth
                    height: slVideo.availableHeight / 2
                    radius: height / 2
                    color: "#606060"
                }
                handle: Rectangle {
                    x: slVideo.leftPadding + slVideo.visualPosition * (slVideo.availableWidth - width)
                    y: slVideo.topPadding + (slVideo.availableHeight - height) / 2
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: "#ffffff"
                }
                ToolTip {
                    objectName: "slVideoTip"
                    parent: slVideo.handle
                    visible: slVideo.pressed
                    text: root.controller.myDataTipFunc(slVideo.value)
                }
            }
            Label {
                id: lblTime
                objectName: "lblTime"
                textFormat: Text.PlainText
                x: parent.width - 100
                width: 90
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                color: "#ffffff"
            }
        }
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
}
