/*
 * Walks the item tree of a Qt Quick window and reports layout problems as lines of text: content
 * outside the window, overlaps, and popups lacking a size, background or title. For each window,
 * problems() has one Walker record the scene rectangles of shown texts and controls. The popup
 * checks and the overlap search both read those records, so walking comes first. Items are
 * recognised by class name and read through properties, which avoids Qt's private headers.
 */
#include "layout_inspector.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace kestrelink {

namespace {

// Text boxes carry a little leading; a pixel of contact is not an overlap.
constexpr qreal kTolerance = 1.5;
// Nothing clips the window's top-level layers but the window itself.
const QRectF kEverywhere(-1e6, -1e6, 2e6, 2e6);

// A text or control that can be seen. `rect` is in scene coordinates, cut to what clipping
// ancestors and the window leave; only items with the same `layer` are compared for overlap.
struct Shown {
    QQuickItem *item = nullptr;
    QQuickItem *layer = nullptr;
    QRectF rect;
};

// The part of a Text item that holds its glyphs, in its own coordinates: a label stretched across a
// row only covers what its words take.
QRectF textArea(const QQuickItem *item)
{
    QRectF area(0, 0, item->width(), item->height());
    // Input fields keep their whole box, since the user can type anywhere in it.
    if (!item->inherits("QQuickText")) {
        return area;
    }
    // Capped at the item's size, which also keeps the offsets below from going negative.
    const qreal contentWidth = std::min(item->property("contentWidth").toReal(), item->width());
    const qreal contentHeight = std::min(item->property("contentHeight").toReal(), item->height());
    // The effective alignment takes mirroring for right-to-left layouts into account.
    const int horizontal = item->property("effectiveHorizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    qreal x = 0;
    if (horizontal & Qt::AlignRight) {
        x = item->width() - contentWidth;
    } else if (horizontal & Qt::AlignHCenter) {
        // Words 60 wide, centred in a label 200 wide, start at x = 70.
        x = (item->width() - contentWidth) / 2;
    }
    qreal y = 0;
    if (vertical & Qt::AlignBottom) {
        y = item->height() - contentHeight;
    } else if (vertical & Qt::AlignVCenter) {
        y = (item->height() - contentHeight) / 2;
    }
    return {x, y, contentWidth, contentHeight};
}

// An empty label shows nothing that could collide, but an input field counts even when empty.
bool hasText(const QQuickItem *item)
{
    return !item->property("text").toString().trimmed().isEmpty() || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

// Holds the records and problems of one window. It keeps plain pointers to the items, so the tree
// must not change between the first walk() and finish().
class Walker {
public:
    explicit Walker(QQuickWindow *window) : _window(window) {}

    // `visibleArea` and `opacity` are passed by value, so what one branch clips or fades does not
    // affect its siblings.
    void walk(QQuickItem *item, QQuickItem *layer, QRectF visibleArea, qreal opacity)
    {
        // Opacity multiplies down the tree: an item at 0.05 in a parent at 0.1 comes to 0.005 and
        // is skipped with everything below it.
        if (!item->isVisible() || item->opacity() * opacity <= 0.01) {
            return;
        }
        opacity *= item->opacity();
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if ((LayoutInspector::isText(item) && hasText(item)) || LayoutInspector::isControl(item)) {
            const QRectF area = LayoutInspector::isText(item) ? item->mapRectToScene(textArea(item)) : box;
            // What the ancestors' clipping leaves, not yet cut to the window, as running past the
            // window's edge is itself a problem to report.
            const QRectF unclipped = area.intersected(visibleArea);
            // A row scrolled away but for a one pixel sliver counts as not shown.
            if (unclipped.width() > kTolerance && unclipped.height() > kTolerance) {
                if (unclipped.left() < -kTolerance || unclipped.top() < -kTolerance ||
                    unclipped.right() > _windowRect.right() + kTolerance ||
                    unclipped.bottom() > _windowRect.bottom() + kTolerance) {
                    _problems << u"outside the window: "_s + LayoutInspector::describe(item, unclipped);
                }
                _shown.push_back({item, layer, unclipped.intersected(_windowRect)});
            }
            // A control's own label and icon are part of it.
            if (LayoutInspector::isControl(item)) {
                return;
            }
        }
        // Whatever is clipped or scrolled away by this item is not on screen.
        if (item->clip() || item->inherits("QQuickFlickable")) {
            // A Flickable is treated as clipping even when its `clip` is off. The cut comes after
            // the item's own record and applies to its children.
            visibleArea = visibleArea.intersected(box);
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            // A child raised over its siblings floats over them by design.
            walk(child, child->z() > 0 ? child : layer, visibleArea, opacity);
        }
    }

    // A popup (dialog, menu) is drawn on its own background: it must have a size, lie inside the
    // window, have that background under every text and control it holds, and show its title.
    void checkPopup(QQuickItem *popupItem)
    {
        if (!popupItem->isVisible()) {
            return;
        }
        // The title, background and object name belong to the popup object, which is the QObject
        // parent of the item that shows it.
        const QObject *popup = popupItem->parent();
        QString name =
            LayoutInspector::describe(popupItem, popupItem->mapRectToScene(popupItem->boundingRect()));
        if (!popup->objectName().isEmpty()) {
            name = u"popup \""_s + popup->objectName() + u"\" "_s + name;
        }
        const QRectF box = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        if (popupItem->width() <= kTolerance || popupItem->height() <= kTolerance) {
            _problems << u"popup without a size: "_s + name;
            // Without a size, the checks below would only repeat the same problem in other words.
            return;
        }
        if (!_windowRect.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).contains(box)) {
            _problems << u"popup outside the window: "_s + name;
        }
        auto *background = popup->property("background").value<QQuickItem *>();
        // Stays null when there is no visible background; the title check then accepts the title
        // anywhere in the popup.
        QRectF card;
        // A Rectangle with a fully transparent colour counts as no background. Other background
        // types are judged by visibility and opacity alone.
        if (!background || !background->isVisible() || background->opacity() <= 0.01 ||
            (background->inherits("QQuickRectangle") &&
             background->property("color").value<QColor>().alpha() == 0)) {
            _problems << u"popup without a background: "_s + name;
        } else {
            card = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
            for (const Shown &shown : _shown) {
                if (popupItem->isAncestorOf(shown.item) &&
                    !card.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance).contains(shown.rect)) {
                    _problems << u"off its popup's background: "_s +
                                     LayoutInspector::describe(shown.item, shown.rect) + u" in "_s + name;
                }
            }
        }
        const QString title = popup->property("title").toString().trimmed();
        if (title.isEmpty()) {
            return;
        }
        // Compares the full `text` property, so a title elided on screen still matches.
        const bool titleShown = std::any_of(_shown.begin(), _shown.end(), [&](const Shown &shown) {
            return popupItem->isAncestorOf(shown.item) && LayoutInspector::isText(shown.item) &&
                   shown.item->property("text").toString().trimmed() == title &&
                   (card.isNull() || card.contains(shown.rect));
        });
        if (!titleShown) {
            _problems << u"popup without its title '"_s + title + u"': "_s + name;
        }
    }

    // Compares each pair once, since `j` starts after `i`: four items make six pairs.
    QStringList finish()
    {
        for (std::size_t i = 0; i < _shown.size(); ++i) {
            for (std::size_t j = i + 1; j < _shown.size(); ++j) {
                const Shown &a = _shown[i];
                const Shown &b = _shown[j];
                // Different layers may cover each other, as a popup covers the shell, and an item
                // naturally lies over its own ancestor.
                if (a.layer != b.layer || a.item->isAncestorOf(b.item) || b.item->isAncestorOf(a.item)) {
                    continue;
                }
                const QRectF common = a.rect.intersected(b.rect);
                // Both directions must exceed the tolerance: labels sharing 100 pixels of width
                // but 1 of height merely touch.
                if (common.width() > kTolerance && common.height() > kTolerance) {
                    _problems << u"overlap: "_s + LayoutInspector::describe(a.item, a.rect) + u" and "_s +
                                     LayoutInspector::describe(b.item, b.rect);
                }
            }
        }
        return _problems;
    }

private:
    QQuickWindow *_window;
    // Initialised from `_window`, which therefore has to be declared before it. The size is read
    // once, when the Walker is made.
    QRectF _windowRect{0, 0, static_cast<qreal>(_window->width()), static_cast<qreal>(_window->height())};
    std::vector<Shown> _shown;
    QStringList _problems;
};

} // namespace

