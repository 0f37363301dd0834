/*
 * Reads the update feed's JSON into a manifest, makes changed copies of one and picks the
 * installer entry for the system compiled for. A key that is absent or null leaves its default,
 * while a value of the wrong type, apart from the mandatory flag, rejects the whole feed. The
 * result is not tested for validity here, so an empty object yields a default manifest that fails
 * `isValid`.
 */
#include "update_manifest.h"

#include <stdexcept>

namespace kestrelink {

// The choice is made at compile time; a build for neither Windows nor macOS gets the Linux entry.
const UpdateAsset &UpdateManifest::assetForThisComputer() const
{
#if defined(Q_OS_WIN)
    return _windows;
#elif defined(Q_OS_MACOS)
    return _macos;
#else
    return _linux;
#endif
}

UpdateManifest UpdateManifest::with(const Changes &changes) const
{
    // The order must match the constructor's parameters. A field that is set wins even when empty
    // or zero: a versionCode of 0 replaces 42, an unset one keeps 42.
    return {changes.version.value_or(_version), changes.versionCode.value_or(_versionCode),
            changes.notes.value_or(_notes),     changes.mandatory.value_or(_mandatory),
            changes.windows.value_or(_windows), changes.macos.value_or(_macos),
            changes.linux.value_or(_linux)};
}

std::optional<UpdateManifest> UpdateManifest::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    // The pointer leads into `json` and holds only as long as that does.
    const auto present = [&json](const char *key) {
        const auto it = json.find(key);
        return it != json.end() && !it->is_null() ? &*it : nullptr;
    };
    // An absent entry gives a default asset, not an empty optional, so that the test below can
    // tell it from an unreadable one.
    const auto asset = [&](const char *key) {
        const Json *entry = present(key);
        return entry ? UpdateAsset::fromJson(*entry) : std::optional(UpdateAsset());
    };
    try {
        UpdateManifest manifest;
        manifest._version = jsonfile::optionalText(json, "version").value_or(QString()).trimmed();
        manifest._notes = jsonfile::optionalText(json, "notes").value_or(QString()).trimmed();
        if (const Json *code = present("versionCode")) {
            if (!code->is_number()) {
                return std::nullopt;
            }
            manifest._versionCode = jsonfile::truncatedInteger(*code);
        }
        // Only the JSON value true makes an update mandatory: the text "true" or a 1 do not.
        if (const Json *mandatory = present("mandatory")) {
            manifest._mandatory = mandatory->is_boolean() && mandatory->get<bool>();
        }
        auto windows = asset("windows");
        auto macos = asset("macos");
        auto linux = asset("linux");
        // A bad entry for another system rejects the feed here too.
        if (!windows || !macos || !linux) {
            return std::nullopt;
        }
        manifest._windows = std::move(*windows);
        manifest._macos = std::move(*macos);
        manifest._linux = std::move(*linux);
        return manifest;
    } catch (const std::runtime_error &) {
        return std::nullopt; // a key of the wrong JSON type
    }
}

} // namespace kestrelink
