#pragma once

#include <QTranslator>

// Chinese for the few of Qt's own texts that Qt's Chinese translation leaves in English (the
// type "Folder" in the file dialog's list, and its neighbours) or words in a way our members
// misread (a file's size). Installed after Qt's translation,
// so it is asked first; it answers only for its own texts and leaves the rest to that one.
class QtTextSupplement : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override;
};
