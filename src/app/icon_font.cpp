#include "icon_font.h"

#include "core/utils/logging.h"

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

namespace kestrelink {

void IconFont::preferTrueType()
{
    static constexpr char kRule[] = R"(<?xml version="1.0"?>
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*/MaterialIcons-Regular.woff</glob>
      <glob>*/MaterialIcons-Regular.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";
    // The default configuration (the user's own included) with the rule added; Qt takes it as it
    // finds it current rather than loading its own.
    FcConfig *config = FcInitLoadConfig();
    if (config == nullptr) {
        return;
    }
    const bool current =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(kRule), FcFalse) == FcTrue &&
        FcConfigBuildFonts(config) == FcTrue && FcConfigSetCurrent(config) == FcTrue;
    if (!current) {
        qCDebug(lcApp) << "the font configuration keeps the icon font's every copy";
    }
    FcConfigDestroy(config); // the current configuration holds a reference of its own
}

void IconFont::ensureRegistered()
{
    static const bool registered = [] {
        if (QFontDatabase::hasFamily(QString::fromLatin1(kFamily))) {
            return true;
        }
        return QFontDatabase::addApplicationFont(
                   QStringLiteral(":/Kestrelink/Controls/fonts/MaterialIcons-Regular.ttf")) >= 0;
    }();
    if (!registered) {
        qCWarning(lcApp) << "the icon font could not be loaded";
    }
}

} // namespace kestrelink
