// The keyboard's mark: an accent ring just outside the control that Tab reached.
// Pointer clicks never show it.
import QtQuick

Rectangle {
    objectName: "focusMark"
    property bool on: false
    property real gap: 2
    readonly property Ink ink: Ink {}
    anchors.fill: parent
    anchors.margins: -gap - border.width
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Qt.rgba(ink.accent.r, ink.accent.g, ink.accent.b, 0.8)
    visible: on
    z: 10
}
