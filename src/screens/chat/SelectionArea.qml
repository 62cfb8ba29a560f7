pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// The four-choice question over the board: per choice the item the student taps, its
// percentage and its tally bar. The lesson engine and the controller set the texts, the
// opacity and visibility of the items and the bars' widths.
Item {
    id: areaSelection
    objectName: "areaSelection"
    visible: false

    signal itemTapped(int choice)

    Repeater {
        model: 4
        delegate: Item {
            id: choice
            required property int index
            y: 40 + index * 90
            width: areaSelection.width
            height: 80

            Label {
                id: item
                objectName: "itemSelection" + (choice.index + 1)
                x: 20
                width: 320
                height: 60
                visible: false
                opacity: 0
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#ffffff"
                font.pixelSize: 20
                leftPadding: 12
                verticalAlignment: Text.AlignVCenter
                background: Rectangle { color: "#2b5f8e"; radius: 6 }
                MouseArea {
                    anchors.fill: parent
                    onClicked: areaSelection.itemTapped(choice.index + 1)
                }
            }
            // The percentage on a light chip of its own: readable on every board colour.
            Label {
                objectName: "labelSelection" + (choice.index + 1)
                textFormat: Text.PlainText
                x: item.x + item.width + 10
                y: item.height - 4
                text: "0%"
                color: "#1e2328"
                font.pixelSize: 14
                leftPadding: 5
                rightPadding: 5
                topPadding: 1
                bottomPadding: 1
                background: Rectangle { color: "#f4f6f8"; radius: 3 }
            }
            Rectangle {
                objectName: "graphSelection" + (choice.index + 1)
                x: item.x
                y: item.height + 4
                width: 0
                height: 12
                color: "#e0803a"
            }
        }
    }
}