QStringList LayoutInspector::problems(QQuickWindow *window)
{
    Walker walker(window);
    // Each top-level child of the window (the shell, the popup overlay, a full-window layer) is a
    // layer of its own; inside the overlay, so is each popup.
    const auto layers = window->contentItem()->childItems();
    for (QQuickItem *layer : layers) {
        if (layer->inherits("QQuickOverlay")) {
            const auto popups = layer->childItems();
            for (QQuickItem *popup : popups) {
                walker.walk(popup, popup, kEverywhere, 1.0);
            }
            // A second loop, because checkPopup() looks up the popup's contents among what walk()
            // recorded.
            for (QQuickItem *popup : popups) {
                // The overlay can hold other items as well, such as the dimmer behind a modal
                // popup.
                if (popup->inherits("QQuickPopupItem")) {
                    walker.checkPopup(popup);
                }
            }
        } else {
            walker.walk(layer, layer, kEverywhere, 1.0);
        }
    }
    return walker.finish();
}

bool LayoutInspector::isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
           item->inherits("QQuickTextEdit");
}

// inherits() also matches derived classes, so a CheckBox or Switch counts through
// QQuickAbstractButton.
bool LayoutInspector::isControl(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") ||
           item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox");
}

QString LayoutInspector::describe(QQuickItem *item, const QRectF &rect)
{
    QString name = QString::fromLatin1(item->metaObject()->className());
    // Types defined in QML have generated class names: "Card_QMLTYPE_12" is cut to "Card".
    name = name.section(u"_QML"_s, 0, 0);
    if (!item->objectName().isEmpty()) {
        name += u" \""_s + item->objectName() + u'"';
    }
    QString text = item->property("text").toString();
    if (text.isEmpty()) {
        // Names controls that carry only an icon.
        text = item->property("accessibleName").toString();
    }
    if (!text.isEmpty()) {
        name += u" '"_s + text.left(40) + u'\'';
    }
    // arg() is applied to the literal before `name` is joined on, so a "%1" inside an item's text
    // is left alone. The result reads like: Button 'OK' at 10,20 80x32.
    return name + u" at %1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace kestrelink
