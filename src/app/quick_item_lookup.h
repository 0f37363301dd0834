#pragma once

#include <QQuickItem>
#include <QString>

namespace kestrelink {

// The item (or a direct non-visual child of one) with this objectName, searched through the visual
// tree: items made by loaders and popups hang there only, not among QObject children.
inline QObject *findNamedInQuickTree(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name) {
        return item;
    }
    if (QObject *child = item->findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) {
        return child;
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QObject *found = findNamedInQuickTree(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace kestrelink
