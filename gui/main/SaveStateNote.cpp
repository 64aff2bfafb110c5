/*
 * A status-bar label that follows SaveHealth's signals. While writes fail it shows a red note, and
 * once they succeed again a green note that mFade hides; a file kept aside gets a red note of its
 * own. follow answers failingChanged and tellKeptAside answers keptAside, and both share the one
 * fade timer.
 */
#include "gui/main/SaveStateNote.h"

#include "core/SaveHealth.h"
#include "gui/DiskProblemText.h"
#include "gui/widgets/ChineseFonts.h"

#include <QTimer>

SaveStateNote::SaveStateNote(QWidget* parent) : QLabel(parent), mFade(new QTimer(this)) {
    setObjectName(QStringLiteral("lblSaveState"));
    setFont(ChineseFonts::boldSong(10));
    mFade->setSingleShot(true);
    // Checked again when the timer runs out, so a failing state always keeps its note up.
    connect(mFade, &QTimer::timeout, this, [this] {
        if (!SaveHealth::instance().failing())
            hide();
    });
    SaveHealth& health = SaveHealth::instance();
    connect(&health, &SaveHealth::failingChanged, this, [this](bool failing) { follow(failing); });
    connect(&health, &SaveHealth::keptAside, this,
            [this](const QString& keptAs) { tellKeptAside(keptAs); });
    // Hidden until there is something to tell. A failure already under way when the label is made
    // shows at once, without waiting for the next change.
    hide();
    if (health.failing())
        follow(true);
}

QString SaveStateNote::failingText(const QString& folder, FolderProblem::Kind problem) {
    return QStringLiteral("数据无法保存（%1）：%2，恢复后会自动保存")
        .arg(DiskProblemText::reason(problem), folder);
}

QString SaveStateNote::writtenAgainText() {
    return QStringLiteral("数据已恢复保存");
}

QString SaveStateNote::keptAsideText(const QString& keptAs) {
    return QStringLiteral("数据文件无法读取，已另存为：%1").arg(keptAs);
}

void SaveStateNote::tellKeptAside(const QString& keptAs) {
    // A write failing says more: the member must hear that nothing is saved.
    if (SaveHealth::instance().failing())
        return;
    setText(keptAsideText(keptAs));
    setStyleSheet(QStringLiteral("color: red;"));
    mFade->start(kKeptAsideMs);
    show();
}

void SaveStateNote::follow(bool failing) {
    // Stopped first, or a fade started for an earlier note could hide this one early, even a red
    // failure note.
    mFade->stop();
    if (failing) {
        const SaveHealth& health = SaveHealth::instance();
        setText(failingText(health.failingFolder(), health.problem()));
        setStyleSheet(QStringLiteral("color: red;"));
    } else {
        setText(writtenAgainText());
        setStyleSheet(QStringLiteral("color: green;"));
        mFade->start(kWrittenAgainMs);
    }
    show();
}
