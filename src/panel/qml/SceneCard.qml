// One scene card: the scene's picture in a rounded 16:10 frame (black without one),
// the "Today" badge, the accent ring of the chosen scene and the name below. It
// brightens and grows a little under the pointer, unless it is the chosen one. Its
// height follows its width, and the whole card, picture and name, takes the click.
// Tab and the arrow keys reach it; Space or Enter picks it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Item {
    id: card
    property string sceneId
    property string label
    property string name
    property string when
    property string thumb
    property bool selected
    property bool today
    property bool hover
    property int lang: 2
    signal picked()
    signal entered()
    signal exited()
    signal step(int by)  // an arrow key: the card `by` places further on in the grid
    readonly property Ink ink: Ink {}
    readonly property bool lifted: hover && !selected

    implicitWidth: 96
    implicitHeight: block.height + 5 + nameLabel.implicitHeight
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.selected: card.selected
    Accessible.onPressAction: card.picked()
    Keys.onSpacePressed: card.picked()
    Keys.onReturnPressed: card.picked()
    Keys.onEnterPressed: card.picked()
    Keys.onLeftPressed: card.step(-1)
    Keys.onRightPressed: card.step(1)
    Keys.onUpPressed: card.step(-3)
    Keys.onDownPressed: card.step(3)

    Item {
        id: block
        width: parent.width
        height: (width - 6) / 1.6 + 6

        Item {
            id: thumbLayers
            objectName: "thumb"
            anchors.fill: parent
            anchors.margins: 3
            scale: card.lifted ? 1.02 : 1
            Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

            Rectangle {
                objectName: "frame"
                anchors.fill: parent
                radius: 6
                color: "black"
                visible: !picture.visible
            }
            Image {
                // Cropped to fill the frame and cut to its rounded corners, in pixels of
                // this screen, by the picture's provider.
                id: picture
                objectName: "picture"
                readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
                anchors.fill: parent
                source: card.thumb === "" ? "" : card.thumb + "/" + Math.round(6 * ratio)
                sourceSize: Qt.size(Math.round(width * ratio), Math.round(height * ratio))
                fillMode: Image.Stretch
                cache: false
                asynchronous: false
                smooth: true
                visible: card.thumb !== "" && status === Image.Ready
            }
            Rectangle {  // the hover brightening
                anchors.fill: parent
                radius: 6
                color: "white"
                opacity: card.lifted ? 0.07 : 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
            }
            Rectangle {  // hairline
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.10)
            }
            Rectangle {
                objectName: "todayBadge"
                visible: card.today
                x: 4
                y: 4
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.lang === 2 ? "Today" : "今天"
                    color: "white"
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                }
            }
        }
        Rectangle {
            objectName: "ring"
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: card.ink.accent
            opacity: card.selected ? 1 : 0
            // A new scene's ring comes in as the old one goes.
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }
        FocusMark { on: card.activeFocus; gap: 1; radius: 10 }
    }
    Label {
        id: nameLabel
        objectName: "cardName"
        anchors.top: block.bottom
        anchors.topMargin: 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
        text: card.label
        font.pixelSize: 11
        font.weight: card.selected ? Font.DemiBold : Font.Normal
        color: card.selected ? card.ink.primary : card.ink.secondary
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onEntered: card.entered()
        onExited: card.exited()
        onClicked: card.picked()
        PanelTip { visible: area.containsMouse && card.when !== ""; delay: 800; text: card.when }
    }
}
