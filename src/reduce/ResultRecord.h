#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include "platform/FileIdentity.h"
#include "reduce/FileReduction.h"

namespace quenlyte {

// The results of the last reduction run: one row per listed file, in list order, and
// mColFiles, the temporary output path of each row (aligned by position, failed rows
// included). The results window shows the rows and owns the files mColFiles names.
// Columns: 0 the source path, 1 the size before, 2 the size after or "Fail to reduce".
// Each row keeps its verdict and reason: the third cell of a failed row explains the
// failure in its tool tip, that of a row with a warning shows an icon and the warning.
class ResultRecord : public QAbstractTableModel {
    Q_OBJECT
public:
    static const QString kFailToReduce;  // "Fail to reduce"
    static const QString kNoOutput;      // tool tip of a failure without an error line

    struct Row {
        QString source;
        QString sizeBefore;
        QString sizeAfter;
        // Failed until the row's file is done.
        Verdict verdict = Verdict::Failed;
        // For a failed row, why; for a row with a warning, what was wrong with the source.
        QString reason;
        // What was done to make the copy ("the channels were identical: nothing was lost"),
        // shown in the tool tip; not a warning.
        QString note;
        // The source as it was when it was reduced.
        fs::FileState sourceState;
        bool Failed() const { return verdict == Verdict::Failed; }
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The temporary output path of each row.
    QStringList mColFiles;

    // Empties the rows and mColFiles.
    void Clear();

    // Adds a row with the source path and empty cells; returns its index.
    int AddRow(const QString& source);
    void SetSizeBefore(int row, const QString& text);
    // A row whose copy is whole (Reduced or Warning): the copy's size, and for a Warning
    // what was wrong with the source, shown with the warning decoration and in the tool tip,
    // where the note on how the copy was made follows.
    void SetReduced(int row, Verdict verdict, qint64 sizeAfter, const QString& reason,
                    const QString& note = {}, const fs::FileState& sourceState = {});
    // Marks the row as failed: "Fail to reduce", keeping the reason for its tool tip.
    void SetFailed(int row, const QString& reason);
    // What a marked cell shows beside its text (an icon, given by the window).
    void SetWarningDecoration(const QVariant& decoration) { mWarningDecoration = decoration; }

    // The source path of every row, in order.
    QStringList Sources() const;

    int Count() const { return mRows.size(); }
    const Row& RowAt(int row) const { return mRows.at(row); }

    // The column headers, set by the results window when it loads.
    void SetHeaderText(int column, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr int kColumns = 3;
    void Changed(int row, int column);

    QVector<Row> mRows;
    QString mHeaders[kColumns];
    QVariant mWarningDecoration;
};

}  // namespace quenlyte
