import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// One student video tile: the participant's video, or a sound-only sign for a voice
// participation, with a wait indicator until the stream runs; the own tile has a frame and an
// end button.
Item {
    id: root
    objectName: "StudentLive"
    required property StudentLiveController controller
    width: 120
    height: 90
    visible: false
    clip: true

    Rectangle {
        anchors.fill: parent
        color: "#1e2328"
    }
    Item {
        id: grpStudentCamera
        objectName: "grpStudentCamera"
        width: 120
        height: 90
        Item {
            id: cameraContainer
            objectName: "cameraContainer"
            anchors.fill: parent
        }
    }
    Item {
        id: grpSoundOnly
        objectName: "grpSoundOnly"
        anchors.fill: parent
        visible: false
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "\u266A"
            color: "#ffffff"
            font.pixelSize: 36
        }
    }
    Item {
        id: imgStudent
        objectName: "imgStudent"
        width: 0
        height: 0
        visible: false
        Rectangle {
            anchors.fill: parent
            color: "#4a5866"
        }
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: lblStudentID.text
            color: "#ffffff"
        }
    }
    Rectangle {
        id: imgIcon
        objectName: "imgIcon"
        x: 4
        y: 4
        width: 10
        height: 10
        radius: 5
        color: "#e04040"
    }
    Item {
        id: grpCameraWait
        objectName: "grpCameraWait"
        anchors.fill: parent
        visible: false
        BusyIndicator {
            anchors.centerIn: parent
            width: 32
            height: 32
            running: grpCameraWait.visible
        }
    }
    Label {
        id: lblStatus
        objectName: "lblStatus"
        textFormat: Text.PlainText
        x: 2
        y: root.height - 32
        width: root.width - 4
        color: "#ffffff"
        font.pixelSize: 10
        elide: Text.ElideRight
    }
    Label {
        id: lblStudentID
        objectName: "lblStudentID"
        textFormat: Text.PlainText
        x: 2
        y: root.height - 16
        width: root.width - 4
        color: "#ffffff"
        font.pixelSize: 10
        elide: Text.ElideRight
    }
    Item {
        id: grpEnd
        objectName: "grpEnd"
        x: root.width - 34
        y: 2
        width: 32
        height: 22
        visible: false
        Button {
            id: btnEnd
            objectName: "btnEnd"
            anchors.fill: parent
            text: "×"
            font.pixelSize: 12
            onClicked: root.controller.btnEnd_clickHandler()
        }
    }
    Rectangle {
        id: cameraBorder
        objectName: "cameraBorder"
        anchors.fill: parent
        color: "transparent"
        border.color: "#f0b020"
        border.width: 2
        visible: false
    }
}
