import QtQuick
import QtQuick.Controls

Item {
    objectName: "ShellScreen"

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#ffffff"
    }
    Rectangle {
        objectName: "box"
        x: 0
        y: 0
        width: 100
        height: 50
        color: "#3060a0"
    }
    Button {
        objectName: "imgGear"
        x: parent.width - 60
        y: 10
        width: 50
        height: 50
        text: "*"
    }
    Button {
        objectName: "btnFail"
        x: 20
        y: 600
        width: 120
        height: 50
        text: "Fail"
        onClicked: controller.invoke("btnFail_clickHandler")
    }
}
