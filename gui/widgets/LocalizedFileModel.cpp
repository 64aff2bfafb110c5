/*
 * Rewrites the display text of the file model's date column, and of file sizes, in the program's
 * locale (QLocale()). Every other role and column, and every index when the source is not a
 * QFileSystemModel, passes through the identity proxy unchanged.
 */
#include "gui/widgets/LocalizedFileModel.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

namespace {

// The file model's columns.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

}  // namespace

void LocalizedFileModel::install(QFileDialog& dialog) {
    dialog.setProxyModel(new LocalizedFileModel(&dialog));
}

QVariant LocalizedFileModel::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == kDateColumn)
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    // Folders keep the base model's text in the size column; only files get a locale-formatted
    // data size.
    if (index.column() == kSizeColumn && !files->isDir(source))
        return QLocale().formattedDataSize(files->size(source));
    return QIdentityProxyModel::data(index, role);
}
