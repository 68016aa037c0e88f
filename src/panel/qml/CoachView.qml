import QtQuick

// The coach's capsule in a 640 x 72 view: centred, its bottom edge 14 points above
// the view's bottom, room above it for the shadow. Every new model version is a new
// capsule: the old one fades out while the new one fades in (0.3 s for a step,
// 0.25 s for a notice).
Item {
    id: root
    width: 640
    height: 72

    required property QtObject model
    property bool solid: false    // an opaque fill (screenshots)
    property bool blurred: false  // the compositor blurs what lies behind the window
    property bool animated: true

    // The widest capsule on screen, for the blur region behind it.
    readonly property real capsuleWidth: Math.max(a.opacity > 0 ? a.width : 0, b.opacity > 0 ? b.width : 0)
    readonly property int version: model ? model.version : 0
    property bool aFront: false

    function take(cap) {
        cap.lead = model.lead
        cap.keyed = model.keyed
        cap.trail = model.trail
        cap.text = model.text
        cap.family = model.family
        cap.fadeMs = model.keyed ? 300 : 250
    }

    onVersionChanged: {
        const incoming = aFront ? b : a
        const outgoing = aFront ? a : b
        take(incoming)
        outgoing.fadeMs = incoming.fadeMs
        incoming.z = 1
        outgoing.z = 0
        incoming.current = true
        outgoing.current = false
        aFront = !aFront
    }

    Component.onCompleted: {
        if (version > 0) {  // filled before the view was made: shown at once
            take(a)
            a.current = true
            aFront = true
        }
        a.animated = Qt.binding(() => root.animated)
        b.animated = Qt.binding(() => root.animated)
    }

    CoachCapsule { id: a; solid: root.solid; blurred: root.blurred }
    CoachCapsule { id: b; solid: root.solid; blurred: root.blurred }
}
