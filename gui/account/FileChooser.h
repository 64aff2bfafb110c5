#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// How the certification dialog asks the member for files: a picture to upload and the place to
// save a document. The real choosers run a modal file dialog; tests install functions that
// answer at once, so no dialog ever waits for a screen. An empty answer means "cancelled".
struct FileChooser {
    using Choose = std::function<QString(QWidget* parent)>;

    Choose openPicture;
    Choose saveDocument;

    // The choosers that show the file dialogs below.
    static FileChooser desktop();

    // The picture dialog: an existing file, filtered to JPEG, PNG and BMP pictures in either
    // letter case.
    static std::unique_ptr<QFileDialog> makePictureDialog(QWidget* parent);
    // The save dialog "保存文档": a ".doc" file, "承诺书.doc" proposed; a name typed without a
    // suffix gets ".doc" before the dialog asks about replacing an existing file, so the question
    // covers the final name.
    static std::unique_ptr<QFileDialog> makeDocumentDialog(QWidget* parent);
};
