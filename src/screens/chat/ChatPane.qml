pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The lesson screen's chat area: the target and input row, the show/hide label, the chat
// list with its shutter, and the target list. The controller sets the geometry the layout
// computes (the input row's wrap, the list's start, the shutter's size), the chosen
// target's label, the shutter and the target list's visibility; the area reports taps.
Item {
    id: areaChat
    objectName: "areaChat"
    property ChatListModel chatModel
    property var targets: []

    signal sendToTapped()
    signal sendTapped()
    signal enterPressed()
    signal targetCommitted(int index)
    signal targetListTapped()
    signal chatListTapped()
    signal inputTapped()

    clip: true

    Rectangle {
        id: areaChatBG
        objectName: "areaChatBG"
        width: areaChat.width
        height: 60
        color: "#2f3a44"
    }
    Item {
        id: grpSendChatWrraper
        objectName: "grpSendChatWrraper"
        width: areaChat.width
        height: areaChatBG.height

        Item {
            id: grpSendTo
            objectName: "grpSendTo"
            width: 111
            height: 60
            Label {
                id: lblSendTo
                objectName: "lblSendTo"
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 20
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#ffffff"
                // A target's id shows whole: the text shrinks to the label's width.
                font.pixelSize: 14
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                verticalAlignment: Text.AlignVCenter
            }
            Label {
                id: lblSendArrow
                objectName: "lblSendArrow"
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: "▼"
                color: "#ffffff"
                font.pixelSize: 12
            }
            MouseArea {
                anchors.fill: parent
                onClicked: areaChat.sendToTapped()
            }
        }
        Rectangle {
            objectName: "grpSendSep1"
            x: grpSendTo.width + 1
            width: 1
            height: 60
            color: "#55606a"
        }
        Item {
            id: grpSendMsg
            objectName: "grpSendMsg"
            x: 114
            width: areaChat.width - x
            height: 60
            TextField {
                id: chatInput
                objectName: "chatInput"
                x: 6
                y: 10
                width: grpSendMsg.width - sendExec.width - 18
                height: 40
                font.pixelSize: 15
                onPressed: areaChat.inputTapped()
                Keys.onReturnPressed: areaChat.enterPressed()
                Keys.onEnterPressed: areaChat.enterPressed()
            }
            Button {
                id: sendExec
                objectName: "sendExec"
                x: grpSendMsg.width - width - 6
                y: 10
                width: 64
                height: 40
                // The permission commands colour the caption: white while chat is allowed.
                property color labelColor: "#ffffff"
                text: Localize.LS("送信")
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: sendExec.text
                    color: sendExec.labelColor
                    font.pixelSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle { color: sendExec.down ? "#1d4466" : "#2b5f8e"; radius: 4 }
                onClicked: areaChat.sendTapped()
            }
        }
    }
    Rectangle {
        objectName: "grpSendSep2"
        y: areaChatBG.height - 1
        width: areaChat.width
        height: 1
        color: "#55606a"
    }
    Item {
        id: grpShowChatWrapper
        objectName: "grpShowChatWrapper"
        y: 60
        width: areaChat.width
        height: areaChat.height - y

        Label {
            id: lblChatList
            objectName: "lblChatList"
            textFormat: Text.PlainText
            width: grpShowChatWrapper.width
            height: 30
            color: "#2b5f8e"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            background: Rectangle { color: "#e8ecef" }
            MouseArea {
                anchors.fill: parent
                onClicked: areaChat.chatListTapped()
            }
        }
        ListView {
            id: areaShowChat
            objectName: "areaShowChat"
            y: lblChatList.height
            width: grpShowChatWrapper.width
            height: grpShowChatWrapper.height - y
            clip: true
            model: areaChat.chatModel
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: ChatMesseageRenderer {}
        }
        Rectangle {
            id: imgShutter
            objectName: "imgShutter"
            y: lblChatList.height
            width: grpShowChatWrapper.width
            height: 0
            visible: false
            color: "#5a6670"
        }
        NumberAnimation {
            id: showShutter
            objectName: "showShutter"
            target: imgShutter
            property: "height"
            from: 0
            duration: 200
        }
        NumberAnimation {
            id: closeShutter
            objectName: "closeShutter"
            target: imgShutter
            property: "height"
            to: 0
            duration: 200
        }
    }
    ListView {
        id: chatSendTo
        objectName: "chatSendTo"
        y: areaChatBG.height
        width: Math.min(areaChat.width, 260)
        height: Math.min(contentHeight, areaChat.height - y)
        // The chosen target; every committed choice, by a tap or by the program, is reported.
        property alias selectedIndex: chatSendTo.currentIndex
        visible: false
        clip: true
        z: 3
        currentIndex: -1
        model: areaChat.targets
        onCurrentIndexChanged: areaChat.targetCommitted(currentIndex)
        delegate: ChatTargetRenderer {
            id: target
            required property int index
            onClicked: {
                areaChat.targetListTapped();
                if (chatSendTo.currentIndex === target.index)
                    areaChat.targetCommitted(target.index);
                else
                    chatSendTo.currentIndex = target.index;
            }
        }
    }
}
