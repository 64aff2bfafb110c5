#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QComboBox;

// Keeps a drop-down list wide enough to show every item whole: the closed box (for a list that
// cannot be typed into) and its pop-up. Qt sizes both from the bare text and leaves out what the
// style sheet's border and padding, the arrow and the pop-up's check column take, so a short
// Chinese item would lose its last character. The keeper follows later changes of the items,
// the font and the style; it is a child of the box and ends with it.
class ComboWidthKeeper : public QObject {
    Q_OBJECT
public:
    // `later`: texts the list will hold once filled, so the box has their room from the start
    // and nothing beside it moves when they arrive.
    static void attach(QComboBox* box, const QStringList& later = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ComboWidthKeeper(QComboBox* box, const QStringList& later);
    void fit();
    // The texts the box must have room for: its items and the ones still to come.
    QStringList texts() const;
    int closedWidth() const;
    int popupWidth() const;

    QPointer<QComboBox> mBox;
    QStringList mLater;
    // The minimum width the form gave the box: the keeper only ever widens it.
    int mDesignedMinimum = 0;
    bool mFitting = false;
};
