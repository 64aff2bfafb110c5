#pragma once

#include <QLabel>
#include <QString>

#include "platform/FolderProblem.h"

class QTimer;

// The status bar's word on the member's files: nothing while they are written; once a write
// fails (a full or read-only disk), a red note saying which folder and why, until the files are
// written again; then a short note that they are, which goes after kWrittenAgainMs. Follows
// SaveHealth.
class SaveStateNote : public QLabel {
public:
    static constexpr int kWrittenAgainMs = 15000;

    explicit SaveStateNote(QWidget* parent = nullptr);

    static QString failingText(const QString& folder, FolderProblem::Kind problem);
    static QString writtenAgainText();

private:
    void follow(bool failing);

    QTimer* mFade;
};
