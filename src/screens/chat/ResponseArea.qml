pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The response area under the board: the response buttons with their face, and the three
// response bars, which the lesson logic raises and lets fall by their height.
Rectangle {
    id: areaResponse
    objectName: "areaResponse"
    property GrpResponse response
    height: 46
    color: "#e8ecef"

    Item {
        id: cmpntStuResponse
        objectName: "cmpntStuResponse"
        width: areaResponse.width - grpBars.width - 10
        height: 46

        Button {
            id: btnResNo
            objectName: "btnResNo"
            x: 6
            y: 4
            width: (cmpntStuResponse.width - imgRes.width - 24) / 2
            height: 38
            text: areaResponse.response ? areaResponse.response.noLabel : ""
            contentItem: PlainCaption { button: btnResNo }
            onClicked: if (areaResponse.response) areaResponse.response.btnResNo_clickHandler()
        }
        Image {
            id: imgRes
            objectName: "imgRes"
            x: btnResNo.x + btnResNo.width + 6
            y: 3
            width: 40
            height: 40
            fillMode: Image.PreserveAspectFit
            source: areaResponse.response ? "qrc:/" + areaResponse.response.face : ""
        }
        Button {
            id: btnResYes
            objectName: "btnResYes"
            x: imgRes.x + imgRes.width + 6
            y: 4
            width: btnResNo.width
            height: 38
            text: areaResponse.response ? areaResponse.response.yesLabel : ""
            contentItem: PlainCaption { button: btnResYes }
            onClicked: if (areaResponse.response) areaResponse.response.btnResYes_clickHandler()
        }
    }
    Row {
        id: grpBars
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.bottom: parent.bottom
        spacing: 4
        height: parent.height
        Repeater {
            model: [["graphResponseAll", "#8a96a0"], ["graphResponseYes", "#3a9a5a"], ["graphResponseNo", "#c8503a"]]
            delegate: Item {
                id: slot
                required property var modelData
                width: 14
                height: grpBars.height
                Label {
                    objectName: slot.modelData[0]
                    textFormat: Text.PlainText
                    anchors.bottom: parent.bottom
                    width: slot.width
                    height: 0
                    background: Rectangle { color: slot.modelData[1] }
                }
            }
        }
    }
}
