// A small switch: a capsule that turns to the accent colour when on. Tab reaches it;
// Space or Enter flips it.
import QtQuick
import QtQuick.Controls.Basic

Switch {
    id: control
    property bool mini: false
    readonly property Ink ink: Ink {}
    padding: 0
    spacing: 0
    text: ""
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: { toggle(); toggled() }
    Keys.onEnterPressed: { toggle(); toggled() }
    Accessible.role: Accessible.CheckBox
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight

    indicator: Rectangle {
        implicitWidth: control.mini ? 26 : 32
        implicitHeight: control.mini ? 15 : 18
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? control.ink.accent : control.ink.faint(0.16)
        border.width: control.checked ? 0 : 0.5
        border.color: control.ink.faint(0.14)
        Behavior on color { ColorAnimation { duration: 120 } }
        FocusMark { on: control.visualFocus; radius: height / 2 + 4 }

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
