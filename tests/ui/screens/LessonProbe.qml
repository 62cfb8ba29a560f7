import QtQuick
import Sorvanti.Engine 1.0

// The board controls the lesson controller base drives, with the properties it writes.
Item {
    objectName: "LessonProbe"
    width: 1280
    height: 700

    Item {
        objectName: "activeImg"
        property var source
        visible: false
    }
    Repeater {
        model: 8
        Item {
            objectName: "readyGroup" + (index + 1)
            x: 1100
            y: 60 + 75 * index
            width: 160
            height: 70
            Item {
                objectName: "readyImg" + (index + 1)
                property var source
                visible: false
            }
        }
    }
    Repeater {
        model: 8
        BoardItem {
            objectName: "activeDraw" + (index + 1)
            width: 640
            height: 480
        }
    }
    DrawPointer {
        objectName: "finger"
        visible: false
    }
    Item {
        objectName: "activePos"
        visible: false
    }
    Item {
        objectName: "msgNoUsePop"
        visible: false
    }
    Item {
        objectName: "videoContainer"
        x: 0
        y: 50
        width: 320
        height: 180
    }
}
