// The interface language: a borderless pull-down with a globe and the stored choice.
// The three language names are always written in their own script.
import QtQuick
import QtQuick.Controls.Basic
import Orvane.Panel

AbstractButton {
    id: button
    required property QtObject panel
    readonly property Ink ink: Ink {}
    readonly property var choices: [
        { id: "hans", name: "简体中文", family: "Noto Sans CJK SC" },
        { id: "hant", name: "繁體中文", family: "Noto Sans CJK TC" },
        { id: "en", name: "English", family: "DejaVu Sans" }
    ]
    readonly property string systemText: ["跟随系统", "跟隨系統", "System language"][panel.lang]
    function choiceOf(id) {
        for (let i = 0; i < choices.length; ++i)
            if (choices[i].id === id) return choices[i]
        return null
    }
    readonly property var current: choiceOf(panel.language)
    readonly property string title: current ? current.name : systemText
    readonly property alias menu: menu

    focusPolicy: Qt.StrongFocus
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: ["界面语言", "介面語言", "Language"][panel.lang] + ": " + title
    PanelTip { visible: button.hovered && !menu.visible; text: ["界面语言", "介面語言", "Language"][button.panel.lang] }
    FocusMark { on: button.visualFocus; radius: 4 }

    contentItem: Row {
        id: content
        spacing: 3
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            name: "globe"
            color: button.down ? button.ink.primary : button.ink.secondary
        }
        Label {
            objectName: "languageTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font.pixelSize: 12
            font.family: button.current ? button.current.family : button.font.family
            color: button.down ? button.ink.primary : button.ink.secondary
        }
    }

    component Entry: MenuItem {
        id: entry
        property string value
        property string family
        property bool marked: button.panel.language === value
        implicitHeight: 24
        leftPadding: 6
        rightPadding: 14
        onTriggered: button.panel.language = value
        contentItem: Row {
            spacing: 4
            Item {
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                Symbol {
                    anchors.fill: parent
                    visible: entry.marked
                    name: "checkmark"
                    color: entry.highlighted ? "white" : button.ink.primary
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                font.pixelSize: 13
                font.family: entry.family
                color: entry.highlighted ? "white" : button.ink.primary
            }
        }
        background: Rectangle {
            radius: 4
            color: entry.highlighted ? button.ink.accent : "transparent"
        }
    }

    Menu {
        id: menu
        objectName: "languageMenu"
        y: -implicitHeight - 4
        padding: 5
        // Keys go back to the panel (Escape closes it again), to the button for the keyboard.
        onClosed: button.forceActiveFocus(Qt.PopupFocusReason)
        background: Rectangle {
            implicitWidth: 150
            radius: 7
            color: button.ink.base
            border.width: 0.5
            border.color: button.ink.faint(0.25)
        }
        Entry {
            objectName: "lang_system"
            value: "system"
            text: button.systemText
            family: button.panel.fontFamily
        }
        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: button.ink.faint(0.12)
            }
        }
        Entry { objectName: "lang_hans"; value: "hans"; text: "简体中文"; family: "Noto Sans CJK SC" }
        Entry { objectName: "lang_hant"; value: "hant"; text: "繁體中文"; family: "Noto Sans CJK TC" }
        Entry { objectName: "lang_en"; value: "en"; text: "English"; family: "DejaVu Sans" }
    }
}
