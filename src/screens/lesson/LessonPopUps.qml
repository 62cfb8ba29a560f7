import QtQuick
import QtQuick.Controls
import Sorvanti.Shell
import Sorvanti.Screens

// The screen's pop-ups over the whole screen: the gear menu's callout, the thumbnail's
// snapshot menu, the image upload pop-up (shown when asked) and the chapter list's host.
Item {
    id: popUps
    required property LessonViewController controller
    // Where the header's gear row ends: the gear menu's callout opens under it.
    required property real gearEnd

    Popup {
        id: configCallout
        objectName: "configCallout"
        x: popUps.gearEnd - 260
        y: 50
        width: 260
        height: 360
        modal: false
        onOpened: popUps.controller.configCallout_openHandler()
        onClosed: popUps.controller.configCallout_closeHandler()
        Item {
            id: viewCallout
            objectName: "viewCallout"
            anchors.fill: parent
        }
    }
    Popup {
        id: configSnapShot
        objectName: "configSnapShot"
        width: 180
        height: 56
        modal: true
        Label {
            id: lblSubSnapShot
            objectName: "lblSubSnapShot"
            textFormat: Text.PlainText
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: Localize.LS("画像を保存")
            TapHandler {
                onTapped: popUps.controller.lblSubSnapShot_clickHandler()
            }
        }
    }
    UploadView {
        id: uploadView
        objectName: "uploadView"
        controller: popUps.controller.uploadController
        visible: false
        z: 10
    }
    // The chapter list, made anew at each opening, modal and centred over the screen.
    Item {
        id: analysisHost
        objectName: "analysisHost"
        anchors.fill: parent
        z: 11
        visible: analysisLoader.active
        MouseArea {
            anchors.fill: parent
        }
        Loader {
            id: analysisLoader
            objectName: "analysisLoader"
            anchors.centerIn: parent
            active: popUps.controller.analysisController !== null
            sourceComponent: AnalysisListView {
                objectName: "analysisListView"
            }
            onLoaded: (analysisLoader.item as AnalysisListView).controller = popUps.controller.analysisController
        }
    }
}
