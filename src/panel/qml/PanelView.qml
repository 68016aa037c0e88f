// The panel: header, scenes, the chosen scene's guide and adjustments, the music box
// for scenes with lights, and the footer. Everything shown is read from `panel`
// (PanelModel); every control writes through it. The panel is never taller than
// `maxHeight` (its host's room on the screen): the part between the header and the
// footer scrolls when it must, and follows the keyboard's focus.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Panel

Control {
    id: root
    required property QtObject panel
    property real maxHeight: 100000
    readonly property Ink ink: Ink {}
    readonly property var scene: panel.scene
    function t(hans, hant, en) { return [hans, hant, en][panel.lang] }
    signal closeRequested()

    // What the header, the notice and the footer take; the middle has the rest.
    readonly property real fixedHeight: topPadding + bottomPadding + header.implicitHeight + header.Layout.bottomMargin
        + (notice.visible ? notice.implicitHeight + notice.Layout.bottomMargin : 0)
        + footer.implicitHeight + footer.Layout.topMargin
    readonly property real middleRoom: Math.max(120, maxHeight - fixedHeight)

    // Scrolls the middle part so that `item`, when it lies there, is in sight.
    function reveal(item) {
        let i = item
        while (i && i !== middleColumn) i = i.parent
        if (!i || middle.contentHeight <= middle.height) return
        const top = item.mapToItem(middleColumn, 0, 0).y - 6
        const bottom = top + item.height + 12
        if (top < middle.contentY) middle.contentY = Math.max(0, top)
        else if (bottom > middle.contentY + middle.height)
            middle.contentY = Math.min(middle.contentHeight - middle.height, bottom - middle.height)
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { root.reveal(root.Window.activeFocusItem) }
    }

    width: 336
    height: implicitHeight
    implicitWidth: 336
    leftPadding: 16
    rightPadding: 16
    topPadding: 15
    bottomPadding: 13
    font.family: panel.fontFamily
    font.pixelSize: 13
    focus: true
    Keys.onEscapePressed: root.closeRequested()
    background: Rectangle { color: root.ink.window }

    contentItem: ColumnLayout {
        spacing: 0

        // ---- Header
        RowLayout {
            id: header
            spacing: 8
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            Label {
                objectName: "appName"
                text: root.t("奥凡", "奥凡", "Orvane")
                font.pixelSize: 17
                font.weight: Font.DemiBold
                font.letterSpacing: 1
            }
            Label {
                objectName: "pausedTag"
                visible: !root.panel.snowing
                text: root.t("已暂停", "已暫停", "Paused")
                font.pixelSize: 12
                color: root.ink.secondary
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "hotKeyHint"
                text: "Ctrl+Alt+Super+S"
                font.pixelSize: 11
                color: root.ink.tertiary
                HoverHandler { id: hintHover }
                PanelTip {
                    visible: hintHover.hovered
                    delay: 600
                    text: root.t("在任何地方按 Ctrl+Alt+Super+S 暂停或继续",
                                 "在任何地方按 Ctrl+Alt+Super+S 暫停或繼續",
                                 "Press Ctrl+Alt+Super+S anywhere to pause or resume")
                }
            }
            PanelSwitch {
                objectName: "master"
                Accessible.name: root.t("下雪", "下雪", "Scene on")
                checked: root.panel.snowing
                onToggled: root.panel.snowing = checked
            }
        }
        Label {
            id: notice
            objectName: "notice"
            visible: root.panel.notice !== ""
            text: root.panel.notice
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: root.ink.secondary
            Layout.fillWidth: true
            Layout.bottomMargin: 14
        }

        Flickable {
            id: middle
            objectName: "middle"
            Layout.fillWidth: true
            // The scroll bar sits in the right padding, clear of the cards.
            Layout.rightMargin: -12
            Layout.preferredHeight: Math.min(middleColumn.implicitHeight, root.middleRoom)
            contentWidth: width
            contentHeight: middleColumn.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "middleScroll"
                policy: middle.contentHeight > middle.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

        ColumnLayout {
        id: middleColumn
        width: middle.width - 12
        spacing: 0

        // ---- Scenes
        ColumnLayout {
            spacing: 10
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: root.t("场景", "場景", "Scenes")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: root.ink.secondary
                }
                Item { Layout.fillWidth: true }
                Label {
                    text: root.t("跟随日历", "跟隨日曆", "Follow the calendar")
                    font.pixelSize: 12
                    color: root.ink.secondary
                }
                PanelSwitch {
                    id: follow
                    objectName: "follow"
                    mini: true
                    checked: root.panel.followCalendar
                    onToggled: root.panel.followCalendar = checked
                    Accessible.name: root.t("跟随日历", "跟隨日曆", "Follow the calendar")
                    PanelTip {
                        visible: follow.hovered
                        delay: 600
                        text: root.t("每天按日期自动换场景", "每天按日期自動換場景", "Change scenes with the date")
                    }
                }
            }
            Grid {
                id: grid
                objectName: "grid"
                columns: 3
                columnSpacing: 8
                rowSpacing: 10
                Layout.fillWidth: true
                // Three equal columns of the panel's fixed width: each card knows its
                // width, and so its height, before the grid is laid out.
                readonly property real cardWidth: (middleColumn.width - 2 * columnSpacing) / 3
                Repeater {
                    id: cards
                    model: root.panel.cards
                    SceneCard {
                        required property var modelData
                        required property int index
                        objectName: "card_" + modelData.id
                        width: grid.cardWidth
                        sceneId: modelData.id
                        label: modelData.label
                        name: modelData.name
                        when: modelData.when
                        thumb: modelData.thumb
                        selected: modelData.id === root.panel.chosenScene
                        today: modelData.id === root.panel.todayScene
                        hover: modelData.id === root.panel.hoverCard
                        lang: root.panel.lang
                        onPicked: root.panel.pick(sceneId)
                        onEntered: root.panel.enterCard(sceneId)
                        onExited: root.panel.leaveCard(sceneId)
                        onStep: (by) => {
                            const next = cards.itemAt(index + by)
                            if (next) next.forceActiveFocus(Qt.TabFocusReason)
                        }
                    }
                }
            }
        }
        Item { implicitHeight: 18; Layout.fillWidth: true }

        // ---- Play and adjust: inert while paused
        ColumnLayout {
            objectName: "playAdjust"
            spacing: 0
            Layout.fillWidth: true
            enabled: root.panel.snowing
            opacity: root.panel.snowing ? 1 : 0.45

            Label {
                objectName: "sceneName"
                text: root.scene.name
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "sceneWhen"
                text: root.scene.when
                font.pixelSize: 11
                color: root.ink.secondary
                Layout.topMargin: 2
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                spacing: 7
                Layout.topMargin: 11
                Layout.fillWidth: true
                Repeater {
                    model: root.scene.tips
                    TipRow {
                        required property var modelData
                        gesture: modelData.gesture
                        text: modelData.text
                        lang: root.panel.lang
                    }
                }
            }

            ColumnLayout {
                spacing: 0
                Layout.topMargin: 16
                Layout.fillWidth: true
                IconSlider {
                    objectName: "amount"
                    visible: root.scene.hasAmount
                    value: root.panel.amount
                    from: 0
                    to: 1
                    low: root.scene.low
                    high: root.scene.high
                    help: root.scene.amountName
                    bigger: root.scene.low === root.scene.high
                    onMoved: (v) => root.panel.amount = v
                }
                IconSlider {
                    objectName: "wind"
                    visible: root.scene.hasAmount
                    value: root.panel.wind
                    from: -1
                    to: 1
                    low: "arrow.left"
                    high: "arrow.right"
                    help: root.t("风向和风力", "風向和風力", "Wind")
                    centerMark: true
                    Layout.topMargin: 10
                    Layout.bottomMargin: 14
                    onMoved: (v) => root.panel.wind = v
                }
                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    ToggleRow {
                        objectName: "toggle_snowmen"
                        title: root.scene.residents
                        checked: root.panel.snowmen
                        onToggled: (on) => root.panel.snowmen = on
                    }
                    ToggleRow {
                        objectName: "toggle_windowSnow"
                        visible: root.scene.pileName !== ""
                        title: root.scene.pileName
                        checked: root.panel.windowSnow
                        onToggled: (on) => root.panel.windowSnow = on
                    }
                    ToggleRow {
                        objectName: "toggle_lights"
                        visible: root.scene.lights
                        title: root.t("彩灯", "彩燈", "String lights")
                        checked: root.panel.lights
                        onToggled: (on) => root.panel.lights = on
                    }
                    ToggleRow {
                        objectName: "toggle_sound"
                        visible: root.scene.sound
                        title: root.t("烟花声", "煙花聲", "Firework sounds")
                        checked: root.panel.sound
                        onToggled: (on) => root.panel.sound = on
                    }
                }
                PanelButton {
                    objectName: "action"
                    readonly property bool countdown: root.scene.countdown
                    visible: countdown || root.scene.shakeName !== ""
                    title: countdown ? root.t("再倒数一次", "再倒數一次", "Count down again") : root.scene.shakeName
                    symbol: countdown ? "timer" : "wind"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    onClicked: countdown ? root.panel.countdown() : root.panel.shake()
                }
            }
        }

        // ---- The music box, for scenes with lights
        Item {
            visible: root.scene.music
            implicitHeight: 18
            Layout.fillWidth: true
        }
        MusicRow {
            objectName: "musicRow"
            visible: root.scene.music
            panel: root.panel
        }
        }  // the middle's column
        }  // the middle

        // ---- Footer
        RowLayout {
            id: footer
            Layout.fillWidth: true
            Layout.topMargin: 14
            CheckBox {
                id: login
                objectName: "login"
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: { toggle(); clicked() }
                Keys.onEnterPressed: { toggle(); clicked() }
                Accessible.name: text
                checked: root.panel.launchAtLogin
                onClicked: root.panel.launchAtLogin = checked
                text: root.t("登录时打开", "登入時開啟", "Open at login")
                padding: 0
                spacing: 5
                indicator: Rectangle {
                    implicitWidth: 14
                    implicitHeight: 14
                    x: login.leftPadding
                    y: (login.height - height) / 2
                    radius: 3.5
                    color: login.checked ? root.ink.accent : root.ink.base
                    border.width: login.checked ? 0 : 0.5
                    border.color: root.ink.faint(0.35)
                    FocusMark { on: login.visualFocus; radius: 5 }
                    Symbol {
                        anchors.fill: parent
                        anchors.margins: 2
                        visible: login.checked
                        name: "checkmark"
                        color: "white"
                        weight: 1.2
                    }
                }
                contentItem: Label {
                    leftPadding: login.indicator.width + login.spacing
                    text: login.text
                    font.pixelSize: 12
                    color: root.ink.secondary
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item { Layout.fillWidth: true }
            LanguageMenu {
                objectName: "language"
                panel: root.panel
            }
            AbstractButton {
                id: quit
                objectName: "quit"
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.role: Accessible.Button
                Accessible.name: quitLabel.text
                Layout.leftMargin: 12
                implicitWidth: quitLabel.implicitWidth
                implicitHeight: quitLabel.implicitHeight
                onClicked: root.panel.quit()
                contentItem: Label {
                    id: quitLabel
                    text: root.t("退出", "結束", "Quit")
                    font.pixelSize: 12
                    color: quit.down ? root.ink.primary : root.ink.secondary
                    FocusMark { on: quit.visualFocus; radius: 4 }
                }
            }
        }
    }
}
