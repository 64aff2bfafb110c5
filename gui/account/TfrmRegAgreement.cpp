/*
 * Shows the membership terms in a fixed text view above a panel holding the disclaimer link and
 * the accept and refuse buttons. The link runs the disclaimer modally over the page. "我接受" hides
 * the page, runs the registration form modally over the page's parent and then accepts, while
 * "我拒绝" rejects at once.
 */
#include "gui/account/TfrmRegAgreement.h"

#include "gui/account/FixedTextView.h"
#include "gui/account/RegistrationTexts.h"
#include "gui/account/TFrmRegApply.h"
#include "gui/account/TfrmRegPost.h"
#include "gui/widgets/ChineseFonts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRegAgreement::TfrmRegAgreement(WebNormalAdapter& adapter, QWidget* parent)
    : QDialog(parent), mAdapter(adapter) {
    setWindowTitle(QStringLiteral("服务条款"));
    setFixedSize(585, 496);

    // 28 lines fit above the button panel.
    Memo1 = new FixedTextView(ChineseFonts::songPixels(12), 15, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedText(RegistrationTexts::termsText());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(60);

    // A flat push button standing in for a link; its blue colour and bare look come from
    // FormCreate's style sheet.
    Edit1 = new QPushButton(QStringLiteral("Tovan免责声明"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFlat(true);
    Edit1->setCursor(Qt::PointingHandCursor);
    QFont linkFont = ChineseFonts::songPixels(12);
    linkFont.setUnderline(true);
    Edit1->setFont(linkFont);

    Button1 = new QPushButton(QStringLiteral("我接受"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("我拒绝"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Edit1, &QPushButton::clicked, this, &TfrmRegAgreement::Edit1Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmRegAgreement::Button1Click);
    // Refusing closes the page straight away, with no confirmation.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* linkRow = new QHBoxLayout;
    linkRow->addStretch();
    linkRow->addWidget(Edit1);
    linkRow->addStretch();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(Button1);
    buttonRow->addSpacing(40);
    buttonRow->addWidget(Button2);
    buttonRow->addStretch();
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 2, 8, 6);
    panelLayout->setSpacing(2);
    panelLayout->addLayout(linkRow);
    panelLayout->addLayout(buttonRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Panel1);

    FormCreate();
}

void TfrmRegAgreement::FormCreate() {
    // Keeps its blue underlined look under any style.
    Edit1->setStyleSheet(
        QStringLiteral("QPushButton { color: #0000FF; border: none; background: transparent; }"));
}

void TfrmRegAgreement::Edit1Click() {
    // A local parented to this page; it is destroyed when Edit1Click returns.
    TFrmRegApply disclaimer(this);
    runDisclaimer(disclaimer);
}

void TfrmRegAgreement::Button1Click() {
    // Built before the page hides and parented to the page's parent, so it stays over that window
    // while the terms page is hidden.
    TfrmRegPost form(mAdapter, parentWidget());
    hide();
    runRegistrationForm(form);
    // The terms page closes with the form, whatever its outcome.
    accept();
}

void TfrmRegAgreement::runRegistrationForm(TfrmRegPost& form) {
    form.exec();
}

void TfrmRegAgreement::runDisclaimer(TFrmRegApply& disclaimer) {
    disclaimer.exec();
}
