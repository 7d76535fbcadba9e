#include "app/FileListView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "filelist/FileListModel.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {

namespace {
// Screen rows (pixels from the top of the screen) that decide scrolling while dragging:
// above the first the entry before the hovered one is scrolled into view, from the second
// on the entry after it.
constexpr int kScrollUpBelowY = 305;
constexpr int kScrollDownFromY = 365;
}  // namespace

bool IsLocalFileList(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) return false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return false;
    }
    return true;
}

FileListView::FileListView(FileListModel& model, QWidget* parent)
    : QTreeView(parent), mModel(model) {
    setModel(&model);
    SetUpReportView(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int FileListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListView::SetDragPointerFile(const QString& path) { mDragPointerFile = path; }

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        emit RemoveSelectedRequested();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The selection decides, not the entry under the pointer.
    event->accept();
    emit RemoveSelectedRequested();
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);  // selects the entry under the pointer
    if (indexAt(event->position().toPoint()).isValid()) ItemClick();
    mDragging = true;
}

void FileListView::ItemClick() {
    // The drag pointer is optional: without a readable file the list keeps its pointer.
    const QImage image =
        mDragPointerFile.isEmpty() ? QImage() : QImageReader(mDragPointerFile).read();
    if (!image.isNull()) viewport()->setCursor(QCursor(QPixmap::fromImage(image)));
    const int row = SelectedRow();
    if (row >= 0) mDragItem = QPersistentModelIndex(mModel.index(row));
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    if (!mDragging) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // Dragging moves the remembered entry; the view's own selection dragging stays out.
    MoveDraggedEntry(event->position().toPoint(), qRound(event->globalPosition().y()));
}

void FileListView::MoveDraggedEntry(const QPoint& position, int screenY) {
    const QModelIndex hover = indexAt(position);
    if (!hover.isValid() || !mDragItem.isValid() || mModel.Locked()) return;
    const int dragRow = mDragItem.row();
    const int hoverRow = hover.row();
    const QString dragged = mModel.Text(dragRow);
    if (dragged == mModel.Text(hoverRow)) return;  // twins never pass each other

    mModel.SetText(dragRow, mModel.Text(hoverRow));
    mModel.SetText(hoverRow, dragged);
    selectionModel()->select(mModel.index(hoverRow),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(mModel.index(hoverRow), QItemSelectionModel::NoUpdate);
    mDragItem = QPersistentModelIndex(mModel.index(hoverRow));

    if (screenY < kScrollUpBelowY && hoverRow >= 1) {
        scrollTo(mModel.index(hoverRow - 1));
    } else if (screenY >= kScrollDownFromY && hoverRow + 1 < mModel.Count()) {
        scrollTo(mModel.index(hoverRow + 1));
    }
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasDragging = mDragging;
    mDragging = false;
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeView::mouseReleaseEvent(event);
    // The moved entry stays selected wherever the button is let go.
    if (wasDragging && mDragItem.isValid()) {
        selectionModel()->select(mDragItem,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    if (IsLocalFileList(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    if (IsLocalFileList(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FileListView::dropEvent(QDropEvent* event) {
    if (!IsLocalFileList(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    event->acceptProposedAction();
    emit PathsDropped(paths);
}

}  // namespace quenlyte
