// The music box: play or pause, the title with the current song, the volume while the
// music is on, and the next song. The title block takes what the buttons leave and
// cuts a long song name short: the row never grows wider than the panel.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane.Panel

RowLayout {
    id: row
    required property QtObject panel
    readonly property Ink ink: Ink {}
    function t(hans, hant, en) { return [hans, hant, en][panel.lang] }
    spacing: 8
    Layout.fillWidth: true

    AbstractButton {
        id: playPause
        objectName: "playPause"
        implicitWidth: 24
        implicitHeight: 24
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.role: Accessible.Button
        Accessible.name: row.panel.music ? row.t("暂停八音盒", "暫停八音盒", "Pause the music box")
                                         : row.t("播放八音盒", "播放八音盒", "Play the music box")
        onClicked: row.panel.music = !row.panel.music
        background: Rectangle {
            radius: 12
            color: row.ink.faint(playPause.down ? 0.16 : 0.08)
            FocusMark { on: playPause.visualFocus; radius: 14 }
        }
        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                width: 11
                height: 11
                name: row.panel.music ? "pause.fill" : "play.fill"
                color: row.ink.primary
            }
        }
        PanelTip {
            visible: playPause.hovered
            text: row.panel.music ? row.t("暂停", "暫停", "Pause") : row.t("播放", "播放", "Play")
        }
    }
    ColumnLayout {
        objectName: "titleBlock"
        spacing: 1
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Label {
            objectName: "musicTitle"
            text: row.t("八音盒", "八音盒", "Music box")
            font.pixelSize: 13
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        Label {
            objectName: "songName"
            text: row.panel.songName
            font.pixelSize: 11
            color: row.ink.secondary
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
    }
    RowLayout {
        objectName: "volumeGroup"
        visible: row.panel.music
        spacing: 5
        Symbol {
            implicitWidth: 10
            implicitHeight: 10
            name: "speaker.fill"
            color: row.ink.secondary
        }
        PanelSlider {
            objectName: "volume"
            mini: true
            Layout.preferredWidth: 78
            from: 0
            to: 1
            value: row.panel.volume
            onMoved: row.panel.volume = value
            Accessible.name: row.t("音量", "音量", "Volume")
            PanelTip { visible: parent.hovered; text: row.t("音量", "音量", "Volume") }
        }
    }
    AbstractButton {
        id: next
        objectName: "next"
        implicitWidth: 24
        implicitHeight: 24
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.role: Accessible.Button
        Accessible.name: row.t("下一首", "下一首", "Next song")
        onClicked: row.panel.nextTrack()
        background: Item { FocusMark { on: next.visualFocus; radius: 14 } }
        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                width: 11
                height: 11
                name: "forward.fill"
                color: next.down ? row.ink.primary : row.ink.secondary
            }
        }
        PanelTip { visible: next.hovered; text: row.t("下一首", "下一首", "Next") }
    }
}
