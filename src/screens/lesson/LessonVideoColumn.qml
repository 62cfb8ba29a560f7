import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The video-and-chat column: the lesson video with its tap layer and playback panel, the
// chat pane under it and the short not-available notice. The controller sizes the video.
Item {
    id: leftGroup
    objectName: "leftGroup"
    required property LessonViewController controller
    width: 440

    Item {
        id: grpVideoWrapper
        objectName: "grpVideoWrapper"
        width: 440
        height: 330
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "#000000"
        }
        // The lesson video's surface (liveVideo) is made in here by the controller.
        Item {
            id: liveVideoContainer
            objectName: "liveVideoContainer"
            width: 440
            height: 330
        }
        // The lecturer's clip surface is made in here by the controller.
        Item {
            id: videoContainer
            objectName: "videoContainer"
            width: 440
            height: 330
        }
    }
    Item {
        id: videoClickCtrl
        objectName: "videoClickCtrl"
        width: 440
        height: 330
        TapHandler {
            onSingleTapped: leftGroup.controller.videoClickCtrl_clickHandler()
            onDoubleTapped: leftGroup.controller.videoClickCtrl_doubleClickHandler()
        }
    }
    LessonVideoSeek {
        id: videoSeek
        controller: leftGroup.controller
        y: 280
        width: 440
    }

    ChatPane {
        id: areaChat
        y: 330
        width: 440
        height: 320
        chatModel: leftGroup.controller.chatList
        targets: leftGroup.controller.chatTargets
        onSendToTapped: leftGroup.controller.lblSendTo_clickHandler()
        onSendTapped: leftGroup.controller.sendExec_clickHandler()
        onEnterPressed: leftGroup.controller.chatInput_enterHandler()
        onTargetCommitted: leftGroup.controller.chatSendTo_changeHandler()
        onTargetListTapped: leftGroup.controller.chatSendTo_clickHandler()
        onChatListTapped: leftGroup.controller.lblChatList_clickHandler()
        onInputTapped: leftGroup.controller.chatInput_clickHandler()
    }
    // The short not-available notice, placed in the video-and-chat column by the control it
    // is shown by; over the chat area's clipping.
    Rectangle {
        id: msgNoUsePop
        objectName: "msgNoUsePop"
        width: 200
        height: 36
        radius: 6
        color: "#e0303030"
        visible: false
        z: 4
        Label {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            color: "#ffffff"
            text: Localize.LS("現在利用できません")
        }
    }
}
