// A key on a small rounded cap; at least 19 x 17, wider when the key's name needs it.
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: cap
    property string key
    readonly property Ink ink: Ink {}
    implicitWidth: Math.max(19, label.implicitWidth)
    implicitHeight: Math.max(17, label.implicitHeight)
    radius: 4
    color: ink.faint(0.07)
    border.width: 0.5
    border.color: ink.faint(0.18)
    Label {
        id: label
        anchors.centerIn: parent
        text: cap.key
        font.pixelSize: 11
        font.weight: Font.Medium
        leftPadding: 3
        rightPadding: 3
    }
}
