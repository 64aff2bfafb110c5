/*
 * Builds the registration form in a scroll area beside a help panel that opens to its right or
 * below it, checks the input through RegistrationRules and sends it with the adapter. mSending
 * marks a registration awaiting its result; while it is set, the form is disabled and Escape or
 * the close box do nothing. If the form is destroyed while sending, a RegistrationHandOver takes
 * over its receiver and stores a later success as the form would have. Success goes through
 * keepRegistration, which saves the registered flag and the new login and sets registeredNow. Name
 * checks share OnWebResult with registration results.
 */
#include "gui/account/TfrmRegPost.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "core/MiscUtil.h"
#include "gui/InfoBox.h"
#include "gui/account/LimitedTextEdit.h"
#include "gui/account/MobilePhoneRows.h"
#include "gui/account/ProvinceCityTable.h"
#include "gui/account/RadioGroup.h"
#include "gui/account/RegistrationTexts.h"
#include "gui/widgets/ChineseFonts.h"
#include "gui/widgets/ComboWidthKeeper.h"
#include "gui/widgets/MessageReceiver.h"
#include "gui/widgets/ScreenFit.h"
#include "platform/MessageEvent.h"
#include "webapi/WebNormalAdapter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QByteArray kTagRegister = QByteArrayLiteral("REGISTER");
// RichEditLimit caps the two rule boxes; RegEditWidth is the shared width of edits, combos and the
// type group.
constexpr int RichEditLimit = 100;
constexpr int RegEditWidth = 170;

// Red wrapped plain text, also used for the one-character star of a required row.
QLabel* noteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #FF0000;"));
    return label;
}

// Fixed at 170 by 40 pixels, so long rules scroll inside the box instead of growing the row.
QTextEdit* limitedTextEdit(int limit, QWidget* parent) {
    auto* edit = new LimitedTextEdit(limit, parent);
    edit->setFixedSize(RegEditWidth, 40);
    return edit;
}

// The service accepted the registration: this computer has registered, and the new name and
// password become the saved login.
void keepRegistration(const QString& userName, const QString& password) {
    // Without a MiscUtil instance nothing is saved and registeredNow stays unset, but the success
    // message still shows.
    MiscUtil* util = MiscUtil::instance();
    if (util) {
        util->WriteHaveRegUser();
        util->SetUserName(userName);
        util->SetPassword(password);
    }
    InfoBox::info(QStringLiteral("注册成功"));
    if (util)
        util->registeredNow = true;
}

// Waits for the result of a registration whose form has gone, and keeps a success as the form
// would have. It takes the form's place as the receiver of registration results, and leaves
// once the result has come (or with the application).
class RegistrationHandOver : public QObject {
public:
    // Parented to the application object, so it outlives the form; if no result ever comes it goes
    // with the application.
    RegistrationHandOver(WebNormalAdapter& adapter, QString userName, QString password)
        : QObject(QCoreApplication::instance()),
          mUserName(std::move(userName)),
          mPassword(std::move(password)) {
        auto* receiver = new MessageReceiver(this);
        receiver->on(MSG_REGISTER_RESULT, [this](const MessageEvent& m) { take(m.lParam); });
        // Replaces the form's handle with its own, so the next MSG_REGISTER_RESULT reaches take.
        adapter.SetRegPostHwnd(receiver->handle());
        // sWaiting is a QPointer, so it reads null once this object is deleted.
        sWaiting = this;
    }

    // The one waiting, if any: a form opened meanwhile hands it the result that reaches it.
    static RegistrationHandOver* waiting() { return sWaiting.data(); }

    void take(qintptr status) {
        // Cleared first so no later form forwards another result here.
        sWaiting = nullptr;
        // A refusal has been shown by the dispatcher; nothing was kept for it.
        if (status == 0)
            keepRegistration(mUserName, mPassword);
        // Deferred, since take can run inside the handler of its own child receiver.
        deleteLater();
    }

private:
    static QPointer<RegistrationHandOver> sWaiting;
    QString mUserName;
    QString mPassword;
};

QPointer<RegistrationHandOver> RegistrationHandOver::sWaiting;

}  // namespace

