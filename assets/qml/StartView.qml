import QtQuick
import QtQuick.Controls

// The first screen until the sign-in screen takes its place.
Rectangle {
    id: root
    objectName: "StartView"
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#dfe9f3" }
        GradientStop { position: 1.0; color: "#b8cde0" }
    }

    Column {
        anchors.centerIn: parent
        spacing: 18
        Label {
            objectName: "lblAppName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sorvanti"
            font.pixelSize: 56
            font.bold: true
            color: "#23405e"
        }
        Label {
            objectName: "lblWelcome"
            anchors.horizontalCenter: parent.horizontalCenter
            text: localize.LS("授業アプリへようこそ")
            font.pixelSize: 24
            color: "#23405e"
        }
    }
}
