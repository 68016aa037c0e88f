// The music box: play or pause, the title with the current song, the volume while the
// music is on, and the next song.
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
        focusPolicy: Qt.NoFocus
        onClicked: row.panel.music = !row.panel.music
        background: Rectangle {
            radius: 12
            color: row.ink.faint(playPause.down ? 0.16 : 0.08)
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
        ToolTip.visible: hovered
        ToolTip.delay: 700
        ToolTip.text: row.panel.music ? row.t("暂停", "暫停", "Pause") : row.t("播放", "播放", "Play")
    }
    ColumnLayout {
        spacing: 1
        Label {
            objectName: "musicTitle"
            text: row.t("八音盒", "八音盒", "Music box")
            font.pixelSize: 13
        }
        Label {
            objectName: "songName"
            text: row.panel.songName
            font.pixelSize: 11
            color: row.ink.secondary
        }
    }
    Item { Layout.fillWidth: true }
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
            ToolTip.visible: hovered
            ToolTip.delay: 700
            ToolTip.text: row.t("音量", "音量", "Volume")
        }
    }
    AbstractButton {
        id: next
        objectName: "next"
        implicitWidth: 24
        implicitHeight: 24
        focusPolicy: Qt.NoFocus
        onClicked: row.panel.nextTrack()
        background: Item {}
        contentItem: Item {
            Symbol {
                anchors.centerIn: parent
                width: 11
                height: 11
                name: "forward.fill"
                color: next.down ? row.ink.primary : row.ink.secondary
            }
        }
        ToolTip.visible: hovered
        ToolTip.delay: 700
        ToolTip.text: row.t("下一首", "下一首", "Next")
    }
}
