/*
 * A plain value type that carries a theme's colours to QML. A set is copied and compared as a
 * whole, and its properties have no change signal of their own: whoever owns a set must announce a
 * new one.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

namespace kestrelink {

// The eighteen colours of the theme by role, in a light and a dark set.
class KestrelinkColors {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor primaryStrong MEMBER primaryStrong CONSTANT)
    Q_PROPERTY(QColor primarySoft MEMBER primarySoft CONSTANT)
    Q_PROPERTY(QColor primaryTint MEMBER primaryTint CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceMuted MEMBER surfaceMuted CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor borderStrong MEMBER borderStrong CONSTANT)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted MEMBER textMuted CONSTANT)
    Q_PROPERTY(QColor textDisabled MEMBER textDisabled CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor info MEMBER info CONSTANT)

public:
    // A new colour also needs its property above, a value in both sets and a place in lerp's list;
    // reordering shifts the values, which are given by position.
    QColor primary, primaryStrong, primarySoft, primaryTint, accent, background, surface, surfaceMuted,
        border, borderStrong, textPrimary, textSecondary, textMuted, textDisabled, success, warning, danger,
        info;

    // The reference stays valid for the rest of the program, as it names a function-local static.
    static const KestrelinkColors &light();
    static const KestrelinkColors &dark();

    // Every colour part way from this set to `other` (each channel linearly; t in 0..1).
    KestrelinkColors lerp(const KestrelinkColors &other, double t) const;

    // Compares member by member, so an added colour is covered without a change here.
    bool operator==(const KestrelinkColors &) const = default;
};

} // namespace kestrelink
