import QtQuick
import QtQuick.Controls
import Sorvanti.Platform

Item {
    objectName: "ProbeScreen"
    // The test's own controller class, which the view reaches through its base type.
    required property ViewController controller

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#ffffff"
    }
    Row {
        Repeater {
            model: 3
            Rectangle {
                objectName: "readyImg" + (index + 1)
                width: 20
                height: 20
                color: "#808080"
            }
        }
    }
    TextField {
        objectName: "txtInput"
        width: 100
        height: 30
    }
    Button {
        objectName: "btnGo"
        x: 600
        y: 300
        width: 120
        height: 50
        text: "Go"
        onClicked: controller.btnGo_clickHandler(7, "seven")
    }
}
