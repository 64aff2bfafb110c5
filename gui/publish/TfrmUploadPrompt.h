#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The small notice after each successful publish: bottom right of the screen's work area, above
// the other windows, closes itself after 10 seconds and frees itself when closed. Several may
// be open at once.
class TfrmUploadPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int CloseAfterMs = 10000;

    explicit TfrmUploadPrompt(QWidget* parent = nullptr);

    // A publish went out: a box with the text, then a new prompt that does not wait. The publish
    // dialog `aside`, when open, is hidden while the box shows and comes back after it.
    static void announce(const QString& content, QWidget* aside = nullptr);

    // Puts the notice, which stays above every window, where it covers none of `window` (the
    // publish dialog), so a click meant for "发布" never lands on it: into the first corner of
    // the screen clear of the window, bottom right first; on a screen with no such corner, into
    // the one that covers the least of its controls, and under the window instead of above.
    void keepClearOf(const QWidget* window);

    QLabel* lblPred = nullptr;
    QLabel* lblMsg = nullptr;
    QLabel* lblSucc2 = nullptr;
    QLabel* lblSucc = nullptr;
    QTimer tmrClose;
};
