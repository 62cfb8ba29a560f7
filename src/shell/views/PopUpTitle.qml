import QtQuick
import QtQuick.Controls

// A pop-up's title bar: the band inside the frame's top edge, rounded like the frame above
// and square below, and its centred title. A view gives the title as `text`, or leaves it
// to its controller, which writes lblTitle's text.
Rectangle {
    id: rectTitle
    objectName: "rectTitle"
    property alias text: lblTitle.text
    x: 1
    y: 1
    width: parent.width - 2
    height: 42
    radius: 7
    color: "#2b5f8e"

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 8
        color: rectTitle.color
    }
    Label {
        id: lblTitle
        objectName: "lblTitle"
        textFormat: Text.PlainText
        x: 9
        width: rectTitle.width - 18
        height: rectTitle.height
        color: "#ffffff"
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
