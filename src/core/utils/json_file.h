#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace kestrelink {

using Json = nlohmann::ordered_json;

// Reading and writing the small JSON state files: whole-file, UTF-8, two-space indentation, keys in
// insertion order, no final newline.
namespace jsonfile {

// The file's JSON object; none when the file is missing, unreadable, not JSON or not an object.
std::optional<Json> readObject(const QString &path);

// How a state file lays out its JSON.
enum class Layout { indented, compact };

// Replaces the file atomically (a crash leaves the old file or the new one, never half of either),
// creating its folder first. Throws IoError, also when the new file could not take the old one's
// place.
void write(const QString &path, const Json &value, Layout layout = Layout::indented);

// The text as the state files hold it: two-space indentation, or none.
QByteArray encode(const Json &value, Layout layout = Layout::indented);

// A JSON number as an integer with its fraction dropped, clamped to the 64-bit range.
std::int64_t truncatedInteger(const Json &number);
// The same, clamped to the int range.
int truncatedInt(const Json &number);
// An integer as it stands, otherwise the value's text (a string, or the JSON it prints as) read as a
// decimal integer: "5660" gives 5660; 5660.5 and "x" give none.
std::optional<std::int64_t> integerOrDigits(const Json &value);
// A text field of an object: none when missing or null; throws std::runtime_error when another JSON
// type stands there.
std::optional<QString> optionalText(const Json &object, const char *key);

} // namespace jsonfile

// Conversions between Qt and JSON texts.
inline QString toQString(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}
inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace kestrelink
