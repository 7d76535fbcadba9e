#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace quenlyte {

// The file list: the program's work queue. One text per entry, the full path of a file,
// in insertion order; duplicates allowed; never sorted. Rows are 0-based here.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int Count() const { return mEntries.size(); }
    const QString& Text(int row) const { return mEntries.at(row); }
    const QStringList& Texts() const { return mEntries; }

    void Append(const QString& path);
    void RemoveAt(int row);
    void Clear();
    void SetText(int row, const QString& text);

    // The one column's header text (empty until the window sets its column up).
    void SetHeaderText(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList mEntries;
    QString mHeaderText;
};

}  // namespace quenlyte
