#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

namespace quenlyte {

class FileListModel;

// The file list on the main window: a one-column report view over FileListModel.
// Delete and double-click ask for the selected entry's removal; dropped local files and
// folders are handed on; an entry is moved by clicking it and dragging, exchanging texts
// with each entry the pointer passes.
class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(FileListModel& model, QWidget* parent = nullptr);

    // The selected row, or -1.
    int SelectedRow() const;

    // The image shown while an entry is dragged (the drag pointer file), when it loads.
    void SetDragPointerFile(const QString& path);

signals:
    void RemoveSelectedRequested();
    void PathsDropped(const QStringList& paths);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ItemClick();
    void MoveDraggedEntry(const QPoint& position, int screenY);

    FileListModel& mModel;
    bool mDragging = false;
    QPersistentModelIndex mDragItem;
    QString mDragPointerFile;
};

// True when the drag data is a list of local files and folders and nothing else.
bool IsLocalFileList(const class QMimeData* data);

}  // namespace quenlyte
