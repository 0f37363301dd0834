#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

namespace kestrelink {

// A list model over records with a key. `replaceRows` makes the rows a new list in place: rows whose
// key is gone are removed, rows that stay are moved and changed one by one, new ones are inserted,
// so that views keep their rows and only what changed is redrawn.
template <typename T> class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    const QList<T> &rows() const { return _rows; }

protected:
    virtual QString rowKey(const T &row) const = 0;

    const T *rowAt(const QModelIndex &index) const
    {
        return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
                   ? &_rows[index.row()]
                   : nullptr;
    }

    void replaceRows(const QList<T> &wanted)
    {
        QSet<QString> keys;
        for (const T &row : wanted) {
            keys.insert(rowKey(row));
        }
        for (qsizetype row = _rows.size() - 1; row >= 0; --row) {
            if (!keys.contains(rowKey(_rows[row]))) {
                beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
                _rows.removeAt(row);
                endRemoveRows();
            }
        }
        for (qsizetype row = 0; row < wanted.size(); ++row) {
            const QString key = rowKey(wanted[row]);
            qsizetype at = -1;
            for (qsizetype i = row; i < _rows.size(); ++i) {
                if (rowKey(_rows[i]) == key) {
                    at = i;
                    break;
                }
            }
            if (at < 0) {
                beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
                _rows.insert(row, wanted[row]);
                endInsertRows();
                continue;
            }
            if (at != row) {
                beginMoveRows({}, static_cast<int>(at), static_cast<int>(at), {}, static_cast<int>(row));
                _rows.move(at, row);
                endMoveRows();
            }
            if (!(_rows[row] == wanted[row])) {
                _rows[row] = wanted[row];
                const QModelIndex changed = index(static_cast<int>(row));
                Q_EMIT dataChanged(changed, changed);
            }
        }
        // Rows that share a key with an earlier one are left over at the end.
        if (_rows.size() > wanted.size()) {
            beginRemoveRows({}, static_cast<int>(wanted.size()), static_cast<int>(_rows.size() - 1));
            _rows.resize(wanted.size());
            endRemoveRows();
        }
    }

private:
    QList<T> _rows;
};

} // namespace kestrelink
