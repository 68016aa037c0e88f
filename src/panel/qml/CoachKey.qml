import QtQuick

// The Alt key cap: at least 22 x 20 points, a rounded rectangle filled with white
// at 16 % and edged with white at 30 %.
Item {
    id: key
    property string family: "Noto Sans CJK SC"
    width: Math.max(22, label.implicitWidth + 10)
    height: Math.max(20, label.implicitHeight)

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.16)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.30)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: "Alt"
        color: "white"
        font.family: key.family
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
