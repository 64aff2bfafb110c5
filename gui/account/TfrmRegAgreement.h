#pragma once

#include <QDialog>

class FixedTextView;
class QPushButton;
class QWidget;
class TFrmRegApply;
class TfrmRegPost;
class WebNormalAdapter;

// The first step of registering: the membership terms, a link to the disclaimer, and "我接受"
// leading to the registration form. Whatever the form's outcome, the terms page closes with it;
// MiscUtil's registeredNow then tells whether a member was registered (and the saved login holds
// the new name and password).
class TfrmRegAgreement : public QDialog {
    Q_OBJECT

public:
    // The adapter must outlive the page.
    explicit TfrmRegAgreement(WebNormalAdapter& adapter, QWidget* parent = nullptr);

protected:
    // Show the window modally; tests replace them to avoid nested event loops.
    virtual void runRegistrationForm(TfrmRegPost& form);
    virtual void runDisclaimer(TFrmRegApply& disclaimer);

private:
    void FormCreate();
    void Button1Click();
    void Edit1Click();

    WebNormalAdapter& mAdapter;
    FixedTextView* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
