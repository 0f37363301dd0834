#pragma once

#include "core/utils/json_file.h"
#include "features/updates/models/update_asset.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace kestrelink {

// The update feed: the version on offer, its build number, release notes, whether it may be put off,
// and one installer per desktop system.
class UpdateManifest {
    Q_GADGET
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(qint64 versionCode READ versionCode CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(bool mandatory READ mandatory CONSTANT)

public:
    UpdateManifest() = default;
    UpdateManifest(QString version, qint64 versionCode, QString notes, bool mandatory, UpdateAsset windows,
                   UpdateAsset macos, UpdateAsset linux)
        : _version(std::move(version)), _versionCode(versionCode), _notes(std::move(notes)),
          _mandatory(mandatory), _windows(std::move(windows)), _macos(std::move(macos)),
          _linux(std::move(linux))
    {
    }

    // The version text shown to the user.
    const QString &version() const { return _version; }
    // The build number of the version on offer; the only thing compared with this build.
    qint64 versionCode() const { return _versionCode; }
    const QString &notes() const { return _notes; }
    bool mandatory() const { return _mandatory; }
    const UpdateAsset &windows() const { return _windows; }
    const UpdateAsset &macos() const { return _macos; }
    const UpdateAsset &linux() const { return _linux; }

    // The installer for the system this program was built for.
    const UpdateAsset &assetForThisComputer() const;

    // A build number above 0 and a version text.
    bool isValid() const { return _versionCode > 0 && !_version.isEmpty(); }

    // The fields a copy may change; a field left out keeps its value.
    struct Changes {
        std::optional<QString> version = std::nullopt;
        std::optional<qint64> versionCode = std::nullopt;
        std::optional<QString> notes = std::nullopt;
        std::optional<bool> mandatory = std::nullopt;
        std::optional<UpdateAsset> windows = std::nullopt;
        std::optional<UpdateAsset> macos = std::nullopt;
        std::optional<UpdateAsset> linux = std::nullopt;
    };

    UpdateManifest with(const Changes &changes) const;

    // The feed as published; none when it is not an object or a key, also within an asset entry,
    // holds a value of the wrong JSON type (`mandatory` aside: anything but true is false there).
    // The result may still fail `isValid`.
    static std::optional<UpdateManifest> fromJson(const Json &json);

    bool operator==(const UpdateManifest &) const = default;

private:
    QString _version;
    qint64 _versionCode = 0;
    QString _notes;
    bool _mandatory = false;
    UpdateAsset _windows;
    UpdateAsset _macos;
    UpdateAsset _linux;
};

} // namespace kestrelink
