import QtQuick
import QtQuick.Controls
import Sorvanti.Shell

Item {
    objectName: "ShellScreen"
    // The test's own controller class, which the view reaches through its base type.
    required property CommonMainViewController controller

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
        onClicked: controller.btnFail_clickHandler()
    }
}