// The help panel starts hidden and disabled; both result messages go to OnWebResult, and
// FormCreate runs last because it registers the handle and sizes the window from the built rows.
TfrmRegPost::TfrmRegPost(WebNormalAdapter& adapter, QWidget* parent)
    : QDialog(parent), mAdapter(adapter) {
    setWindowTitle(QStringLiteral("用户注册"));

    scrlbx1 = new QScrollArea(this);
    scrlbx1->setObjectName(QStringLiteral("scrlbx1"));
    scrlbx1->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the content keeps the size mPanels gives it and is scrolled rather than
    // squeezed.
    scrlbx1->setWidgetResizable(false);
    scrlbx1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrlbx1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    pnlReg = new QWidget(content);
    pnlReg->setObjectName(QStringLiteral("pnlReg"));
    pnlReg->setFont(ChineseFonts::songPixels(12));
    pnlReg->setFixedSize(RegPanelWidth, RegPanelHeight);

    pnlHelp = new QWidget(content);
    pnlHelp->setObjectName(QStringLiteral("pnlHelp"));
    pnlHelp->setFixedSize(HelpPanelWidth, RegPanelHeight);
    edtHelp = new QTextEdit(pnlHelp);
    edtHelp->setObjectName(QStringLiteral("edtHelp"));
    edtHelp->setReadOnly(true);
    edtHelp->setFont(ChineseFonts::tahoma(13));
    auto* helpLayout = new QVBoxLayout(pnlHelp);
    helpLayout->setContentsMargins(4, 8, 8, 8);
    helpLayout->addWidget(edtHelp);
    pnlHelp->hide();
    pnlHelp->setEnabled(false);

    mPanels = new QHBoxLayout(content);
    mPanels->setContentsMargins(0, 0, 0, 0);
    mPanels->setSpacing(0);
    // SetFixedSize makes the content follow the visible panels, so hiding the help panel shrinks
    // it back to the form.
    mPanels->setSizeConstraint(QLayout::SetFixedSize);
    mPanels->addWidget(pnlReg);
    mPanels->addWidget(pnlHelp);
    scrlbx1->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrlbx1);

    buildRows();

    mReceiver = new MessageReceiver(this);
    mReceiver->on(MSG_REGISTER_RESULT, [this](const MessageEvent& m) { OnWebResult(m); });
    mReceiver->on(MSG_CHECK_USER_RESULT, [this](const MessageEvent& m) { OnWebResult(m); });

    FormCreate();
}

// The form's grid: a red star for a required row, the label, the control and an optional note.
struct TfrmRegPost::Rows {
    // parent owns every widget the helpers create; row is the next free grid row.
    QWidget* parent;
    QGridLayout* grid;
    int row = 0;

    // Example, "登录密码": star in column 0, label in column 1, edit in column 2, note in column 3; a
    // row without a note spans its control over columns 2-3.
    void add(const char* label, QWidget* control, bool required, QWidget* note = nullptr) {
        if (required)
            grid->addWidget(noteLabel(QStringLiteral("*"), parent), row, 0);
        auto* caption = new QLabel(QString::fromUtf8(label), parent);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, row, 1);
        if (note) {
            grid->addWidget(control, row, 2, Qt::AlignLeft);
            grid->addWidget(note, row, 3);
        } else {
            grid->addWidget(control, row, 2, 1, 2, Qt::AlignLeft);
        }
        ++row;
    }
    QLineEdit* edit(const char* name, int maxLength) const {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setFixedWidth(RegEditWidth);
        return e;
    }
    QLabel* note(const char* text) const { return noteLabel(QString::fromUtf8(text), parent); }
    // A control followed by more widgets on the same line.
    QWidget* line(std::initializer_list<QWidget*> widgets) const {
        auto* box = new QWidget(parent);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(6);
        for (QWidget* w : widgets)
            boxLayout->addWidget(w);
        return box;
    }
};

