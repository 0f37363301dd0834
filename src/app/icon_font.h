#pragma once

namespace kestrelink {

// The icon font that the screens draw their icons with ("Material Icons").
class IconFont {
public:
    // Before the application object: the system's fonts as fontconfig lists them, less the WOFF and
    // WOFF2 copies of the icon font. The system package ships those beside its TrueType copy, and Qt
    // would otherwise pick the WOFF2 one, whose Brotli decoding cost some 20 ms of every start.
    static void preferTrueType();
    // Makes the font available: the system's copy when it has one, else the one built into the
    // program.
    static void ensureRegistered();

    static constexpr const char *kFamily = "Material Icons";
};

} // namespace kestrelink
