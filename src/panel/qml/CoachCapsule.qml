import QtQuick

// One capsule: 36 points high, as wide as its content (at most the view), 16 points
// of room left and right. A lesson step reads lead word, key cap, trailing word (click
// steps only), a thin divider and the text; a notice is the text alone.
Item {
    id: cap
    property string lead
    property bool keyed: false
    property string trail
    property string text
    property string family: "Noto Sans CJK SC"
    property bool solid: false
    property bool blurred: false
    property bool current: false
    property bool animated: false
    property int fadeMs: 300

    readonly property real maxWidth: parent ? parent.width : 640
    readonly property real spacing: 7
    // Everything before the text: lead, key cap, trail and divider with their spacing.
    readonly property real prefixWidth: keyed
        ? leadLabel.implicitWidth + spacing + key.width + spacing
          + (trail.length > 0 ? trailLabel.implicitWidth + spacing : 0) + divider.width + spacing
        : 0

    width: Math.min(maxWidth, prefixWidth + textLabel.width + 32)
    height: 36
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 14

    opacity: current ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        enabled: cap.animated
        NumberAnimation { duration: cap.fadeMs; easing.type: Easing.InOutQuad }
    }

    // Shadow: black at 30 %, about 12 points soft, 5 points down, drawn as rings that
    // thin out toward the edge.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real spread: 2 * (index + 1)
            x: -spread
            y: 5 - spread
            width: cap.width + 2 * spread
            height: cap.height + 2 * spread
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.058)
        }
    }

    // The fill: solid grey for screenshots; over a compositor's blur a light tint;
    // without blur a darker fill that keeps the text readable over anything.
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: cap.solid ? Qt.rgba(0.12, 0.12, 0.12, 0.82)
             : cap.blurred ? Qt.rgba(0.05, 0.05, 0.06, 0.5)
             : Qt.rgba(0.07, 0.07, 0.08, 0.86)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.13)
    }

    Row {
        x: 16
        height: parent.height
        spacing: cap.spacing

        Text {
            id: leadLabel
            visible: cap.keyed
            anchors.verticalCenter: parent.verticalCenter
            text: cap.lead
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: cap.family
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        CoachKey {
            id: key
            visible: cap.keyed
            anchors.verticalCenter: parent.verticalCenter
            family: cap.family
        }
        Text {
            id: trailLabel
            visible: cap.keyed && cap.trail.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: cap.trail
            color: Qt.rgba(1, 1, 1, 0.62)
            font.family: cap.family
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Item {
            id: divider
            visible: cap.keyed
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 13
            Rectangle {
                x: 3
                width: 1
                height: 13
                radius: 0.5
                color: Qt.rgba(1, 1, 1, 0.22)
            }
        }
        Text {
            id: textLabel
            anchors.verticalCenter: parent.verticalCenter
            // One line: a text too long for the view is cut short at its edge.
            width: Math.max(0, Math.min(implicitWidth, cap.maxWidth - 32 - cap.prefixWidth))
            elide: Text.ElideRight
            maximumLineCount: 1
            text: cap.text
            color: "white"
            font.family: cap.family
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }
}
