// A slider with a symbol at each end and, for ranges around zero, a tick under its middle.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Panel

RowLayout {
    id: row
    property real value
    property real from: 0
    property real to: 1
    property string low
    property string high
    property string help
    property bool centerMark: false
    property bool bigger: false
    signal moved(real value)
    readonly property alias slider: slider
    readonly property Ink ink: Ink {}
    spacing: 10
    Layout.fillWidth: true

    Item {
        implicitWidth: 16
        implicitHeight: 16
        Symbol {
            anchors.centerIn: parent
            width: row.bigger ? 9 : 11
            height: width
            name: row.low
            color: row.ink.secondary
            weight: 1.3
        }
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: slider.implicitHeight
        PanelSlider {
            id: slider
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            from: row.from
            to: row.to
            value: row.value
            onMoved: row.moved(value)
            Accessible.name: row.help
            PanelTip { visible: slider.hovered && row.help !== ""; text: row.help }
        }
        Rectangle {  // the middle of the range; clicks pass through to the slider
            visible: row.centerMark
            width: 1.5
            height: 9
            radius: 0.75
            color: row.ink.secondary
            opacity: 0.5
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2 + 7
        }
    }
    Item {
        implicitWidth: 16
        implicitHeight: 16
        Symbol {
            anchors.centerIn: parent
            width: row.bigger ? 13 : 12
            height: width
            name: row.high
            color: row.ink.secondary
            weight: 1.3
        }
    }
}
