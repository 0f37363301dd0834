#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace kestrelink {

// Looks at what a window shows as a user would: every visible text, button and input, where it lands
// on screen. Two of them that overlap, or one that lies (partly) outside the window, is a layout
// fault. Things meant to float over others (popups, items raised with z above their siblings, the
// window's own top-level layers) are compared only with their own layer. Content scrolled out of a
// list or clipped away by an ancestor is not shown, so it is not checked. A popup that shows (dialog,
// menu) must have a size, lie inside the window, paint its background under everything it holds and
// show its title.
class LayoutInspector {
public:
    // One line per fault, empty when the window looks right.
    static QStringList problems(QQuickWindow *window);

    // What the check looks at: items that show text, and controls (a button, a combo box...).
    static bool isText(const QQuickItem *item);
    static bool isControl(const QQuickItem *item);

    // How an item is named in a report: its type, object name and text.
    static QString describe(QQuickItem *item, const QRectF &rect);
};

} // namespace kestrelink
