import QtQuick

// A button of the video's seek bar: its picture over a white shade that shows at half
// alpha while the button is held with the pointer on it.
Item {
    id: button
    // The names of the shade and of the picture (the button's own name with "grp" made "sc").
    required property string shadeName
    property string imageName
    property alias source: picture.source
    readonly property bool held: touch.containsPress
    signal clicked
    width: 40
    height: 40

    Rectangle {
        objectName: button.shadeName
        anchors.fill: parent
        radius: 4
        color: "#ffffff"
        opacity: button.held ? 0.5 : 0
    }
    Image {
        id: picture
        objectName: button.imageName
        anchors.fill: parent
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
