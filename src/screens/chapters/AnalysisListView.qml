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
    readonly property int scrollX: root.controller?.scrollX ?? 0
    readonly property int nowPlayingX: root.controller?.nowPlayingX ?? -1
    readonly property string boardColor: root.controller?.boardColor ?? "transparent"
    readonly property bool activeSelectionVisible: root.controller?.activeSelectionVisible ?? false
    readonly property var activeChoiceRows: root.controller?.activeChoiceRows ?? []
    readonly property var graphYes: root.controller?.graphYes ?? []
    readonly property var graphNo: root.controller?.graphNo ?? []
    readonly property var graphAll: root.controller?.graphAll ?? []
    readonly property real activePictureX: root.controller?.activePictureX ?? 0
    readonly property real activePictureWidth: root.controller?.activePictureWidth ?? 0
    readonly property real activePictureHeight: root.controller?.activePictureHeight ?? 0
    // The strip's bands: the time line (0 to 30), the chapter graph under it (30 to 90),
    // then the tiles' pictures (from 94) and chat lists, so that the graph never lies over
    // a chat row. The tiles' items, made apart from this document, repeat these numbers.
    readonly property int graphY: 30
    // The tiles in sight, a tile either side (0-based).
    readonly property int firstShown: Math.max(0, Math.floor(analysisScroller.contentX / root.tileStep) - 1)
    readonly property int lastShown: Math.floor((analysisScroller.contentX + analysisScroller.width) / root.tileStep) + 1
    function showWindow() {
        if (root.built)
            root.controller?.showTiles(root.firstShown + 1, root.lastShown + 1);
    }
    onFirstShownChanged: root.showWindow()
    onLastShownChanged: root.showWindow()
    onBuiltChanged: root.showWindow()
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
            height: 290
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
                    model: root.controller?.tilesInSight ?? null
                    Rectangle {
                        required property var grpAnalysis
                        x: 127 * (grpAnalysis as GrpAnalysis).TimeCnt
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
                model: root.controller?.tilesInSight ?? null
                onItemAdded: (index, item) => root.controller?.showTileContent(item)
                Item {
                    id: tile
                    required property var grpAnalysis
                    readonly property GrpAnalysis grp: grpAnalysis as GrpAnalysis
                    objectName: "cap" + (tile.grp.TimeCnt + 1)
                    x: 127 * tile.grp.TimeCnt
                    width: 122
                    height: 290
                    Label {
                        objectName: "lblTime"
                        textFormat: Text.PlainText
                        x: 2
                        y: 4
                        text: tile.grp.lblTime
                        font.pixelSize: 11
                    }
                    // The selection frame: behind the picture, a little larger.
                    Rectangle {
                        objectName: "activeMarker"
                        x: -3
                        y: 94 - 3
                        width: 126
                        height: 96
                        radius: 6
                        color: "#ff0000"
                        visible: tile.grp.markerVisible
                    }
                    Rectangle {
                        id: capBack
                        objectName: "capBack"
                        y: 94
                        width: 120
                        height: 90
                        color: tile.grp.boardColor
                        // Its picture letterboxed at the top; the controller gives it its
                        // content when the tile comes into sight.
                        BoardItem {
                            objectName: "activeImg"
                            x: tile.grp.pictureX
                            width: tile.grp.pictureWidth
                            height: tile.grp.pictureHeight
                            visible: tile.grp.pictureShown
                        }
                        BoardItem {
                            objectName: "activeDraw"
                            anchors.fill: parent
                            drawLayer: tile.grp.activeDraw
                        }
                        // The tile's choices; named apart from the lesson screen's own.
                        Column {
                            objectName: "tileSelection"
                            visible: tile.grp.selectionVisible
                            Repeater {
                                model: tile.grp.choiceRows
                                AnalysisChoiceLabel {
                                    required property var modelData
                                    required property int index
                                    objectName: "tileChoice" + (index + 1)
                                    width: 60
                                    visible: modelData.shown
                                    text: modelData.text
                                    color: modelData.color
                                }
                            }
                        }
                    }
                    ListView {
                        objectName: "lstChat"
                        y: 94 + 94
                        width: 120
                        height: tile.height - y
                        clip: true
                        model: tile.grp.lstChat
                        delegate: ChatMesseageRenderer {
                            label.font.pixelSize: 14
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
                    if (mouse.y >= 94 && mouse.y < 94 + 90 && mouse.x - n * root.tileStep < 120)
                        root.controller?.capClicker_clickHandler(n + 1);
                }
                Repeater {
                    model: root.controller?.tilesInSight ?? null
                    Item {
                        required property var grpAnalysis
                        readonly property int minute: (grpAnalysis as GrpAnalysis).TimeCnt
                        objectName: "capClicker" + (minute + 1)
                        x: 127 * minute
                        y: 94
                        width: 120
                        height: 90
                    }
                }
            }
            // The chapter graph: yes blue, no red, every chat green. Its canvas covers the
            // strip's part in sight only, however long the lesson.
            Item {
                id: areaGraph
                objectName: "areaGraph"
                y: root.graphY
                width: root.tileStep * root.tileCount
                height: 60
                Canvas {
                    id: graphCanvas
                    x: Math.max(0, Math.min(analysisScroller.contentX, areaGraph.width - width))
                    width: Math.min(analysisScroller.width, areaGraph.width)
                    height: parent.height
                    property var series: [root.graphYes, root.graphNo, root.graphAll]
                    onSeriesChanged: requestPaint()
                    onXChanged: requestPaint()
                    onPaint: {
                        const g = getContext("2d");
                        g.reset();
                        g.lineWidth = 2;
                        g.lineCap = "butt";
                        const left = graphCanvas.x;
                        const right = left + graphCanvas.width;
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
                            let started = false;
                            for (let i = 0; i + 1 < p.length; i += 2) {
                                // The points in sight and one either side of them.
                                const next = i + 2 < p.length ? p[i + 2] : p[i];
                                const prev = i >= 2 ? p[i - 2] : p[i];
                                if (next < left || prev > right)
                                    continue;
                                if (started) {
                                    g.lineTo(p[i] - left, p[i + 1]);
                                } else {
                                    g.moveTo(p[i] - left, p[i + 1]);
                                    started = true;
                                }
                            }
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
            width: 300
            height: 225
            Rectangle {
                id: activeCap
                objectName: "activeCap"
                anchors.fill: parent
                color: root.boardColor
                BoardItem {
                    objectName: "activeCapImg"
                    x: root.activePictureX
                    width: root.activePictureWidth
                    height: root.activePictureHeight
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
                visible: root.activeSelectionVisible
                Repeater {
                    model: root.activeChoiceRows
                    AnalysisChoiceLabel {
                        required property var modelData
                        objectName: modelData.name
                        width: 150
                        pixelSize: 16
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
