#include "reduce/ResultRecord.h"

namespace quenlyte {

const QString ResultRecord::kFailToReduce = QStringLiteral("Fail to reduce");
const QString ResultRecord::kNoOutput = QStringLiteral("SoX wrote no output");

void ResultRecord::Clear() {
    beginResetModel();
    mRows.clear();
    endResetModel();
    mColFiles.clear();
}

int ResultRecord::AddRow(const QString& source) {
    const int row = mRows.size();
    beginInsertRows(QModelIndex(), row, row);
    mRows.append(Row{source, {}, {}, {}, {}});
    endInsertRows();
    return row;
}

void ResultRecord::SetSizeBefore(int row, const QString& text) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sizeBefore = text;
    Changed(row, 1);
}

void ResultRecord::SetSizeAfter(int row, const QString& text) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sizeAfter = text;
    mRows[row].errorLine.clear();
    mRows[row].warning.clear();
    Changed(row, 2);
}

void ResultRecord::SetWarning(int row, const QString& warning) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].warning = warning;
    Changed(row, 2);
}

QStringList ResultRecord::Sources() const {
    QStringList sources;
    sources.reserve(mRows.size());
    for (const Row& row : mRows) sources.append(row.source);
    return sources;
}

void ResultRecord::SetFailed(int row, const QString& errorLine) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sizeAfter = kFailToReduce;
    mRows[row].errorLine = errorLine;
    Changed(row, 2);
}

void ResultRecord::SetHeaderText(int column, const QString& text) {
    if (column < 0 || column >= kColumns) return;
    mHeaders[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultRecord::Changed(int row, int column) {
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
}

int ResultRecord::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mRows.size();
}

int ResultRecord::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultRecord::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= mRows.size() || index.column() >= kColumns) return {};
    const Row& row = mRows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return row.source;
            case 1:
                return row.sizeBefore;
            default:
                return row.sizeAfter;
        }
    }
    if (index.column() != 2) return {};
    if (role == Qt::ToolTipRole && row.Failed()) {
        return row.errorLine.isEmpty() ? kNoOutput : row.errorLine;
    }
    if (role == Qt::ToolTipRole && !row.warning.isEmpty()) return row.warning;
    if (role == Qt::DecorationRole && !row.warning.isEmpty()) return mWarningDecoration;
    return {};
}

QVariant ResultRecord::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns) {
        return mHeaders[section];
    }
    return {};
}

}  // namespace quenlyte
