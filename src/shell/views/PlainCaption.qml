import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T

// A button's caption read as plain text, for a button whose caption comes from outside
// (served response words, labels handed to an alert): no markup renders, no picture is
// fetched. The style's own caption would take it as rich text.
Label {
    required property T.AbstractButton button
    text: button.text
    font: button.font
    color: button.palette.buttonText
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
