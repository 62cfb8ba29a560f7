import QtQuick
import QtQuick.Controls
import Sorvanti.Screens

// The playback panel under the tapped video: play or pause, the seek bar and the time of
// recorded lessons, and the video zoom button. The controller shows and places it.
Rectangle {
    id: videoSeek
    objectName: "videoSeek"
    required property LessonViewController controller
    height: 50
    color: "#a0000000"
    visible: false

    MovieButton {
        id: grpMoviePlay
        objectName: "grpMoviePlay"
        shadeName: "scMoviePlay"
        imageName: "imgPause"
        x: 5
        y: 5
        visible: false
        source: "qrc:/" + videoSeek.controller.pauseImage
        onClicked: videoSeek.controller.grpPause_clickHandler()
    }
    Slider {
        id: slVideo
        objectName: "slVideo"
        x: 50
        y: 5
        width: parent.width - 200
        height: 40
        visible: false
        // A seek when the thumb is let go, or the track tapped, not while it is dragged.
        onPressedChanged: {
            if (pressed) {
                videoSeek.controller.slVideo_thumbPressHandler();
            } else {
                videoSeek.controller.slVideo_thumbReleaseHandler();
                videoSeek.controller.slVideo_changeEndHandler();
            }
        }
        // Half-height track, the white thumb of 20 px and the place's time as its data tip
        // while it is held, as on the movie screen.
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
            text: videoSeek.controller.myDataTipFunc(slVideo.value)
        }
    }
    Label {
        id: lblTime
        objectName: "lblTime"
        textFormat: Text.PlainText
        x: parent.width - 145
        width: 90
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        color: "#ffffff"
        visible: false
    }
    MovieButton {
        id: grpMovieZoom
        objectName: "grpMovieZoom"
        shadeName: "scMovieZoom"
        imageName: "imgMovieZoom"
        x: parent.width - 45
        y: 5
        source: "qrc:/assets/zoomin.png"
        onClicked: videoSeek.controller.grpMovieZoom_clickHandler()
    }
}
