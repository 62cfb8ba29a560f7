import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Sorvanti.Shell
import Sorvanti.Screens


// The image upload pop-up: pick a picture, see it, name it, upload it or cancel.
Item {
    id: root
    objectName: "UploadView"
    required property UploadViewController controller
    width: 350
    height: 420

    PopUpFrame {}
    PopUpTitle {
        text: Localize.LS("画像アップロード")
    }
    Button {
        id: btnUpSelectImages
        objectName: "btnUpSelectImages"
        x: 16
        y: 54
        width: root.width - 32
        height: 40
        text: Localize.LS("画像を選択")
        onClicked: root.controller.btnUpImages_clickHandler()
    }
    Rectangle {
        id: grpUpImages
        objectName: "grpUpImages"
        x: 16
        y: 104
        width: root.width - 32
        height: 200
        color: "#e8ecf0"
        Image {
            id: imgUpImages
            objectName: "imgUpImages"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            source: root.controller.previewSource
        }
    }
    TextField {
        id: txtUpImages
        objectName: "txtUpImages"
        x: 16
        y: 314
        width: root.width - 32
        height: 38
        placeholderText: Localize.LS("名前")
    }
    Row {
        x: 16
        y: root.height - 56
        width: root.width - 32
        spacing: 12
        Button {
            id: btnUpUpload
            objectName: "btnUpUpload"
            width: (parent.width - parent.spacing) / 2
            height: 42
            text: Localize.LS("アップロード")
            onClicked: root.controller.btnUpUpload_clickHandler()
        }
        Button {
            id: btnUpCancel
            objectName: "btnUpCancel"
            width: (parent.width - parent.spacing) / 2
            height: 42
            text: Localize.LS("キャンセル")
            onClicked: root.controller.btnUpCancel_clickHandler()
        }
    }
    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        nameFilters: [Localize.LS("画像関連ファイル") + " (*.png *.jpg)"]
        onAccepted: root.controller.fileSelected(selectedFile)
    }
}