void TfrmRegPost::buildRows() {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 12, 10, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Column 0 keeps its width on rows without a star, so labels line up; column 3 takes the spare
    // width for notes.
    grid->setColumnMinimumWidth(0, 8);
    grid->setColumnStretch(3, 1);
    Rows rows{pnlReg, grid};
    buildAccountRows(rows);
    buildPersonRows(rows);
    buildPlaceRows(rows);
    buildPhoneRows(rows);
    buildCompanyRows(rows);
    buildRuleRows(rows);

    auto* panelLayout = new QVBoxLayout(pnlReg);
    panelLayout->setContentsMargins(0, 0, 0, 8);
    panelLayout->addLayout(grid);
    panelLayout->addStretch();
    buildButtonRows(panelLayout);

    // Both groups start on their first item, "企业" and "男".
    rgType->setItemIndex(0);
    rgSex->setItemIndex(0);

    connect(btnRegister, &QPushButton::clicked, this, &TfrmRegPost::btnRegisterClick);
    connect(btnCheckUsername, &QPushButton::clicked, this, &TfrmRegPost::btnCheckUsernameClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmRegPost::btnHelpClick);
    // A pick by the member, not a selection made by code.
    connect(cboProvince, &QComboBox::activated, this, &TfrmRegPost::cboProvinceChange);
}

void TfrmRegPost::buildAccountRows(Rows& rows) {
    edtUserName = rows.edit("edtUserName", 64);
    btnCheckUsername = new QPushButton(QStringLiteral("账号检测"), pnlReg);
    btnCheckUsername->setObjectName(QStringLiteral("btnCheckUsername"));
    btnHelp = new QPushButton(QStringLiteral("注册帮助"), pnlReg);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    rows.add("登录账号", rows.line({edtUserName, btnCheckUsername, btnHelp}), true);

    edtPassword = rows.edit("edtPassword", 128);
    edtPassword->setEchoMode(QLineEdit::Password);
    rows.add("登录密码", edtPassword, true, rows.note("注：带星号的栏位必须填写"));
    edtConfirmPassword = rows.edit("edtConfirmPassword", 128);
    edtConfirmPassword->setEchoMode(QLineEdit::Password);
    rows.add("确认密码", edtConfirmPassword, true,
             rows.note("请填写您的真实信息，否则一经查实违规，将永久封号"));
}

void TfrmRegPost::buildPersonRows(Rows& rows) {
    rgType = new RadioGroup({QStringLiteral("企业"), QStringLiteral("个人")}, pnlReg);
    rgType->setObjectName(QStringLiteral("rgType"));
    rgType->setFixedWidth(RegEditWidth);
    rows.add("用户类型", rgType, true, rows.note("企业、个人为重箱；飞箱、司机为空箱"));
    edtRealName = rows.edit("edtRealName", 32);
    rows.add("真实姓名", edtRealName, true);
    rgSex = new RadioGroup({QStringLiteral("男"), QStringLiteral("女")}, pnlReg);
    rgSex->setObjectName(QStringLiteral("rgSex"));
    rows.add("性别", rgSex, false);
    edtCardNo = rows.edit("edtCardNo", 18);
    rows.add("身份证号", edtCardNo, true, rows.note("身份证只有本人可见，请放心填写"));
}

void TfrmRegPost::buildPlaceRows(Rows& rows) {
    cboProvince = new QComboBox(pnlReg);
    cboProvince->setObjectName(QStringLiteral("cboProvince"));
    cboProvince->setFixedWidth(RegEditWidth);
    cboProvince->setMaxVisibleItems(20);
    rows.add("所在省份", cboProvince, true);
    cboCity = new QComboBox(pnlReg);
    cboCity->setObjectName(QStringLiteral("cboCity"));
    cboCity->setFixedWidth(RegEditWidth);
    cboCity->setMaxVisibleItems(22);
    ComboWidthKeeper::attach(cboProvince);
    ComboWidthKeeper::attach(cboCity);
    rows.add("所在城市", cboCity, true);
}

void TfrmRegPost::buildPhoneRows(Rows& rows) {
    edtTel = rows.edit("edtTel", 15);
    rows.add("座机号码1", edtTel, false);
    edtTelExt = rows.edit("edtTelExt", 15);
    rows.add("座机号码2", edtTelExt, false);

    // Only the first mobile number is required.
    mMobiles = MobilePhoneRows::create(pnlReg, RegEditWidth);
    // Each mobile number row holds its number edit and shift group on one line; readInput reads
    // entries 0 to 2.
    for (int i = 0; i < MobilePhoneRows::Count; ++i)
        rows.add("手机号码", rows.line({mMobiles.number[i], mMobiles.shift[i]}), i == 0);
}

