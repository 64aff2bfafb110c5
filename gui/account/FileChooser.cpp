#include "gui/account/FileChooser.h"

#include "gui/widgets/LocalizedFileModel.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>

namespace {

const QString kPromiseLetterName = QStringLiteral("承诺书.doc");

// Qt sizes the list's columns for short English texts once, whatever they come to hold (a
// Chinese date was cut to "2026/1…"). Each column takes the width of its widest entry and its
// caption; the name takes what is left.
void fitColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// The first file the dialog returns, or empty when the member cancelled.
QString runDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::unique_ptr<QFileDialog> FileChooser::makePictureDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("选择图片"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // File names are case-sensitive here, so each extension is listed in both cases.
    dialog->setNameFilter(
        QStringLiteral("图片 (*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.bmp *.BMP)"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    LocalizedFileModel::install(*dialog);
    fitColumns(*dialog);
    return dialog;
}

std::unique_ptr<QFileDialog> FileChooser::makeDocumentDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setWindowTitle(QStringLiteral("保存文档"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("文档 (*.doc)"));
    dialog->setDefaultSuffix(QStringLiteral("doc"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The name is proposed: Enter saves the letter under it, typing replaces it.
    dialog->selectFile(kPromiseLetterName);
    LocalizedFileModel::install(*dialog);
    fitColumns(*dialog);
    return dialog;
}

FileChooser FileChooser::desktop() {
    FileChooser chooser;
    chooser.openPicture = [](QWidget* parent) { return runDialog(*makePictureDialog(parent)); };
    chooser.saveDocument = [](QWidget* parent) { return runDialog(*makeDocumentDialog(parent)); };
    return chooser;
}
