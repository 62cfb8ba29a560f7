import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Menus

// The controls of the menu and buy screens: the header with the gear and the screen's
// button, the background (drawn around the live preview while one is masked out), the
// service list and the menu rows. The controller's host holds what they show.
Item {
    id: layout
    required property CommonClassListController controller
    property string screenButtonName: ""
    property string screenButtonText: ""
    readonly property MenuScreenHost screen: layout.controller.screen

    // Holds the hardware video plane behind the screen's controls; the HLS preview shows
    // on it.
    Item {
        id: videoPlaneHolder
        objectName: "videoPlaneHolder"
        anchors.fill: parent
    }

    Rectangle {
        id: grpHeader
        objectName: "grpHeader"
        width: layout.width
        height: 50
        color: "#2b5f8e"
        Row {
            id: leftGroup
            objectName: "leftGroup"
            x: 16
            height: parent.height
            spacing: 12
            Label {
                id: lblLectureTitle
                objectName: "lblLectureTitle"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Localize.LS("メニュー")
                color: "#ffffff"
                font.pixelSize: 22
                font.bold: true
            }
            Label {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Sorvanti"
                color: "#c9d8e8"
                font.pixelSize: 14
            }
        }
        Row {
            id: rightGroup
            objectName: "rightGroup"
            anchors.right: parent.right
            anchors.rightMargin: 10
            height: parent.height
            spacing: 14
            Button {
                id: screenButton
                objectName: layout.screenButtonName
                anchors.verticalCenter: parent.verticalCenter
                visible: layout.screen.screenButtonVisible
                height: 38
                text: layout.screenButtonText
                font.pixelSize: 15
                contentItem: PlainCaption { button: screenButton }
                onClicked: layout.controller.screenButton_clickHandler()
            }
            Image {
                id: imgConfig
                objectName: "imgConfig"
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                source: "assets/gear.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: layout.controller.imgConfig_clickHandler()
                }
            }
        }
    }

    Item {
        id: grpMain
        objectName: "grpMain"
        y: grpHeader.height
        width: layout.width
        height: layout.height - y

        // The background picture, drawn in pieces: the whole area, or around the preview.
        Item {
            id: bgImage
            objectName: "bgImage"
            anchors.fill: parent
            visible: layout.screen.backgroundVisible
            property string source: layout.screen.backgroundSource
            Repeater {
                model: layout.screen.backgroundRects
                delegate: Item {
                    id: piece
                    required property var modelData
                    x: modelData.width < 0 ? 0 : modelData.x
                    y: modelData.width < 0 ? 0 : modelData.y
                    width: modelData.width < 0 ? bgImage.width : modelData.width
                    height: modelData.width < 0 ? bgImage.height : modelData.height
                    clip: true
                    Image {
                        x: -piece.x
                        y: -piece.y
                        width: piece.parent.width
                        height: piece.parent.height
                        source: piece.modelData.source
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: layout.screen.bgImage_clickHandler()
            }
        }

        // The RTMP preview's surface is made in here.
        Item {
            id: rtmpVideoContainer
            objectName: "rtmpVideoContainer"
            width: 640
            height: 360
        }

        Rectangle {
            id: grpService
            objectName: "grpService"
            x: 20
            y: 380
            width: 600
            height: grpMain.height - y - 20
            visible: layout.screen.serviceGroupVisible
            color: "transparent"
            ListView {
                id: lstService
                objectName: "lstService"
                anchors.fill: parent
                clip: true
                visible: layout.screen.serviceListVisible
                model: layout.screen.serviceModel
                currentIndex: layout.screen.serviceIndex
                delegate: ServiceMenuRenderer {
                    id: serviceRow
                    required property int index
                    required record
                    width: ListView.view.width
                    rowIndex: serviceRow.index
                    selected: serviceRow.ListView.isCurrentItem
                    lastRow: serviceRow.index === serviceRow.ListView.view.count - 1
                    onTapped: serviceRow.ListView.view.model.tap(serviceRow.index)
                }
            }
        }

        ListView {
            id: lstMenu
            objectName: "lstMenu"
            x: 660
            y: 20
            width: grpMain.width - x - 20
            height: Math.min(contentHeight, grpMain.height - y - 20)
            clip: true
            visible: layout.screen.serviceListVisible
            model: layout.screen.menuModel
            delegate: MenuRenderer {
                id: menuRow
                required property int index
                required record
                required rendererName
                required subIcon
                width: ListView.view.width
                rowIndex: menuRow.index
                onTapped: x => menuRow.ListView.view.model.tap(menuRow.index, x)
            }
        }
    }
}