void TfrmRegPost::buildCompanyRows(Rows& rows) {
    edtAddr = rows.edit("edtAddr", 128);
    rows.add("办公地址", edtAddr, true, rows.note("个人则填写住址"));
    edtCompany = rows.edit("edtCompany", 128);
    rows.add("公司名称", edtCompany, true, rows.note("个人则填写姓名"));
    edtUrl = rows.edit("edtUrl", 128);
    rows.add("公司网址", edtUrl, false, rows.note("没有则不填写"));
}

void TfrmRegPost::buildRuleRows(Rows& rows) {
    edtRefundRule = limitedTextEdit(RichEditLimit, pnlReg);
    edtRefundRule->setObjectName(QStringLiteral("edtRefundRule"));
    auto* refundNotes = new QWidget(pnlReg);
    auto* refundNotesLayout = new QVBoxLayout(refundNotes);
    refundNotesLayout->setContentsMargins(0, 0, 0, 0);
    refundNotesLayout->setSpacing(2);
    refundNotesLayout->addWidget(rows.note("自定义贵司退单制度"));
    refundNotesLayout->addWidget(rows.note("适用与接、发单双方"));
    rows.add("退单制度(相互)", edtRefundRule, false, refundNotes);
    edtBalanceCycle = limitedTextEdit(RichEditLimit, pnlReg);
    edtBalanceCycle->setObjectName(QStringLiteral("edtBalanceCycle"));
    rows.add("结算制度", edtBalanceCycle, false, rows.note("自定义贵司结算制度"));
}

// "确定" and, under it, the indicator of a registration under way.
void TfrmRegPost::buildButtonRows(QVBoxLayout* panelLayout) {
    btnRegister = new QPushButton(QStringLiteral("确定"), pnlReg);
    btnRegister->setObjectName(QStringLiteral("btnRegister"));
    btnRegister->setMinimumSize(120, 30);
    actvtyndctr1 = new QProgressBar(pnlReg);
    actvtyndctr1->setObjectName(QStringLiteral("actvtyndctr1"));
    actvtyndctr1->setRange(0, 0);
    actvtyndctr1->setTextVisible(false);
    actvtyndctr1->setFixedSize(120, 8);
    actvtyndctr1->hide();

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnRegister);
    buttonRow->addStretch();
    auto* indicatorRow = new QHBoxLayout;
    indicatorRow->addStretch();
    indicatorRow->addWidget(actvtyndctr1);
    indicatorRow->addStretch();
    panelLayout->addLayout(buttonRow);
    panelLayout->addLayout(indicatorRow);
}

TfrmRegPost::~TfrmRegPost() {
    // Escape and the close box are blocked while sending, so this covers the form being destroyed
    // some other way; the hand-over is not deleted here.
    if (mSending)
        new RegistrationHandOver(mAdapter, mPendingUserName, mPendingPassword);
}

void TfrmRegPost::reject() {
    // Escape and the close box: the result of a registration under way is awaited.
    if (mSending)
        return;
    QDialog::reject();
}

void TfrmRegPost::FormCreate() {
    FillProvinces();
    cboCity->clear();
    // Until the member picks a province, the city list holds only the default province's first
    // city, already selected.
    cboCity->addItem(ProvinceCityTable::citiesOf(ProvinceCityTable::DefaultProvinceIndex).front());
    cboCity->setCurrentIndex(0);
    mAdapter.SetRegPostHwnd(mReceiver->handle());
    ColourHelp();
    const QRect area = ScreenFit::usableArea(this);
    // A 1024 by 768 area stands in when ScreenFit reports an empty one.
    FitToScreen(area.isEmpty() ? QRect(0, 0, 1024, 768) : area);
}

void TfrmRegPost::FillProvinces() {
    cboProvince->clear();
    cboProvince->addItems(ProvinceCityTable::provinceNames());
    cboProvince->setCurrentIndex(ProvinceCityTable::DefaultProvinceIndex);
}

void TfrmRegPost::cboProvinceChange() {
    const int index = cboProvince->currentIndex();
    cboCity->clear();
    // An index outside the table leaves the city list empty, which "确定" then refuses.
    if (index < 0 || index >= ProvinceCityTable::ProvinceCount)
        return;
    cboCity->addItems(ProvinceCityTable::citiesOf(index));
    // The member picks the city; an empty one is refused at "确定".
    cboCity->setCurrentIndex(-1);
}

