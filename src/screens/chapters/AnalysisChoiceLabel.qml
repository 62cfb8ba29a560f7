import QtQuick

// A choice label of a capture: white text centred on the choice's own colour, the whole
// label at 80 % opacity over the picture.
Rectangle {
    id: label
    property alias text: caption.text
    property alias pixelSize: caption.font.pixelSize
    opacity: 0.8
    height: caption.implicitHeight + 2
    Text {
        id: caption
        objectName: "choiceText"
        anchors.fill: parent
        textFormat: Text.PlainText
        color: "#ffffff"
        font.pixelSize: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
