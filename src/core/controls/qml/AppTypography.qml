pragma Singleton
import QtQuick

// The text styles of the theme: sizes and weights (line heights are set where text wraps).
QtObject {
    readonly property font displaySmall: Qt.font({ pixelSize: 32, weight: 700 })
    readonly property font headlineLarge: Qt.font({ pixelSize: 28, weight: 700 })
    readonly property font headlineMedium: Qt.font({ pixelSize: 22, weight: 600 })
    readonly property font headlineSmall: Qt.font({ pixelSize: 18, weight: 600 })
    readonly property font title: Qt.font({ pixelSize: 16, weight: 600 })
    readonly property font titleSmall: Qt.font({ pixelSize: 14, weight: 700 })
    readonly property font bodyLarge: Qt.font({ pixelSize: 16, weight: 400 })
    readonly property font body: Qt.font({ pixelSize: 14, weight: 400 })
    readonly property font labelLarge: Qt.font({ pixelSize: 15, weight: 600 })
    readonly property font labelMedium: Qt.font({ pixelSize: 14, weight: 500 })
    readonly property font small: Qt.font({ pixelSize: 12, weight: 400 })
}
