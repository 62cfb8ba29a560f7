import QtQuick

// A scroll button of the board strip: an arrow over a shade that is stronger while the
// button is held with the pointer on it.
Item {
    id: button
    // The shade's name: the button's own name with "grp" made "sc".
    required property string shadeName
    property alias arrowRotation: arrow.rotation
    signal clicked

    Rectangle {
        objectName: button.shadeName
        anchors.fill: parent
        color: "#40000000"
        opacity: touch.containsPress ? 0.8 : 0.5
    }
    Image {
        id: arrow
        anchors.centerIn: parent
        width: 32
        height: 32
        source: "qrc:/assets/arrow.png"
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
