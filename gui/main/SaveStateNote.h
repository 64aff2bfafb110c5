#pragma once

#include <QLabel>
#include <QString>

#include "platform/FolderProblem.h"

class QTimer;

// The status bar's word on the member's files: nothing while they are written; once a write
// fails (a full or read-only disk), a red note saying which folder and why, until the files are
// written again; then a short note that they are, which goes after kWrittenAgainMs. A file that
// could not be read and was kept aside is told in red with the name it was kept as, for
// kKeptAsideMs unless a write fails meanwhile. Follows SaveHealth.
class SaveStateNote : public QLabel {
public:
    static constexpr int kWrittenAgainMs = 15000;
    static constexpr int kKeptAsideMs = 60000;

    explicit SaveStateNote(QWidget* parent = nullptr);

    static QString failingText(const QString& folder, FolderProblem::Kind problem);
    static QString writtenAgainText();
    static QString keptAsideText(const QString& keptAs);

private:
    void follow(bool failing);
    void tellKeptAside(const QString& keptAs);

    QTimer* mFade;
};