void TfrmRegPost::ColourHelp() {
    const QStringList lines = RegistrationTexts::helpLines();
    // Each help line becomes one text block, so line i is block i below.
    edtHelp->setPlainText(lines.join(QLatin1Char('\n')));
    writeLog(LogLevel::Debug, kTagRegister,
             "edtHelp lines=" + QByteArray::number(edtHelp->document()->blockCount()));
    for (int i = 0; i < lines.size(); ++i) {
        const RegistrationTexts::HelpMark mark = RegistrationTexts::helpMark(i);
        // helpMark picks red bold or blue bold for line i; unmarked lines keep the plain format.
        if (mark == RegistrationTexts::HelpMark::None)
            continue;
        const QTextBlock block = edtHelp->document()->findBlockByNumber(i);
        writeLog(LogLevel::Debug, kTagRegister,
                 "edtHelp lineIndex= " + QByteArray::number(i) +
                     ",start=" + QByteArray::number(block.position()) +
                     ",len=" + QByteArray::number(block.length() - 1));
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(mark == RegistrationTexts::HelpMark::RedBold ? QColor(255, 0, 0)
                                                                          : QColor(0, 0, 255));
        format.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(format);
    }
}

void TfrmRegPost::setClientWidth(int width) {
    const bool scrolling = scrlbx1->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    // Room for the scroll bar, so the panel is not cut off on the right.
    const int bar = scrolling ? scrlbx1->verticalScrollBar()->sizeHint().width() : 0;
    setFixedWidth(width + bar);
}

