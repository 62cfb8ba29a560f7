import QtQuick
import QtQuick.Controls
import Sorvanti.Engine
import Sorvanti.Screens

// The thumbnail of one board in the strip, made by the strip's Repeater: its layers are
// named by the board number (background, picture, lecturer's strokes and their merge,
// participants' strokes and the flattened own pen, the live own-pen copy). A press starts
// the long press that asks for the snapshot menu.
Item {
    id: thumbnail
    required property int index
    required property LessonViewController controller
    // A row under the board, else a column at the right.
    required property bool asRow
    readonly property int board: index + 1
    objectName: "readyGroup" + board
    x: asRow ? 60 + index * 115 : 20
    y: asRow ? 10 : 60 + index * 85
    width: 100
    height: 75

    Rectangle {
        objectName: "wbBackColor" + thumbnail.board
        anchors.fill: parent
        color: "#003300"
    }
    BoardItem {
        objectName: "readyImg" + thumbnail.board
        anchors.fill: parent
        visible: false
    }
    BoardItem {
        objectName: "imgReadyDrawArea" + thumbnail.board
        anchors.fill: parent
    }
    BoardItem {
        objectName: "readyDraw" + thumbnail.board
        anchors.fill: parent
    }
    BoardItem {
        objectName: "readyKeepDraw" + thumbnail.board
        anchors.fill: parent
    }
    BoardItem {
        objectName: "readyGrp" + thumbnail.board
        anchors.fill: parent
    }
    BoardItem {
        objectName: "spcReadyDrawArea" + thumbnail.board
        anchors.fill: parent
    }
    Label {
        textFormat: Text.PlainText
        x: 3
        y: 1
        text: String(thumbnail.board)
        color: "#c0c0c0"
        font.pixelSize: 11
    }
    MouseArea {
        anchors.fill: parent
        onPressed: thumbnail.controller.readyGroup_mouseDownHandler(thumbnail.board)
        onReleased: thumbnail.controller.readyGroup_mouseExitHandler(thumbnail.board)
        onExited: thumbnail.controller.readyGroup_mouseExitHandler(thumbnail.board)
    }
}
