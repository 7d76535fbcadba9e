/*
 * Holds the file list as a flat list of path strings, shown in one column under a settable header.
 * Each change sends the model's insert, remove, reset or dataChanged notifications, so attached
 * views stay in step. While mLocked is set, removing, clearing and editing are refused, but Append
 * still adds.
 */
#include "filelist/FileListModel.h"

namespace quenlyte {

void FileListModel::Append(const QString& path) {
    // The new row goes at the end, its index being the count before appending.
    const int row = mEntries.size();
    beginInsertRows(QModelIndex(), row, row);
    mEntries.append(path);
    endInsertRows();
}

void FileListModel::RemoveAt(int row) {
    if (mLocked || row < 0 || row >= mEntries.size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    mEntries.removeAt(row);
    endRemoveRows();
}

void FileListModel::Clear() {
    // An empty list is left alone, so views get no needless reset.
    if (mLocked || mEntries.isEmpty()) return;
    beginResetModel();
    mEntries.clear();
    endResetModel();
}

void FileListModel::SetText(int row, const QString& text) {
    // Setting the same text returns early, so no dataChanged is sent for an unchanged row.
    if (mLocked || row < 0 || row >= mEntries.size() || mEntries[row] == text) return;
    mEntries[row] = text;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::SetHeaderText(const QString& text) {
    mHeaderText = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for a row's children; the list is flat, so there are none.
    return parent.isValid() ? 0 : mEntries.size();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= mEntries.size()) return {};
    if (role == Qt::DisplayRole) return mEntries.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return mHeaderText;
    return {};
}

}  // namespace quenlyte
