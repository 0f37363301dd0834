/*
 * Reads an installer entry from JSON and judges whether its address, digest and file name can be
 * used, working on the text alone without any network access. `fromJson` trims the text and lowers
 * the digest, which `hasChecksum` needs because it accepts lower case only; the constructor and
 * `with` store values as given.
 */
#include "update_asset.h"

#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace kestrelink {

using namespace Qt::StringLiterals;

bool UpdateAsset::hasPublishedUrl() const
{
    if (_url.isEmpty()) {
        return false;
    }
    // Strict mode rejects malformed text that the default mode would try to repair.
    const QUrl parsed(_url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) {
        return false;
    }
    if (parsed.host().toLower().contains(u"your-cdn"_s) || _url.contains(u"YOUR-CDN"_s)) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"https"_s || scheme == u"http"_s;
}

bool UpdateAsset::hasChecksum() const
{
    static const QRegularExpression kDigest(u"^[a-f0-9]{64}$"_s);
    return !_sha256.isEmpty() && !_sha256.contains(u"replace"_s) && kDigest.match(_sha256).hasMatch();
}

QString UpdateAsset::localFileName() const
{
    // Both separators count, so that a name made for Windows cannot climb out of the folder here.
    const auto lastComponent = [](const QString &path) {
        // Takes what follows the last separator: "..\setup.exe" gives "setup.exe", and "pkg/"
        // gives an empty name.
        const QString name = path.section(QRegularExpression(u"[/\\\\]"_s), -1).trimmed();
        return name == u"."_s || name == u".."_s ? QString() : name;
    };
    const QString given = lastComponent(_fileName);
    // The URL's path excludes the query, so "?v=2" does not end up in the name.
    return given.isEmpty() ? lastComponent(QUrl(_url).path()) : given;
}

// An empty string in `changes` replaces the old value; only an unset field keeps it.
UpdateAsset UpdateAsset::with(const Changes &changes) const
{
    return {changes.url.value_or(_url), changes.fileName.value_or(_fileName),
            changes.sizeBytes.value_or(_sizeBytes), changes.sha256.value_or(_sha256)};
}

std::optional<UpdateAsset> UpdateAsset::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return UpdateAsset();
    }
    const auto text = [&json](const char *key) {
        return jsonfile::optionalText(json, key).value_or(QString()).trimmed();
    };
    try {
        UpdateAsset asset;
        asset._url = text("url");
        asset._fileName = text("fileName");
        asset._sha256 = text("sha256").toLower();
        // A null size counts as not given and stays 0.
        if (const auto it = json.find("sizeBytes"); it != json.end() && !it->is_null()) {
            if (!it->is_number()) {
                return std::nullopt;
            }
            asset._sizeBytes = jsonfile::truncatedInteger(*it);
        }
        return asset;
    } catch (const std::runtime_error &) {
        return std::nullopt; // a key of the wrong JSON type
    }
}

} // namespace kestrelink
