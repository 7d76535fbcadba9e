/*
 * Keeps the rows of a reduction run as a three-column Qt table model and tells attached views of
 * each change. A row is added with only its source filled, then gets its size before from
 * SetSizeBefore and its outcome from SetReduced or SetFailed. Each setter ignores a row number out
 * of range and signals only the cell it wrote. data builds the third cell's tool tip and icon from
 * the row's verdict, reason and note.
 */
#include "reduce/ResultRecord.h"

#include "reduce/FileSize.h"

namespace quenlyte {

const QString ResultRecord::kFailToReduce = QStringLiteral("Fail to reduce");
const QString ResultRecord::kNoOutput = QStringLiteral("SoX wrote no output");

void ResultRecord::Clear() {
    beginResetModel();
    mRows.clear();
    endResetModel();
    // mColFiles is not read by data, so it is emptied after the reset without any notice to views.
    mColFiles.clear();
}

int ResultRecord::AddRow(const QString& source) {
    // The new row's index is the old count, so rows are numbered 0, 1, 2… in the order they are
    // added.
    const int row = mRows.size();
    beginInsertRows(QModelIndex(), row, row);
    Row added;
    added.source = source;
    mRows.append(added);
    endInsertRows();
    return row;
}

void ResultRecord::SetSizeBefore(int row, const QString& text) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sizeBefore = text;
    Changed(row, 1);
}

void ResultRecord::SetReduced(int row, Verdict verdict, qint64 sizeAfter, const QString& reason,
                              const QString& note, const fs::FileState& sourceState) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sourceState = sourceState;
    mRows[row].note = note;
    mRows[row].sizeAfter = FormatFileSize(sizeAfter);
    mRows[row].verdict = verdict;
    // A reason is kept only for a Warning; a Reduced row given a reason drops it, so its tool tip
    // can show only the note.
    mRows[row].reason = verdict == Verdict::Warning ? reason : QString();
    Changed(row, 2);
}

QStringList ResultRecord::Sources() const {
    QStringList sources;
    sources.reserve(mRows.size());
    for (const Row& row : mRows) sources.append(row.source);
    return sources;
}

void ResultRecord::SetFailed(int row, const QString& reason) {
    if (row < 0 || row >= mRows.size()) return;
    mRows[row].sizeAfter = kFailToReduce;
    mRows[row].verdict = Verdict::Failed;
    mRows[row].reason = reason;
    Changed(row, 2);
}

void ResultRecord::SetHeaderText(int column, const QString& text) {
    if (column < 0 || column >= kColumns) return;
    mHeaders[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultRecord::Changed(int row, int column) {
    const QModelIndex changed = index(row, column);
    // All three roles are signalled because the third cell's text, tool tip and icon all come from
    // the same row fields.
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole});
}

int ResultRecord::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : mRows.size();
}

int ResultRecord::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ResultRecord::data(const QModelIndex& index, int role) const {
    // An invalid index covers negative rows and columns; the other checks keep a stale index from
    // reading past mRows.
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
    // A failed row is recognized by its text rather than its verdict; a failure whose reason is
    // empty shows kNoOutput instead of an empty tip.
    if (role == Qt::ToolTipRole && row.sizeAfter == kFailToReduce) {
        return row.reason.isEmpty() ? kNoOutput : row.reason;
    }
    // The warning needs both the Warning verdict and a non-empty reason. The tip is the warning,
    // then the note, joined by a newline ("reason\nnote"). With neither, an empty QVariant shows
    // no tool tip.
    const bool warning = row.verdict == Verdict::Warning && !row.reason.isEmpty();
    if (role == Qt::ToolTipRole) {
        QStringList tip;
        if (warning) tip << row.reason;
        if (!row.note.isEmpty()) tip << row.note;
        return tip.isEmpty() ? QVariant() : QVariant(tip.join(QLatin1Char('\n')));
    }
    if (role == Qt::DecorationRole && warning) return mWarningDecoration;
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
