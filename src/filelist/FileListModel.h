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
    // Removing, clearing and changing entries do nothing while the list is locked.
    void RemoveAt(int row);
    void Clear();
    void SetText(int row, const QString& text);

    // Locked while a run works on the list: entries may be added (they wait for the next
    // run) but not removed or moved, whatever the pointer shows.
    void SetLocked(bool locked) { mLocked = locked; }
    bool Locked() const { return mLocked; }

    // The one column's header text (empty until the window sets its column up).
    void SetHeaderText(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList mEntries;
    QString mHeaderText;
    bool mLocked = false;
};

}  // namespace quenlyte
