/*
 * Tests the ResultRecord table model, which holds one row per input path with size cells, an
 * outcome cell and tooltips. Columns come from the header texts set, rows from AddRow, and each
 * Set call fills one row by the index AddRow returned. Clear empties the rows and mColFiles and
 * emits a single model reset.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "reduce/ResultRecord.h"

namespace quenlyte {
namespace {

// Reads one cell through the model's own index and data calls, as a view would, so the role
// decides whether the shown text or the tooltip comes back.
QString Cell(const ResultRecord& record, int row, int column, int role = Qt::DisplayRole) {
    return record.data(record.index(row, column), role).toString();
}

TEST(ResultRecord, RowsShowTheirCellsAndFailedRowsExplainThemselves) {
    ResultRecord record;
    record.SetHeaderText(0, QStringLiteral("Preview"));
    record.SetHeaderText(1, QStringLiteral("Size Before"));
    record.SetHeaderText(2, QStringLiteral("Size After"));
    EXPECT_EQ(record.columnCount(), 3);
    EXPECT_EQ(record.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Size Before"));

    const int reduced = record.AddRow(QStringLiteral("/m/a.wav"));
    record.SetSizeBefore(reduced, QStringLiteral("2 KB"));
    // 1024 given here is expected to show as "1 KB" in the Size After column, with no tooltip on a
    // reduced row.
    record.SetReduced(reduced, Verdict::Reduced, 1024, QString());
    const int failed = record.AddRow(QStringLiteral("/m/b.wav"));
    record.SetFailed(failed, QStringLiteral("sox FAIL formats: can't open input file"));
    const int silent = record.AddRow(QStringLiteral("/m/c.wav"));
    // A failure with an empty message still gets a tooltip, "SoX wrote no output", as checked
    // below.
    record.SetFailed(silent, QString());
    // Filled directly so the test can check that Clear empties it along with the rows.
    record.mColFiles =
        QStringList{QStringLiteral("/t/1"), QStringLiteral("/t/2"), QStringLiteral("/t/3")};

    EXPECT_EQ(record.rowCount(), 3);
    EXPECT_EQ(Cell(record, 0, 0), QStringLiteral("/m/a.wav"));
    EXPECT_EQ(Cell(record, 0, 1), QStringLiteral("2 KB"));
    EXPECT_EQ(Cell(record, 0, 2), QStringLiteral("1 KB"));
    EXPECT_EQ(Cell(record, 0, 2, Qt::ToolTipRole), QString());
    EXPECT_EQ(Cell(record, 1, 1), QString());
    EXPECT_EQ(Cell(record, 1, 2), QStringLiteral("Fail to reduce"));
    EXPECT_EQ(Cell(record, 1, 2, Qt::ToolTipRole),
              QStringLiteral("sox FAIL formats: can't open input file"));
    EXPECT_EQ(Cell(record, 1, 0, Qt::ToolTipRole), QString());
    EXPECT_EQ(Cell(record, 2, 2, Qt::ToolTipRole), QStringLiteral("SoX wrote no output"));

    // Counts modelReset emissions; Clear must emit exactly one.
    QSignalSpy reset(&record, &QAbstractItemModel::modelReset);
    record.Clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(record.rowCount(), 0);
    EXPECT_TRUE(record.mColFiles.isEmpty());
}

}  // namespace
}  // namespace quenlyte
