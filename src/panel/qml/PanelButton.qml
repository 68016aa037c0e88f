// A full-width bordered push button with a symbol before its title; Space or Enter
// presses it from the keyboard.
import QtQuick
import QtQuick.Controls.Basic
import Orvane.Panel

Button {
    id: control
    property string title
    property string symbol
    readonly property Ink ink: Ink {}
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: title
    topPadding: 8
    bottomPadding: 8
    topInset: 0
    bottomInset: 0

    background: Rectangle {
        radius: 6
        color: control.down ? Qt.darker(control.ink.base, 1.08) : control.ink.base
        border.width: 0.5
        border.color: control.ink.faint(0.22)
        FocusMark { on: control.visualFocus; radius: 8 }
    }
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 5
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                name: control.symbol
                color: control.ink.primary
                weight: 1.3
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
