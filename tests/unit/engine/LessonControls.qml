import QtQuick
import QtQuick.Controls
import Sorvanti.Engine 1.0
import Sorvanti.Media 1.0

// The lesson screen's controls that the lesson engine writes, as the item types the screen
// uses, with the objectName and properties the engine expects of each.
Item {
    width: 1280
    height: 700

    Repeater {
        model: 8
        BoardItem {
            objectName: "readyImg" + (index + 1)
            visible: false
        }
    }
    BoardItem {
        objectName: "activeImg"
        visible: false
    }
    // The large boards' stroke layers, shown by board items; the controller gives each its layer.
    Repeater {
        model: 8
        BoardItem {
            objectName: "activeDraw" + (index + 1)
        }
    }
    DrawPointer {
        objectName: "finger"
    }
    Button {
        objectName: "sendExec"
        property color labelColor: "#ffffff"
    }
    Text {
        objectName: "lblSendArrow"
    }
    ListView {
        objectName: "chatSendTo"
        property alias selectedIndex: chatSendTo.currentIndex
        id: chatSendTo
        width: 200
        height: 120
        model: ["- 全員に送信 -", "koushi", "u2"]
        currentIndex: 0
        delegate: Text {
            text: modelData
        }
    }
    Text {
        objectName: "lblLessonTitle"
    }
    Item {
        objectName: "areaSelection"
        visible: false
    }
    Repeater {
        model: 4
        Button {
            objectName: "itemSelection" + (index + 1)
            visible: false
        }
    }
    Repeater {
        model: 4
        Text {
            objectName: "labelSelection" + (index + 1)
            text: "7%"
        }
    }
    Repeater {
        model: 4
        Rectangle {
            objectName: "graphSelection" + (index + 1)
            width: 50
        }
    }
    Repeater {
        model: ["graphResponseAll", "graphResponseYes", "graphResponseNo"]
        Rectangle {
            objectName: modelData
            width: 20
        }
    }
    Item {
        objectName: "videoContainer"
        width: 640
        height: 480
        VideoSurface {
            objectName: "video"
            width: 640
            height: 480
        }
    }
}
