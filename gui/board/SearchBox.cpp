#include "gui/board/SearchBox.h"

#include "gui/board/HistoryBox.h"
#include "gui/board/SearchRules.h"
#include "gui/widgets/ComboWidthKeeper.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

SearchBox::SearchBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("cboHisSearchList"));
    setEditable(true);
    setMaxVisibleItems(20);
    setInsertPolicy(QComboBox::NoInsert);
    ComboWidthKeeper::attach(this);
    // The history stays in the box's list: Qt's inline completion would turn a typed "上海"
    // into an entry such as "上海 杭州", and the search would run that.
    setCompleter(nullptr);
    // An editable combo box keeps the keyboard focus itself and hands keys and input-method text
    // to its line edit directly, past any filter there: the filter sits on the box.
    installEventFilter(this);
}

QStringList SearchBox::history() const {
    return HistoryBox::Entries(*this);
}

void SearchBox::setHistory(const QStringList& entries) {
    clear();
    addItems(entries);
    setCurrentIndex(-1);
}

void SearchBox::addToHistory(const QString& text) {
    HistoryBox::Add(*this, text);
}

void SearchBox::clearTyped() {
    setEditText(QString());
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
    // The box drops the punctuation no keyword may hold as it is typed.
    if (watched != this)
        return QComboBox::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        return text.size() == 1 && SearchRules::IsDroppedKey(text.at(0));
    }
    if (event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString commit = input->commitString();
        commit.removeIf([](QChar ch) { return SearchRules::IsDroppedKey(ch); });
        if (commit != input->commitString())
            input->setCommitString(commit, input->replacementStart(), input->replacementLength());
    }
    return false;
}
