import QtQuick
import QtQuick.Controls
import Sorvanti.Engine
import Sorvanti.Shell
import Sorvanti.Screens

// The chapter list: a strip of capture tiles, one per minute, under a time line and the
// graph of chat responses per minute; a tapped tile shows large; play seeks the lesson to
// the tapped minute, cancel resumes it.
Item {
    id: root
    objectName: "AnalysisListView"
    // Set once by the lesson screen; the view then binds itself to it.
    property AnalysisLstViewController controller: null
    // The build area's opacity: 0 until the build ends.
    property real buildOpacity: 0
    readonly property int tileStep: 127
    // The controller's state, read safe of its going: the opener deletes it while the view
    // may still be bound.
    readonly property bool built: root.controller?.built ?? false
    readonly property int tileCount: root.controller?.tileCount ?? 0
    readonly property var tiles: root.controller?.tiles ?? []
    readonly property int scrollX: root.controller?.scrollX ?? 0
    readonly property int nowPlayingX: root.controller?.nowPlayingX ?? -1
    readonly property string boardColor: root.controller?.boardColor ?? "transparent"
    readonly property bool activeSelectionVisible: root.controller?.activeSelectionVisible ?? false
    readonly property var activeChoiceRows: root.controller?.activeChoiceRows ?? []
    readonly property var graphYes: root.controller?.graphYes ?? []
    readonly property var graphNo: root.controller?.graphNo ?? []
    readonly property var graphAll: root.controller?.graphAll ?? []
    // The tiles in sight, a tile either side (0-based).
    readonly property int firstShown: Math.max(0, Math.floor(analysisScroller.contentX / root.tileStep) - 1)
    readonly property int lastShown: Math.floor((analysisScroller.contentX + analysisScroller.width) / root.tileStep) + 1
    // A picture of the lesson screens as a resource URL.
    function asset(path: string): string {
        return "qrc:/" + path;
    }
    width: 920
    height: 560

    PopUpFrame {}

    Item {
        id: analysisArea
        objectName: "analysisArea"
        anchors.fill: parent
        opacity: root.buildOpacity
        visible: root.built

        Flickable {
            id: analysisScroller
            objectName: "analysisScroller"
            x: 10
            y: 10
            width: root.width - 20
            height: 280
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            contentWidth: Math.max(width, root.tileStep * root.tileCount)
            contentHeight: height
            contentX: Math.min(root.scrollX, Math.max(0, contentWidth - width))

            Item {
                id: areaTimeLine
                objectName: "areaTimeLine"
                width: root.tileStep * root.tileCount
                height: 30
                Rectangle {
                    y: 24
                    width: parent.width
                    height: 1
                    color: "#000000"
                }
                Repeater {
                    model: root.tileCount
                    Rectangle {
                        required property int index
                        x: 127 * index
                        y: 18
                        width: 1
                        height: 12
                        color: "#000000"
                    }
                }
            }
            // Only the tiles in sight have their items: a long lesson's strip would otherwise
            // hold every minute's labels and pictures.
            Repeater {
                id: grpAnalysisItems
                objectName: "grpAnalysisItems"
                model: root.tiles.slice(root.firstShown, root.lastShown + 1)
                onItemAdded: (index) => root.controller?.showTileContent(root.firstShown + index + 1)
                Item {
                    id: tile
                    required property var modelData
                    readonly property GrpAnalysis grp: modelData as GrpAnalysis
                    objectName: "cap" + (tile.grp.TimeCnt + 1)
                    x: 127 * tile.grp.TimeCnt
                    y: 30
                    width: 122
                    height: 250
                    Label {
                        objectName: "lblTime"
                        textFormat: Text.PlainText
                        x: 2
                        y: -18
                        text: tile.grp.lblTime
                        font.pixelSize: 11
                    }
                    Rectangle {
                        id: capBack
                        width: 120
                        height: 90
                        color: tile.grp.boardColor
                        // Picture and strokes: the controller gives them their content.
                        BoardItem {
                            objectName: "activeImg"
                            anchors.fill: parent
                            visible: tile.grp.pictureShown
                        }
                        BoardItem {
                            objectName: "activeDraw"
                            anchors.fill: parent
                        }
                        Column {
                            anchors.fill: parent
                            visible: tile.grp.selectionVisible
                            Repeater {
                                model: tile.grp.choiceRows
                                Label {
                                    textFormat: Text.PlainText
                                    required property var modelData
                                    visible: modelData.shown
                                    text: modelData.text
                                    color: modelData.color
                                    font.pixelSize: 9
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "activeMarker"
                        width: 120
                        height: 90
                        color: "transparent"
                        border.color: "#ff8c00"
                        border.width: 3
                        visible: tile.grp.markerVisible
                    }
                    ListView {
                        objectName: "lstChat"
                        y: 94
                        width: 120
                        height: 150
                        clip: true
                        model: tile.grp.lstChat
                        delegate: Label {
                            textFormat: Text.PlainText
                            required property string chatItem
                            width: 120
                            text: chatItem
                            font.pixelSize: 10
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            // One tap area per capture; the strip's tap finds the capture under it.
            MouseArea {
                id: analysisGroup
                objectName: "analysisGroup"
                width: root.tileStep * root.tileCount
                height: analysisScroller.height
                onClicked: (mouse) => {
                    const n = Math.floor(mouse.x / root.tileStep);
                    if (mouse.y >= 30 && mouse.y < 120 && mouse.x - n * root.tileStep < 120)
                        root.controller?.capClicker_clickHandler(n + 1);
                }
                Repeater {
                    model: root.tileCount
                    Item {
                        required property int index
                        objectName: "capClicker" + (index + 1)
                        x: 127 * index
                        y: 30
                        width: 120
                        height: 90
                    }
                }
            }
            // The chapter graph: yes blue, no red, every chat green.
            Item {
                id: areaGraph
                objectName: "areaGraph"
                y: 280 - 70
                width: root.tileStep * root.tileCount
                height: 60
                Canvas {
                    id: graphCanvas
                    anchors.fill: parent
                    property var series: [root.graphYes, root.graphNo, root.graphAll]
                    onSeriesChanged: requestPaint()
                    onPaint: {
                        const g = getContext("2d");
                        g.reset();
                        g.lineWidth = 2;
                        g.lineCap = "butt";
                        const series = [
                            [root.graphYes, "#0000ff"],
                            [root.graphNo, "#ff0000"],
                            [root.graphAll, "#00ff00"]
                        ];
                        for (const s of series) {
                            const p = s[0];
                            if (p.length < 4)
                                continue;
                            g.strokeStyle = s[1];
                            g.beginPath();
                            g.moveTo(p[0], p[1]);
                            for (let i = 2; i + 1 < p.length; i += 2)
                                g.lineTo(p[i], p[i + 1]);
                            g.stroke();
                        }
                    }
                }
            }
            Rectangle {
                id: imgNowPlaying
                objectName: "imgNowPlaying"
                x: root.nowPlayingX
                y: 8
                width: 20
                height: 20
                radius: 10
                color: "#e53935"
                visible: root.nowPlayingX >= 0
                Label {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "▶"
                    color: "#ffffff"
                    font.pixelSize: 10
                }
            }
        }

        AnalysisToggleSkin {
            id: tglFilter
            objectName: "tglFilter"
            x: 20
            y: 310
            checked: true
            onToggled: root.controller?.tglFilter_valueCommitHandler(checked)
        }
        AnalsysButtonSkin {
            id: play
            objectName: "play"
            x: 20
            y: root.height - 70
            width: 160
            height: 50
            text: Localize.LS("再生")
            icon.source: root.asset("assets/play.png")
            onClicked: root.controller?.play_clickHandler(false)
        }
        AnalsysButtonSkin {
            id: cancel
            objectName: "cancel"
            x: 200
            y: root.height - 70
            width: 160
            height: 50
            text: Localize.LS("キャンセル")
            icon.source: root.asset("assets/back.png")
            upTopColor: "#f4f4f4"
            upBottomColor: "#cfcfcf"
            labelColor: "#333333"
            onClicked: root.controller?.play_clickHandler(true)
        }

        // The large capture of the tapped tile; a tap zooms it between two sizes.
        Item {
            id: grpZoom
            objectName: "grpZoom"
            x: 600
            y: 300
            width: 320
            height: 240
            Rectangle {
                id: activeCap
                objectName: "activeCap"
                anchors.fill: parent
                color: root.boardColor
                BoardItem {
                    objectName: "activeCapImg"
                    anchors.fill: parent
                }
            }
            BoardItem {
                id: activeDraw
                objectName: "activeDraw"
                anchors.fill: parent
            }
            Column {
                id: areaSelection
                objectName: "areaSelection"
                x: 6
                y: 6
                visible: root.activeSelectionVisible
                Repeater {
                    model: root.activeChoiceRows
                    Label {
                        textFormat: Text.PlainText
                        required property var modelData
                        objectName: modelData.name
                        visible: modelData.shown
                        text: modelData.text
                        color: modelData.color
                    }
                }
            }
            MouseArea {
                id: activeClick
                objectName: "activeClick"
                anchors.fill: parent
                onClicked: root.controller?.activeCap_clickHandler()
            }
        }
    }

    onControllerChanged: if (root.controller) root.controller.initialized(root, "analysisListView")
}
