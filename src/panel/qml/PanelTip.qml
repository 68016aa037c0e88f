// A tooltip in the panel's own face and colours: the face of the nearest item up from
// the one it explains that has a font (a popup would take the window's default face).
import QtQuick
import QtQuick.Controls.Basic

ToolTip {
    id: tip
    readonly property Ink ink: Ink {}
    delay: 700
    padding: 6
    topPadding: 4
    bottomPadding: 4
    function familyFrom(item) {
        for (let i = item; i; i = i.parent)
            if (i.font !== undefined) return i.font.family
        return ""
    }
    font.family: familyFrom(parent)
    font.pixelSize: 11
    font.weight: Font.Normal
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: tip.ink.primary
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 5
        color: tip.ink.base
        border.width: 0.5
        border.color: tip.ink.faint(0.25)
    }
}