void TfrmRegPost::FitToScreen(const QRect& area) {
    const QSize screen = area.size();
    writeLog(LogLevel::Debug, kTagRegister,
             "Screen->Height = " + QByteArray::number(screen.height()) +
                 ",Screen->Width = " + QByteArray::number(screen.width()));
    // Any open help closes first, so the fit is worked out for the form alone.
    if (!pnlHelp->isHidden()) {
        pnlHelp->hide();
        pnlHelp->setEnabled(false);
    }
    int height = RegPanelHeight;
    int top = 0;
    // An area whose height is at most SmallScreenHeight gets a scrolling form 100 pixels shorter
    // than the area (a 768-high area gives 668); a taller one gets the full RegPanelHeight,
    // centred vertically.
    mScrollingForm = screen.height() <= SmallScreenHeight;
    if (!mScrollingForm) {
        scrlbx1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        top = (screen.height() - height) / 2;
    } else {
        height = screen.height() - 100;
        scrlbx1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    setFixedHeight(height);
    // Height and width are set before fitAt reads width(), so the horizontal centring uses the new
    // width.
    setClientWidth(RegPanelWidth);
    // From the area's own corner: a panel at the top or the left of the screen takes its part.
    ScreenFit::fitAt(this, area.topLeft() + QPoint((screen.width() - width()) / 2, top), false);
}

void TfrmRegPost::btnHelpClick() {
    // Closing restores the scroll policy FitToScreen chose and the form's own width.
    if (!pnlHelp->isHidden()) {
        pnlHelp->hide();
        pnlHelp->setEnabled(false);
        scrlbx1->setVerticalScrollBarPolicy(mScrollingForm ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
        setClientWidth(RegPanelWidth);
        return;
    }
    // Beside the form where the screen has room for both; where it has not (a laptop at 150 %),
    // below the form in its scrolling area, as wide as the form, scrolled into view.
    const int bar = scrlbx1->verticalScrollBar()->sizeHint().width();
    const bool beside = ScreenFit::room(this).width() >= RegPanelWidth + HelpPanelWidth + bar;
    mPanels->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (beside) {
        pnlHelp->setFixedSize(HelpPanelWidth, RegPanelHeight);
    } else {
        scrlbx1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Below the form it takes the form's width and at least LeastHelpHeight, or the current
        // window height if that is taller.
        pnlHelp->setFixedSize(RegPanelWidth, std::max(LeastHelpHeight, height()));
    }
    pnlHelp->setEnabled(true);
    pnlHelp->show();
    setClientWidth(RegPanelWidth + (beside ? HelpPanelWidth : 0));
    writeLog(LogLevel::Info, kTagRegister,
             beside ? "help opened beside the form" : "help opened below the form");
    if (!beside) {
        // Once the scrolling area knows the form's new height.
        QTimer::singleShot(0, this, [this] {
            // The member may close the help before this runs, so it checks again.
            if (!pnlHelp->isHidden())
                scrlbx1->ensureWidgetVisible(pnlHelp, 0, 0);
        });
    }
}

// Values are read as typed, untrimmed; every check is left to RegistrationRules::Check.
RegistrationInput TfrmRegPost::readInput() const {
    RegistrationInput in;
    in.userName = edtUserName->text();
    in.password = edtPassword->text();
    in.confirmPassword = edtConfirmPassword->text();
    in.typeIndex = rgType->itemIndex();
    in.realName = edtRealName->text();
    in.sexIndex = rgSex->itemIndex();
    in.cardNo = edtCardNo->text();
    in.province = cboProvince->currentText();
    in.city = cboCity->currentText();
    in.tel = edtTel->text();
    in.telExt = edtTelExt->text();
    in.mobile1 = mMobiles.number[0]->text();
    in.shift1Index = mMobiles.shift[0]->itemIndex();
    in.mobile2 = mMobiles.number[1]->text();
    in.shift2Index = mMobiles.shift[1]->itemIndex();
    in.mobile3 = mMobiles.number[2]->text();
    in.shift3Index = mMobiles.shift[2]->itemIndex();
    in.addr = edtAddr->text();
    in.company = edtCompany->text();
    in.url = edtUrl->text();
    in.refundRule = edtRefundRule->toPlainText();
    in.balanceCycle = edtBalanceCycle->toPlainText();
    return in;
}

void TfrmRegPost::btnRegisterClick() {
    MiscUtil* util = MiscUtil::instance();
    // With no MiscUtil the device id is empty and Check receives it as such.
    const QString deviceId = util ? util->GetDeviceId() : QString();
    userinfo_tag user;
    // An empty return means the input passed and user has been filled in; any other text is the
    // message to show.
    const QString failed = RegistrationRules::Check(readInput(), deviceId, user);
    if (!failed.isEmpty()) {
        InfoBox::info(failed);
        return;
    }
    writeLog(LogLevel::Debug, kTagRegister, "uinfo.usertype=" + QByteArray::number(user.usertype));
    // Kept until the result arrives, so OnWebResult or a hand-over can save the new login.
    mPendingUserName = user.username;
    mPendingPassword = user.password;
    mAdapter.RegAccount(user);
    setSending(true);
}

void TfrmRegPost::btnCheckUsernameClick() {
    // The name that would be registered: trimmed, and under the registration's rules.
    const QString name = edtUserName->text().trimmed();
    const QString failed = RegistrationRules::CheckNameForLookup(name);
    if (!failed.isEmpty()) {
        InfoBox::info(failed);
        return;
    }
    // The answer comes back as MSG_CHECK_USER_RESULT with lParam non-zero when the name is taken.
    mAdapter.CheckUser(name);
}

void TfrmRegPost::OnWebResult(const MessageEvent& message) {
    if (message.message == MSG_CHECK_USER_RESULT) {
        InfoBox::info(message.lParam != 0 ? QStringLiteral("用户名已被注册")
                                          : QStringLiteral("用户名可用"));
        return;
    }
    // MSG_REGISTER_RESULT; a refusal has been shown by the adapter already.
    if (!mSending) {
        // The registration of a form that went before this one was opened.
        if (RegistrationHandOver* handOver = RegistrationHandOver::waiting())
            handOver->take(message.lParam);
        return;
    }
    // Taken out so the password does not stay in the form after the result.
    const QString userName = std::exchange(mPendingUserName, {});
    const QString password = std::exchange(mPendingPassword, {});
    // Cleared before the status test, so a refusal leaves the form enabled for corrections.
    setSending(false);
    if (message.lParam != 0)
        return;
    keepRegistration(userName, password);
    accept();
}

void TfrmRegPost::setSending(bool sending) {
    mSending = sending;
    actvtyndctr1->setVisible(sending);
    // Disabling the scroll area disables every field and button in it, "确定" included, until the
    // result comes.
    scrlbx1->setEnabled(!sending);
}
