// The panel's colours from the desktop's palette: primary, secondary and tertiary
// text, the accent for selection and switches.
import QtQuick

QtObject {
    readonly property SystemPalette sys: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property color primary: sys.windowText
    readonly property color secondary: Qt.rgba(sys.windowText.r, sys.windowText.g, sys.windowText.b, 0.56)
    readonly property color tertiary: Qt.rgba(sys.windowText.r, sys.windowText.g, sys.windowText.b, 0.34)
    readonly property color accent: sys.highlight
    readonly property color window: sys.window
    readonly property color base: sys.base
    function faint(a) { return Qt.rgba(sys.windowText.r, sys.windowText.g, sys.windowText.b, a) }
}
