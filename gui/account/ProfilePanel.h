#pragma once

#include "gui/account/ProfileRules.h"

#include <QColor>
#include <QList>
#include <QWidget>

class ClickableLabel;
class QGridLayout;
class QLabel;

// The light-blue panel the profile dialogs show a member in: bold section titles, and under
// each a grid of grey prompts with their value labels, two to a line unless a row takes the
// whole line. Values are plain text. The web-address row turns red under the mouse, black when
// it leaves, and a click opens its address through the URL opener (http or https only).
class ProfilePanel : public QWidget {
    Q_OBJECT

public:
    static const QColor Blue;
    static const QColor Red;
    static const QColor Maroon;
    // Space left of the prompts and right of the values.
    static constexpr int Margin = 24;

    explicit ProfilePanel(QWidget* parent = nullptr);

    // A bold section title; `band` draws it as a band across the panel.
    QLabel* addSection(const QString& title, const char* name, bool band = false);
    // A value row of the current section. `wrapWidth` > 0 wraps the value at that width and
    // gives the row a whole line, as does `wholeLine`.
    QLabel* addRow(const QString& prompt, const char* name, const QColor& color = Qt::black,
                   bool bold = false, int wrapWidth = 0, bool wholeLine = false);
    // The web-address row.
    ClickableLabel* addUrlRow(const QString& prompt, const char* name);
    // A value label under the current section's title without a prompt.
    QLabel* addNote(const char* name, const QColor& color);

    // Empties every value label.
    void clearValues();
    // Fills the shared value labels ("lblCity", "lblTel1", ...) that this panel holds.
    void showLabels(const ProfileRules::Labels& labels);
    // The value label of that object name, or nullptr.
    QLabel* value(const char* name) const;

private:
    void openAddress();
    QLabel* makeValue(const char* name, const QColor& color, bool bold);
    QLabel* makePrompt(const QString& prompt, int column);

    QGridLayout* mGrid = nullptr;
    int mRow = 0;
    int mColumn = 0;  // 0 or 2: where the next half-line row goes
    QList<QLabel*> mValues;
    ClickableLabel* mUrl = nullptr;
};
