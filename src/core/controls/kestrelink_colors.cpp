/*
 * Supplies two constant colour sets and blends between sets. light and dark each build their set
 * once, on the first call, and return the same object afterwards; lerp makes a new set and leaves
 * both inputs alone.
 */
#include "kestrelink_colors.h"

#include <algorithm>
#include <cmath>

namespace kestrelink {

namespace {
// Takes 0xAARRGGBB; fromRgba keeps the alpha byte, which QColor's constructor from a QRgb ignores.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}
} // namespace

const KestrelinkColors &KestrelinkColors::light()
{
    // The values are matched to the members by position, so they must stay in the declaration
    // order of the header.
    static const KestrelinkColors colors{
        argb(0xFF0F766E), argb(0xFF115E59), argb(0xFFF0FDFA), argb(0xFFCCFBF1), argb(0xFFF59E0B),
        argb(0xFFF8FAFC), argb(0xFFFFFFFF), argb(0xFFF1F5F9), argb(0xFFE2E8F0), argb(0xFFCBD5E1),
        argb(0xFF0F172A), argb(0xFF475569), argb(0xFF64748B), argb(0xFF94A3B8), argb(0xFF16A34A),
        argb(0xFFD97706), argb(0xFFDC2626), argb(0xFF0284C7)};
    return colors;
}

const KestrelinkColors &KestrelinkColors::dark()
{
    static const KestrelinkColors colors{
        argb(0xFF2DD4BF), argb(0xFF5EEAD4), argb(0xFF262626), argb(0xFF134E4A), argb(0xFFF1B467),
        argb(0xFF181818), argb(0xFF1F1F1F), argb(0xFF141414), argb(0xFF2B2B2B), argb(0xFF3C3C3C),
        argb(0xFFF0F0F0), argb(0xFFBDBDBD), argb(0xFF999999), argb(0xFF5C5C5C), argb(0xFF3FA266),
        argb(0xFFF1B467), argb(0xFFFC6B83), argb(0xFF88C0D0)};
    return colors;
}

namespace {
// For a red of 15 and one of 45, t 0.5 gives 30; 110 and 191 give 150.5, which lround takes to
// 151.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}
} // namespace

KestrelinkColors KestrelinkColors::lerp(const KestrelinkColors &other, double t) const
{
    KestrelinkColors result;
    // A colour missing from this list would stay an invalid, default QColor in the result.
    QColor KestrelinkColors::*const fields[] = {
        &KestrelinkColors::primary,      &KestrelinkColors::primaryStrong, &KestrelinkColors::primarySoft,
        &KestrelinkColors::primaryTint,  &KestrelinkColors::accent,        &KestrelinkColors::background,
        &KestrelinkColors::surface,      &KestrelinkColors::surfaceMuted,  &KestrelinkColors::border,
        &KestrelinkColors::borderStrong, &KestrelinkColors::textPrimary,   &KestrelinkColors::textSecondary,
        &KestrelinkColors::textMuted,    &KestrelinkColors::textDisabled,  &KestrelinkColors::success,
        &KestrelinkColors::warning,      &KestrelinkColors::danger,        &KestrelinkColors::info};
    for (const auto field : fields) {
        // Clamping t keeps a channel between its two ends and so within 0 to 255.
        result.*field = mix(this->*field, other.*field, std::clamp(t, 0.0, 1.0));
    }
    return result;
}

} // namespace kestrelink
