#pragma once

#include <QString>

#include <array>
#include <string_view>
#include <utility>

namespace kestrelink {

// The words an enum is written and read as, in one table per enum: `name` writes a value, `parse`
// reads one back, and a value or word the table does not hold gives the table's fallback.
template <typename E, std::size_t N> class EnumNames {
public:
    using Entry = std::pair<E, std::u16string_view>;

    constexpr EnumNames(E fallback, std::array<Entry, N> entries) : _fallback(fallback), _entries(entries) {}

    QString name(E value) const
    {
        for (const auto &[entry, word] : _entries) {
            if (entry == value) {
                return QString::fromUtf16(word.data(), static_cast<qsizetype>(word.size()));
            }
        }
        return name(_fallback);
    }

    E parse(QStringView word) const
    {
        for (const auto &[entry, text] : _entries) {
            if (word == QStringView(text)) {
                return entry;
            }
        }
        return _fallback;
    }

private:
    E _fallback;
    std::array<Entry, N> _entries;
};

} // namespace kestrelink
