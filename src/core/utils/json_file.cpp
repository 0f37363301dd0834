/*
 * Loads and saves JSON state files and reads single values out of them leniently. Reading answers
 * none for whatever it can't use, while writing throws, so a lost save does not pass unnoticed.
 * The number helpers share `truncatedInteger`, which clamps instead of overflowing.
 */
#include "json_file.h"

#include "io_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kestrelink::jsonfile {

using namespace Qt::StringLiterals;

namespace {
// State files are a few hundred bytes; anything far larger is not ours and is treated as damaged.
constexpr qint64 kMaxStateFileBytes = 16 * 1024 * 1024;
} // namespace

std::optional<Json> readObject(const QString &path)
{
    QFile file(path);
    // The size is checked before reading, so that an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStateFileBytes) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // With exceptions off, broken JSON gives a discarded value, which is no object and so fails
    // the next check.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        return std::nullopt;
    }
    return value;
}

QByteArray encode(const Json &value, Layout layout)
{
    const int indent = layout == Layout::indented ? 2 : -1;
    // Invalid UTF-8 in a string becomes the replacement character; the default handler would throw
    // and the save would be lost.
    return QByteArray::fromStdString(value.dump(indent, ' ', false, Json::error_handler_t::replace));
}

void write(const QString &path, const Json &value, Layout layout)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw IoError(u"Cannot create folder %1"_s.arg(folder));
    }
    // QSaveFile writes to a temporary file, and `path` keeps its old content until `commit`. Each
    // early exit therefore leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw IoError(file.errorString());
    }
    const QByteArray bytes = encode(value, layout);
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw IoError(error);
    }
    if (!file.commit()) {
        throw IoError(file.errorString());
    }
}

std::int64_t truncatedInteger(const Json &number)
{
    if (number.is_number_integer()) {
        // Unsigned values can exceed the signed range, so they are compared as unsigned before the
        // cast.
        if (number.is_number_unsigned()) {
            const auto value = number.get<std::uint64_t>();
            return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(value);
        }
        return number.get<std::int64_t>();
    }
    const double value = std::trunc(number.get<double>());
    // NaN would pass both range checks below and reach a cast that is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // The limit lies just under 2^63 (about 9.223e18), which keeps the final cast in range;
    // 9.21e18 already gives the maximum.
    if (value >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9.2e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

int truncatedInt(const Json &number)
{
    // Clamped while still 64 bits wide: 3000000000 gives 2147483647 instead of wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(
        truncatedInteger(number), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<std::int64_t> integerOrDigits(const Json &value)
{
    if (value.is_number_integer()) {
        return truncatedInteger(value);
    }
    bool parsed = false;
    // `dump` would put quotes around a string, so its bare text is taken. Digits beyond 64 bits
    // give none here, whereas a JSON integer that large is clamped above.
    const qint64 number = QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump())
                              .trimmed()
                              .toLongLong(&parsed);
    return parsed ? std::optional<std::int64_t>(number) : std::nullopt;
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("field ") + key + " is not a text");
    }
    return toQString(*it);
}

} // namespace kestrelink::jsonfile
