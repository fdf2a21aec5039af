pragma Singleton
import QtQuick
import Plocktornet

// The app's colours and sizes, by the role they play. Pages and components name a role,
// never a value; the Material style's own colours (accent, primary, hint texts) come from it.
QtObject {
    // Spacing steps: gaps between items, margins and paddings.
    readonly property int spacingXxs: 2
    readonly property int spacingXs: 4
    readonly property int spacingS: 6
    readonly property int spacingM: 8
    readonly property int spacingMl: 10
    readonly property int spacingL: 12
    readonly property int spacingLx: 14
    readonly property int spacingXl: 16
    readonly property int spacingXxl: 20
    readonly property int spacing3xl: 24
    readonly property int spacing4xl: 32
    // Room left at a list's end for the floating action button.
    readonly property int fabClearance: 88

    // The type scale, in pixels.
    readonly property int fontXs: 12
    readonly property int fontS: 13
    readonly property int fontM: 14
    readonly property int fontMl: 15
    readonly property int fontL: 16
    readonly property int fontXl: 18
    readonly property int fontXxl: 20
    readonly property int font3xl: 26
    readonly property int font4xl: 28

    // Corner radii.
    readonly property int radiusXs: 4
    readonly property int radiusS: 7
    readonly property int radiusM: 8
    readonly property int radiusL: 12
    readonly property int radiusXl: 16
    readonly property int radiusXxl: 24

    // Control heights: busy indicators, chips and avatars, icon cells, tool bar rows.
    readonly property int controlHeightS: 28
    readonly property int controlHeightM: 32
    readonly property int controlHeightL: 40
    readonly property int controlHeightXl: 48

    // What went wrong, what went well.
    readonly property color error: "#b00020"
    readonly property color errorSurface: "#fdecea"
    readonly property color warning: "#b71c1c"
    readonly property color success: "#2e7d32"
    readonly property color failure: "#c62828"
    readonly property color notice: "#e65100"
    readonly property color onlineDot: "#43a047"
    readonly property color offlineDot: "#e53935"
    readonly property color onlineSurface: "#e8f5e9"
    readonly property color offlineSurface: "#ffebee"
    readonly property color soldSurface: "#e6f4ea"
    readonly property color hint: "#e8eaf6"

    // Marks: favourites and missing books, set filters, the AI's work.
    readonly property color favorite: "#f9a825"
    readonly property color filtersSet: "#ffb300"
    readonly property color ai: "#6a1b9a"
    readonly property color aiRun: "#5e35b1"
    readonly property color aiRunSurface: "#f3f0fa"
    readonly property color jobSurface: "#e8f0fe"
    readonly property color candidate: "#3f51b5"
    readonly property color member: "#b2dfdb"

    // Surfaces and their states.
    readonly property color surface: "white"
    readonly property color pageSurface: "#fafafa"
    readonly property color accentSurface: "#e8eaf6"
    readonly property color hover: "#f3f4fb"
    readonly property color hoverNeutral: "#f5f5f5"
    readonly property color pressed: "#e0e0e0"
    readonly property color selected: "#dbe7f7"
    readonly property color highlighted: "#eeeeee"
    readonly property color placeholder: "#eeeeee"
    readonly property color placeholderStrong: "#e0e0e0"
    readonly property color snackbar: "#323232"

    // Lines.
    readonly property color divider: "#e0e0e0"
    readonly property color cardBorder: "#dddddd"
    readonly property color handle: "#bdbdbd"

    // Icons and quiet texts on light surfaces; texts and icons on dark ones.
    readonly property color icon: "#424242"
    readonly property color iconMuted: "#616161"
    readonly property color iconDisabled: "#9e9e9e"
    readonly property color textMuted: "#757575"
    readonly property color onDark: "white"

    // The full-screen photo viewer.
    readonly property color viewer: "black"
    readonly property color viewerText: Qt.rgba(1, 1, 1, 0.7)
    readonly property color viewerButton: Qt.rgba(0, 0, 0, 0.45)
    readonly property color viewerBar: Qt.rgba(0, 0, 0, 0.7)
    readonly property color viewerThumb: "#424242"
    readonly property color viewerThumbBorder: Qt.rgba(1, 1, 1, 0.38)

    // The colour a controller's tone (Tone.Good, ...) is drawn in.
    function toneColor(tone) {
        switch (tone) {
        case Tone.Good:
            return success
        case Tone.Bad:
            return failure
        case Tone.Unknown:
            return iconDisabled
        default:
            return iconMuted
        }
    }

    // The icon of the app's set for a control's `icon.source`, drawn in the given colour.
    function iconUrl(name, color) {
        return "image://icon/" + name + "?color=" + encodeURIComponent(color)
    }
}
