import QtQuick
import QtQuick.Controls
import Sorvanti.Engine
import Sorvanti.Media
import Sorvanti.Shell
import Sorvanti.Screens

// The lesson screen. Every control the controller and the lesson engine drive is named by
// its objectName; LessonViewController lays the zoomable areas out at run time (board size,
// video column, chat area), the two layout states place the board strip and the tiles.
// Sections: header, video column (video, chat), board column (boards, choices, control
// bar, responses, strip), tiles and pop-ups.
Rectangle {
    id: root
    objectName: "LessonView"
    required property LessonViewController controller
    readonly property string title: "LessonView"
    width: 1280
    height: 700
    color: "#20262c"
    state: "state16_9"
    // The board strip is a row under the board, else a column at the right.
    readonly property bool stripAsRow: state === "state4_3"

    // The view's LS and LI (QML names start in lower case): the localised caption of a text,
    // and the localised path of an image as a resource URL.
    function ls(key: string): string {
        return Localize.LS(key);
    }
    function li(path: string): string {
        return "qrc:/" + Localize.LI(path);
    }
    function asset(path: string): string {
        return "qrc:/" + path;
    }

    // ---------------------------------------------------------------- header
    Rectangle {
        id: grpHeader
        objectName: "grpHeader"
        width: root.width
        height: 50
        color: "#2b5f8e"
        z: 2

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
                text: root.ls("授業一覧")
                icon.source: root.asset("assets/back.png")
                onClicked: root.controller.btnClassList_clickHandler()
            }
            Image {
                id: imgReload
                objectName: "imgReload"
                x: headerIcon.width - 100
                y: 5
                width: 40
                height: 40
                source: root.asset("assets/reload.png")
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.controller.imgReload_clickHandler()
                }
            }
            Image {
                id: imgConfig
                objectName: "imgConfig"
                x: headerIcon.width - 50
                y: 5
                width: 40
                height: 40
                source: root.asset("assets/config.png")
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.controller.imgConfig_clickHandler()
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

    Item {
        id: grpMain
        objectName: "grpMain"
        y: 50
        width: root.width
        height: root.height - 50

        // ------------------------------------------------------------ video column
        Item {
            id: leftGroup
            objectName: "leftGroup"
            width: 440
            height: grpMain.height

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
                    width: 440
                    height: 330
                }
                // The lecturer's clip surface is made in here by the controller.
                Item {
                    id: videoContainer
                    objectName: "videoContainer"
                    width: 440
                    height: 330
                }
            }
            Item {
                id: videoClickCtrl
                objectName: "videoClickCtrl"
                width: 440
                height: 330
                TapHandler {
                    onSingleTapped: root.controller.videoClickCtrl_clickHandler()
                    onDoubleTapped: root.controller.videoClickCtrl_doubleClickHandler()
                }
            }
            Rectangle {
                id: videoSeek
                objectName: "videoSeek"
                y: 280
                width: 440
                height: 50
                color: "#a0000000"
                visible: false

                Item {
                    id: grpMoviePlay
                    objectName: "grpMoviePlay"
                    x: 5
                    y: 5
                    width: 40
                    height: 40
                    visible: false
                    Rectangle {
                        id: scMoviePlay
                        objectName: "scMoviePlay"
                        anchors.fill: parent
                        radius: 4
                        color: "#ffffff"
                        opacity: 0
                    }
                    Image {
                        id: imgPause
                        objectName: "imgPause"
                        anchors.fill: parent
                        source: root.asset(root.controller.pauseImage)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.controller.ctrlDownMouseAlpha(grpMoviePlay)
                        onReleased: root.controller.ctrlUpMouseAlpha(grpMoviePlay)
                        onExited: root.controller.ctrlUpMouseAlpha(grpMoviePlay)
                        onClicked: root.controller.grpPause_clickHandler()
                    }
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
                            root.controller.slVideo_thumbPressHandler();
                        } else {
                            root.controller.slVideo_thumbReleaseHandler();
                            root.controller.slVideo_changeEndHandler();
                        }
                    }
                    // Half-height track, the white thumb of 20 px and the place's time as
                    // its data tip while it is held, as on the movie screen.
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
                    x: parent.width - 145
                    width: 90
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    color: "#ffffff"
                    visible: false
                }
                Item {
                    id: grpMovieZoom
                    objectName: "grpMovieZoom"
                    x: parent.width - 45
                    y: 5
                    width: 40
                    height: 40
                    Rectangle {
                        id: scMovieZoom
                        objectName: "scMovieZoom"
                        anchors.fill: parent
                        radius: 4
                        color: "#ffffff"
                        opacity: 0
                    }
                    Image {
                        id: imgMovieZoom
                        objectName: "imgMovieZoom"
                        anchors.fill: parent
                        source: root.asset("assets/zoomin.png")
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.controller.ctrlDownMouseAlpha(grpMovieZoom)
                        onReleased: root.controller.ctrlUpMouseAlpha(grpMovieZoom)
                        onExited: root.controller.ctrlUpMouseAlpha(grpMovieZoom)
                        onClicked: root.controller.grpMovieZoom_clickHandler()
                    }
                }
            }

            // -------------------------------------------------------- chat pane
            ChatPane {
                id: areaChat
                y: 330
                width: 440
                height: 320
                chatModel: root.controller.chatList
                targets: root.controller.chatTargets
                onSendToTapped: root.controller.lblSendTo_clickHandler()
                onSendTapped: root.controller.sendExec_clickHandler()
                onEnterPressed: root.controller.chatInput_enterHandler()
                onTargetCommitted: root.controller.chatSendTo_changeHandler()
                onTargetListTapped: root.controller.chatSendTo_clickHandler()
                onChatListTapped: root.controller.lblChatList_clickHandler()
                onInputTapped: root.controller.chatInput_clickHandler()
            }
            // The short not-available notice, placed in the video-and-chat column by the
            // control it is shown by; over the chat area's clipping.
            Rectangle {
                id: msgNoUsePop
                objectName: "msgNoUsePop"
                width: 200
                height: 36
                radius: 6
                color: "#e0303030"
                visible: false
                z: 4
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    color: "#ffffff"
                    text: root.ls("現在利用できません")
                }
            }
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

            // ------------------------------------------------------ stage: boards
            Item {
                id: areaActive
                objectName: "areaActive"
                width: 700
                height: 525
                clip: true
                TapHandler {
                    onSingleTapped: root.controller.areaActiveCtrl_clickHandler()
                    onDoubleTapped: root.controller.areaActiveCtrl_doubleClickHandler()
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
                    width: 800
                    height: 600
                    transformOrigin: Item.TopLeft
                    BoardItem {
                        id: activeImg
                        objectName: "activeImg"
                        anchors.fill: parent
                        visible: false
                    }
                }
                // Board n: its merge picture right under its stroke layer. Only the active
                // board's stroke layer is visible.
                Repeater {
                    model: 8
                    BoardItem {
                        id: board
                        required property int index
                        objectName: "activeDraw" + (index + 1)
                        width: 800
                        height: 600
                        transformOrigin: Item.TopLeft
                        visible: index === 0
                        BoardItem {
                            objectName: "imgDrawArea" + (board.index + 1)
                            anchors.fill: parent
                            z: -1
                        }
                    }
                }
                // The drawing surface: participants' strokes over the active board, the
                // student's own pen input and its live drawing.
                BoardItem {
                    id: grpDrawArea
                    objectName: "grpDrawArea"
                    width: 800
                    height: 600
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
                        enabled: root.controller.joinMode === 1
                        onPressed: mouse => root.controller.grpDrawArea_mouseDownHandler(mouse.x, mouse.y)
                        onPositionChanged: mouse => root.controller.grpDrawArea_mouseMoveHandler(mouse.x, mouse.y)
                        onReleased: mouse => root.controller.grpDrawArea_mouseUpHandler(mouse.x, mouse.y)
                        onEntered: root.controller.grpDrawArea_rollOverHandler(drawInput.mouseX, drawInput.mouseY, drawInput.pressed)
                        onExited: root.controller.grpDrawArea_rollOutHandler(drawInput.mouseX, drawInput.mouseY)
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
                    source: root.asset("assets/finger.png")
                }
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
            Item {
                id: areaActiveCtrl
                objectName: "areaActiveCtrl"
                y: 520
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
                        color: "#ffffff"
                        opacity: 0
                    }
                    Image {
                        anchors.fill: parent
                        anchors.margins: 4
                        source: root.asset("assets/zoomin.png")
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.controller.ctrlDownMouseColor(scDrawZoom)
                        onReleased: root.controller.ctrlUpMouseColor(scDrawZoom)
                        onExited: root.controller.ctrlUpMouseColor(scDrawZoom)
                        onClicked: root.controller.grpDrawZoom_clickHandler()
                    }
                }
                Button {
                    id: btnSnapShot
                    objectName: "btnSnapShot"
                    x: parent.width - 90
                    width: 44
                    height: 40
                    icon.source: root.asset("assets/camera.png")
                    onClicked: root.controller.btnSnapShot_clickHandler()
                }
                Button {
                    id: btnAnalysis
                    objectName: "btnAnalysis"
                    x: 0
                    width: 110
                    height: 40
                    text: root.ls("チャプター")
                    onClicked: root.controller.btnAnalysis_clickHandler()
                }
                // The pen palette of pen participation.
                Row {
                    id: grpItemPanel
                    objectName: "grpItemPanel"
                    x: 120
                    height: 40
                    spacing: 4
                    visible: false

                    Image {
                        id: imgColorDefault
                        objectName: "imgColorDefault"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_default.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorDefault")
                        }
                    }
                    Image {
                        id: imgColorRed
                        objectName: "imgColorRed"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_red.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorRed")
                        }
                    }
                    Image {
                        id: imgColorGreen
                        objectName: "imgColorGreen"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_green.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorGreen")
                        }
                    }
                    Image {
                        id: imgColorYellow
                        objectName: "imgColorYellow"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_yellow.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorYellow")
                        }
                    }
                    Image {
                        id: imgColorBlue
                        objectName: "imgColorBlue"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_blue.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorBlue")
                        }
                    }
                    Image {
                        id: imgColorWater
                        objectName: "imgColorWater"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/color_water.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgColor_clickHandler("imgColorWater")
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
                        source: root.asset("assets/drawPen_on.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgMode_clickHandler("imgModeDraw")
                        }
                    }
                    Image {
                        id: imgModeEraser
                        objectName: "imgModeEraser"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/eraser_off.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgMode_clickHandler("imgModeEraser")
                        }
                    }
                    // No stub: the pointer mode cannot be chosen on this screen.
                    Image {
                        id: imgModePoint
                        objectName: "imgModePoint"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/selectPen_off.png")
                    }
                    Image {
                        id: imgThicknessThick
                        objectName: "imgThicknessThick"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/thicknessThick_on.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgThicknessChange_clickHandler("imgThicknessThick")
                        }
                    }
                    Image {
                        id: imgThicknessThin
                        objectName: "imgThicknessThin"
                        width: 32
                        height: 32
                        y: 4
                        source: root.asset("assets/thicknessThin_off.png")
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.controller.imgThicknessChange_clickHandler("imgThicknessThin")
                        }
                    }
                    Button {
                        id: btnEndDraw
                        objectName: "btnEndDraw"
                        height: 40
                        text: root.ls("書き込み終了")
                        onClicked: root.controller.btnEndDraw_clickHandler()
                    }
                }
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
            Item {
                id: areaReady
                objectName: "areaReady"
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
                    // Its width and top are set by the arrangement of the video tiles.
                    height: parent.height - y
                    clip: true
                    contentWidth: readyContent.width
                    contentHeight: readyContent.height
                    flickableDirection: Flickable.VerticalFlick

                    Item {
                        id: readyContent
                        width: 140
                        height: 740

                        Item {
                            id: readyGroup1
                            objectName: "readyGroup1"
                            x: root.stripAsRow ? 60 : 20
                            y: root.stripAsRow ? 10 : 60
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor1
                                objectName: "wbBackColor1"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg1
                                objectName: "readyImg1"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea1
                                objectName: "imgReadyDrawArea1"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw1
                                objectName: "readyDraw1"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw1
                                objectName: "readyKeepDraw1"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp1
                                objectName: "readyGrp1"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea1
                                objectName: "spcReadyDrawArea1"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "1"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(1)
                                onReleased: root.controller.readyGroup_mouseExitHandler(1)
                                onExited: root.controller.readyGroup_mouseExitHandler(1)
                            }
                        }
                        Item {
                            id: readyGroup2
                            objectName: "readyGroup2"
                            x: root.stripAsRow ? 175 : 20
                            y: root.stripAsRow ? 10 : 145
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor2
                                objectName: "wbBackColor2"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg2
                                objectName: "readyImg2"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea2
                                objectName: "imgReadyDrawArea2"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw2
                                objectName: "readyDraw2"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw2
                                objectName: "readyKeepDraw2"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp2
                                objectName: "readyGrp2"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea2
                                objectName: "spcReadyDrawArea2"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "2"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(2)
                                onReleased: root.controller.readyGroup_mouseExitHandler(2)
                                onExited: root.controller.readyGroup_mouseExitHandler(2)
                            }
                        }
                        Item {
                            id: readyGroup3
                            objectName: "readyGroup3"
                            x: root.stripAsRow ? 290 : 20
                            y: root.stripAsRow ? 10 : 230
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor3
                                objectName: "wbBackColor3"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg3
                                objectName: "readyImg3"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea3
                                objectName: "imgReadyDrawArea3"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw3
                                objectName: "readyDraw3"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw3
                                objectName: "readyKeepDraw3"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp3
                                objectName: "readyGrp3"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea3
                                objectName: "spcReadyDrawArea3"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "3"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(3)
                                onReleased: root.controller.readyGroup_mouseExitHandler(3)
                                onExited: root.controller.readyGroup_mouseExitHandler(3)
                            }
                        }
                        Item {
                            id: readyGroup4
                            objectName: "readyGroup4"
                            x: root.stripAsRow ? 405 : 20
                            y: root.stripAsRow ? 10 : 315
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor4
                                objectName: "wbBackColor4"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg4
                                objectName: "readyImg4"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea4
                                objectName: "imgReadyDrawArea4"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw4
                                objectName: "readyDraw4"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw4
                                objectName: "readyKeepDraw4"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp4
                                objectName: "readyGrp4"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea4
                                objectName: "spcReadyDrawArea4"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "4"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(4)
                                onReleased: root.controller.readyGroup_mouseExitHandler(4)
                                onExited: root.controller.readyGroup_mouseExitHandler(4)
                            }
                        }
                        Item {
                            id: readyGroup5
                            objectName: "readyGroup5"
                            x: root.stripAsRow ? 520 : 20
                            y: root.stripAsRow ? 10 : 400
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor5
                                objectName: "wbBackColor5"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg5
                                objectName: "readyImg5"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea5
                                objectName: "imgReadyDrawArea5"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw5
                                objectName: "readyDraw5"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw5
                                objectName: "readyKeepDraw5"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp5
                                objectName: "readyGrp5"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea5
                                objectName: "spcReadyDrawArea5"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "5"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(5)
                                onReleased: root.controller.readyGroup_mouseExitHandler(5)
                                onExited: root.controller.readyGroup_mouseExitHandler(5)
                            }
                        }
                        Item {
                            id: readyGroup6
                            objectName: "readyGroup6"
                            x: root.stripAsRow ? 635 : 20
                            y: root.stripAsRow ? 10 : 485
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor6
                                objectName: "wbBackColor6"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg6
                                objectName: "readyImg6"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea6
                                objectName: "imgReadyDrawArea6"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw6
                                objectName: "readyDraw6"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw6
                                objectName: "readyKeepDraw6"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp6
                                objectName: "readyGrp6"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea6
                                objectName: "spcReadyDrawArea6"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "6"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(6)
                                onReleased: root.controller.readyGroup_mouseExitHandler(6)
                                onExited: root.controller.readyGroup_mouseExitHandler(6)
                            }
                        }
                        Item {
                            id: readyGroup7
                            objectName: "readyGroup7"
                            x: root.stripAsRow ? 750 : 20
                            y: root.stripAsRow ? 10 : 570
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor7
                                objectName: "wbBackColor7"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg7
                                objectName: "readyImg7"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea7
                                objectName: "imgReadyDrawArea7"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw7
                                objectName: "readyDraw7"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw7
                                objectName: "readyKeepDraw7"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp7
                                objectName: "readyGrp7"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea7
                                objectName: "spcReadyDrawArea7"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "7"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(7)
                                onReleased: root.controller.readyGroup_mouseExitHandler(7)
                                onExited: root.controller.readyGroup_mouseExitHandler(7)
                            }
                        }
                        Item {
                            id: readyGroup8
                            objectName: "readyGroup8"
                            x: root.stripAsRow ? 865 : 20
                            y: root.stripAsRow ? 10 : 655
                            width: 100
                            height: 75

                            Rectangle {
                                id: wbBackColor8
                                objectName: "wbBackColor8"
                                anchors.fill: parent
                                color: "#003300"
                            }
                            BoardItem {
                                id: readyImg8
                                objectName: "readyImg8"
                                anchors.fill: parent
                                visible: false
                            }
                            BoardItem {
                                id: imgReadyDrawArea8
                                objectName: "imgReadyDrawArea8"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyDraw8
                                objectName: "readyDraw8"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyKeepDraw8
                                objectName: "readyKeepDraw8"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: readyGrp8
                                objectName: "readyGrp8"
                                anchors.fill: parent
                            }
                            BoardItem {
                                id: spcReadyDrawArea8
                                objectName: "spcReadyDrawArea8"
                                anchors.fill: parent
                            }
                            Label {
                                textFormat: Text.PlainText
                                x: 3
                                y: 1
                                text: "8"
                                color: "#c0c0c0"
                                font.pixelSize: 11
                            }
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.controller.readyGroup_mouseDownHandler(8)
                                onReleased: root.controller.readyGroup_mouseExitHandler(8)
                                onExited: root.controller.readyGroup_mouseExitHandler(8)
                            }
                        }
                        // The thumbnail's "saved" feedback: the saved picture over the
                        // thumbnail, framed, for a moment, given the thumbnail's place.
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
                Item {
                    id: grpReadyScrollLeft
                    objectName: "grpReadyScrollLeft"
                    width: 140
                    height: 50
                    Rectangle {
                        id: scReadyScrollLeft
                        objectName: "scReadyScrollLeft"
                        anchors.fill: parent
                        color: "#40000000"
                    }
                    Image {
                        id: arrowLeft
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        source: root.asset("assets/arrow.png")
                        rotation: 180
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.controller.scrReadyDownMouseColor(scReadyScrollLeft)
                        onReleased: root.controller.scrReadyUpMouseColor(scReadyScrollLeft)
                        onExited: root.controller.scrReadyUpMouseColor(scReadyScrollLeft)
                        onClicked: root.controller.grpReadyScrollLeft_clickHandler()
                    }
                }
                Item {
                    id: grpReadyScrollRight
                    objectName: "grpReadyScrollRight"
                    y: parent.height - 50
                    width: 140
                    height: 50
                    Rectangle {
                        id: scReadyScrollRight
                        objectName: "scReadyScrollRight"
                        anchors.fill: parent
                        color: "#40000000"
                    }
                    Image {
                        id: arrowRight
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        source: root.asset("assets/arrow.png")
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: root.controller.scrReadyDownMouseColor(scReadyScrollRight)
                        onReleased: root.controller.scrReadyUpMouseColor(scReadyScrollRight)
                        onExited: root.controller.scrReadyUpMouseColor(scReadyScrollRight)
                        onClicked: root.controller.grpReadyScrollRight_clickHandler()
                    }
                }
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
    Item {
        id: studentCameraContainer
        objectName: "studentCameraContainer"
        // Hidden and empty while no participant is zoomed; the controller places it over the board.
        width: 0
        height: 0
        visible: false
    }
    StudentLive {
        id: studentLive
        objectName: "studentLive"
        controller: root.controller.studentLiveController
    }
    StudentLive {
        id: studentLive2
        objectName: "studentLive2"
        controller: root.controller.studentLiveController2
    }

    // ---------------------------------------------------------------- toolbar pop-ups, gear
    Popup {
        id: configCallout
        objectName: "configCallout"
        x: headerIcon.width - 260
        y: 50
        width: 260
        height: 360
        modal: false
        onOpened: root.controller.configCallout_openHandler()
        onClosed: root.controller.configCallout_closeHandler()
        Item {
            id: viewCallout
            objectName: "viewCallout"
            anchors.fill: parent
        }
    }
    Popup {
        id: configSnapShot
        objectName: "configSnapShot"
        width: 180
        height: 56
        modal: true
        Label {
            id: lblSubSnapShot
            objectName: "lblSubSnapShot"
            textFormat: Text.PlainText
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.ls("画像を保存")
            TapHandler {
                onTapped: root.controller.lblSubSnapShot_clickHandler()
            }
        }
    }
    // The image upload pop-up's host, shown when asked.
    UploadView {
        id: uploadView
        objectName: "uploadView"
        controller: root.controller.uploadController
        visible: false
        z: 10
    }
    // The chapter list, made anew at each opening, modal and centred over the screen.
    Item {
        id: analysisHost
        objectName: "analysisHost"
        anchors.fill: parent
        z: 11
        visible: analysisLoader.active
        MouseArea {
            anchors.fill: parent
        }
        Loader {
            id: analysisLoader
            objectName: "analysisLoader"
            anchors.centerIn: parent
            active: root.controller.analysisController !== null
            sourceComponent: AnalysisListView {
                objectName: "analysisListView"
            }
            onLoaded: (analysisLoader.item as AnalysisListView).controller = root.controller.analysisController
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

    // ---------------------------------------------------------------- layout states
    states: [
        State {
            name: "state16_9"
            PropertyChanges {
                areaReady.x: rightGroup.width - 140
                areaReady.y: 0
                areaReady.width: 140
                stripSeparator.visible: true
                areaReadyScroller.flickableDirection: Flickable.VerticalFlick
                readyContent.width: 140
                readyContent.height: 740
                grpReadyScrollLeft.x: 0
                grpReadyScrollLeft.width: 140
                grpReadyScrollLeft.height: 50
                grpReadyScrollRight.y: areaReady.height - 50
                grpReadyScrollRight.width: 140
                grpReadyScrollRight.height: 50
                arrowLeft.rotation: -90
                arrowRight.rotation: 90
                spareGroup.y: 740
            }
        },
        State {
            name: "state4_3"
            PropertyChanges {
                areaReady.x: 0
                areaReady.width: rightGroup.width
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
                arrowLeft.rotation: 180
                arrowRight.rotation: 0
                spareGroup.y: 600
            }
        }
    ]
}
