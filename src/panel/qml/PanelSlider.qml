// A thin-track slider at the small control size, continuous; the arrow keys move it
// by a tenth of its range.
import QtQuick
import QtQuick.Controls.Basic

Slider {
    id: control
    property bool mini: false
    readonly property Ink ink: Ink {}
    padding: 0
    focusPolicy: Qt.StrongFocus
    stepSize: 0
    Accessible.role: Accessible.Slider
    implicitHeight: mini ? 14 : 18
    implicitWidth: 120

    background: Item {
        x: control.leftPadding
        y: control.topPadding
        width: control.availableWidth
        height: control.availableHeight
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 3
            radius: 1.5
            color: control.ink.faint(0.15)
            Rectangle {
                width: control.visualPosition * parent.width
                height: parent.height
                radius: 1.5
                color: control.ink.accent
            }
        }
    }
    handle: Rectangle {
        readonly property real side: control.mini ? 11 : 14
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: side
        height: side
        radius: side / 2
        color: control.pressed ? "#f0f0f0" : "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.28)
        FocusMark { on: control.visualFocus; gap: 1; radius: width / 2 + 3 }
    }
}
