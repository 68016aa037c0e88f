// One gesture tip: a mark in a 62-wide column (the Alt key cap or a symbol, with its
// word), then the tip's text, wrapped onto as many lines as it needs.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Panel

RowLayout {
    id: row
    property string gesture
    property string text
    property int lang: 2
    readonly property Ink ink: Ink {}
    readonly property bool keyMark: gesture === "hold" || gesture === "click"
    readonly property string symbol: gesture === "drag" ? "hand.draw" : gesture === "rest" ? "cursorarrow" : "calendar"
    readonly property string word: {
        const words = {
            "hold": ["按住", "按住", "hold"],
            "click": ["点一下", "點一下", "click"],
            "drag": ["拖动", "拖動", "drag"],
            "rest": ["停留", "停留", "linger"],
            "calendar": ["日期", "日期", "date"]
        }
        const w = words[gesture] || words["click"]
        return w[lang]
    }
    spacing: 8
    Layout.fillWidth: true

    Item {
        Layout.preferredWidth: 62
        Layout.alignment: Qt.AlignTop
        implicitHeight: mark.implicitHeight
        Row {
            id: mark
            spacing: 4
            // Level with the tip's first line.
            y: Math.max(0, (tipText.fontInfo.pixelSize * 1.35 - implicitHeight) / 2)
            KeyCap {
                visible: row.keyMark
                key: "Alt"
            }
            Item {
                visible: !row.keyMark
                width: 19
                height: 17
                Symbol {
                    anchors.centerIn: parent
                    width: 11
                    height: 11
                    name: row.symbol
                    color: row.ink.secondary
                }
            }
            Label {
                objectName: "tipWord"
                anchors.verticalCenter: parent.verticalCenter
                text: row.word
                font.pixelSize: 11
                color: row.ink.secondary
            }
        }
    }
    Label {
        id: tipText
        objectName: "tipText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        text: row.text
        font.pixelSize: 12
        wrapMode: Text.Wrap
        lineHeight: 1.08
    }
}
