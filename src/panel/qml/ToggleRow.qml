// A title and a mini switch at the trailing edge; only the switch takes clicks.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

RowLayout {
    id: row
    property string title
    property bool checked
    signal toggled(bool on)
    readonly property alias control: sw
    Layout.fillWidth: true

    Label {
        text: row.title
        font.pixelSize: 13
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    PanelSwitch {
        id: sw
        mini: true
        checked: row.checked
        onToggled: row.toggled(checked)
        Accessible.name: row.title
    }
}
