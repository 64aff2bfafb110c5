// What a member sees of the program's look: drop-down lists, message boxes, captions, password
// boxes, with the application set up as the program sets it up.
#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "core/MiscUtil.h"
#include "gui/DesktopServices.h"
#include "gui/account/FileChooser.h"
#include "gui/board/HistoryBox.h"
#include "gui/board/TfrmConfig.h"
#include "gui/main/TfrmLogin.h"
#include "gui/widgets/DrawGrid.h"
#include "tests/gui/DropDownCheck.h"
#include "tests/gui/MainWindowFixture.h"
#include "tests/gui/MemberPath.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using TestSupport::waitFor;

namespace {

// How far apart two colours are (sum of the channels' differences, 0..765).
int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

// Opens the list of `box` as a member does (a click on its arrow), moves the highlight one row
// down with the keyboard and checks the open list as painted: the highlighted row stands out
// from the other rows, and its text stands out from the highlight.
void expectReadableHighlight(QComboBox* box, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_GE(box->count(), 3);
    box->setCurrentIndex(0);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect arrow =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->window()->isVisible(); }))
        << "the list did not open";
    MemberPath::pressKey(Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1) << "the list does not have the keyboard";

    const QImage image = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int x, int y) { return image.pixel(int(x * ratio), int(y * ratio)); };
    const QRect current = list->visualRect(list->currentIndex());
    const QRect other = list->visualRect(list->model()->index(2, box->modelColumn()));
    ASSERT_FALSE(current.isEmpty());
    // Right of the text there is only the row's background.
    const int x = qMin(current.right(), list->viewport()->width() - 1) - 4;
    const QRgb highlight = pixel(x, current.center().y());
    const QRgb plain = pixel(x, other.center().y());
    EXPECT_GT(distance(highlight, plain), 150)
        << "highlight " << qPrintable(QColor(highlight).name()) << ", other rows "
        << qPrintable(QColor(plain).name());
    // Inside the row, clear of any frame drawn around it.
    int textPixels = 0;
    for (int y = current.top() + 3; y < current.bottom() - 2; ++y) {
        for (int px = current.left() + 3; px < x; ++px) {
            if (distance(pixel(px, y), highlight) > 200)
                ++textPixels;
        }
    }
    EXPECT_GT(textPixels, 20) << "the highlighted row's text cannot be told from its highlight";
    box->hidePopup();
}

class LookTest : public ::testing::Test {
protected:
    void SetUp() override { MemberPath::setUpApplication(); }
};

// The settings dialog with what it edits: its own data file (named by `file`), the two grids and
// the sound action.
struct SettingsDialog {
    explicit SettingsDialog(const QString& file)
        : settings(TestSupport::tempRoot() + QStringLiteral("/") + file) {}
    LocalDataStore settings;
    GlobalValUtil globals;
    DrawGrid listGrid;
    DrawGrid searchGrid;
    QAction sound;
    TfrmConfig config{settings, &listGrid, &searchGrid, &sound, &globals};
};

TEST_F(LookTest, DropDownListsShowTheHighlightedRowReadably) {
    // The settings dialog's lists.
    SettingsDialog settingsDialog(QStringLiteral("LocalData-look"));
    TfrmConfig& config = settingsDialog.config;
    ASSERT_TRUE(MemberPath::showAndActivate(&config));
    expectReadableHighlight(config.cboFontSize, QStringLiteral("font list"));
    expectReadableHighlight(config.cboPadding, QStringLiteral("padding list"));
    config.hide();

    // The search box with its history: a list that can be typed into.
    QWidget bar;
    auto* history = new QComboBox(&bar);
    history->setEditable(true);
    history->setGeometry(4, 4, 240, 26);
    HistoryBox::SetEntries(*history, {QStringLiteral(u"上海 北京"), QStringLiteral(u"钢材"),
                                      QStringLiteral(u"冷链,重庆"), QStringLiteral(u"拼箱 宁波")});
    bar.resize(300, 40);
    ASSERT_TRUE(MemberPath::showAndActivate(&bar));
    expectReadableHighlight(history, QStringLiteral("search history"));
}

TEST_F(LookTest, TheSettingsListsShowTheirItemsWhole) {
    SettingsDialog settingsDialog(QStringLiteral("LocalData-whole"));
    TfrmConfig& config = settingsDialog.config;
    ASSERT_TRUE(MemberPath::showAndActivate(&config));
    int checked = 0;
    EXPECT_EQ(DropDownCheck::clippedItems(&config, &checked).toStdString(), "");
    EXPECT_EQ(checked, 3);
}

TEST_F(LookTest, BoxButtonsReadInChinese) {
    const struct {
        int flags;
        QList<QPair<QMessageBox::StandardButton, QString>> buttons;
    } cases[] = {
        {MessageBoxService::Ok | MessageBoxService::Information,
         {{QMessageBox::Ok, QStringLiteral(u"确定")}}},
        {MessageBoxService::OkCancel | MessageBoxService::Question,
         {{QMessageBox::Ok, QStringLiteral(u"确定")},
          {QMessageBox::Cancel, QStringLiteral(u"取消")}}},
        {MessageBoxService::YesNo | MessageBoxService::Information,
         {{QMessageBox::Yes, QStringLiteral(u"是")}, {QMessageBox::No, QStringLiteral(u"否")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The box the program's sink shows for the request.
        std::unique_ptr<QMessageBox> box(
            makeMessageBox({QStringLiteral(u"确定要提交吗? "), QStringLiteral(u"提示"), c.flags}));
        ASSERT_TRUE(MemberPath::showAndActivate(box.get()));
        EXPECT_EQ(box->buttons().size(), c.buttons.size());
        for (const auto& [which, text] : c.buttons) {
            QAbstractButton* button = box->button(which);
            ASSERT_NE(button, nullptr);
            // A mnemonic may follow the text ("是(&Y)").
            QString shown = button->text();
            shown.remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(u'&');
            EXPECT_EQ(shown.toStdString(), text.toStdString());
        }
    }
}

// A window manager's title bar shows the caption beside the window's icon and buttons and elides
// what does not fit ("···"). Measured with openbox's default theme and title font (sans, 8
// points, bold): the icon, three buttons and the label's margins take 108 pixels of a box.
TEST_F(LookTest, BoxesAreWideEnoughForTheirCaptions) {
    constexpr int kFrameTakes = 108;
    QFont titleFont(QStringLiteral("Sans"), 8);
    titleFont.setBold(true);
    const struct {
        const char* caption;
        const char* text;
    } cases[] = {
        {"提示", "网络异常"},
        {"提醒", "OK"},
        {"温馨提示：", "网络异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromUtf8(c.caption);
        std::unique_ptr<QMessageBox> box(
            makeMessageBox({QString::fromUtf8(c.text), caption,
                            MessageBoxService::Ok | MessageBoxService::Information}));
        ASSERT_TRUE(MemberPath::showAndActivate(box.get()));
        const int needed = QFontMetrics(titleFont).horizontalAdvance(caption) + kFrameTakes;
        EXPECT_GE(box->width(), needed);
    }
}

// Qt's file dialog (the certification's "选择图片") writes its files' dates as the program's
// Chinese locale does, not as the system's.
TEST_F(LookTest, QtsFileDialogWritesDatesInChinese) {
    const QString folder = TestSupport::tempRoot() + QStringLiteral("/look-pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile picture(folder + QStringLiteral("/货物.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(1536, 'x'));
    ASSERT_TRUE(picture.flush());
    const QDateTime modified(QDate(2024, 3, 5), QTime(14, 7));
    ASSERT_TRUE(picture.setFileTime(modified, QFileDevice::FileModificationTime));
    picture.close();

    const auto dialog = FileChooser::makePictureDialog(nullptr);
    dialog->setDirectory(folder);
    dialog->setViewMode(QFileDialog::Detail);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    QModelIndex row;
    ASSERT_TRUE(waitFor([&] {
        const QModelIndex root = view->rootIndex();
        for (int i = 0; i < view->model()->rowCount(root); ++i) {
            if (view->model()->index(i, 0, root).data().toString() == QStringLiteral("货物.png"))
                row = view->model()->index(i, 0, root);
        }
        return row.isValid();
    })) << "the dialog does not list the picture";
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString date = row.siblingAtColumn(3).data().toString();
    EXPECT_EQ(date.toStdString(), chinese.toString(modified, QLocale::ShortFormat).toStdString());
    EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
    EXPECT_EQ(row.siblingAtColumn(1).data().toString().toStdString(),
              chinese.formattedDataSize(1536).toStdString());
    dialog->reject();
}

// The same dialog names a folder's type in Chinese, and each column of its list is as wide as its
// widest entry and its caption, whatever the dialog's width (Qt sized the date column once for a
// short English date: a Chinese one was cut).
TEST_F(LookTest, QtsFileDialogShowsEachColumnWholeInChinese) {
    const QString folder = TestSupport::tempRoot() + QStringLiteral("/look-columns");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/单据")));
    QFile picture(folder + QStringLiteral("/集装箱照片.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(2048, 'x'));
    ASSERT_TRUE(picture.flush());
    // The widest dates have two-digit months and days.
    ASSERT_TRUE(picture.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(14, 19)),
                                    QFileDevice::FileModificationTime));
    picture.close();

    const auto dialog = FileChooser::makePictureDialog(nullptr);
    dialog->setDirectory(folder);
    dialog->setViewMode(QFileDialog::Detail);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog.get()));
    auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    const QModelIndex root = view->rootIndex();
    ASSERT_TRUE(waitFor([&] { return view->model()->rowCount(root) == 2; }))
        << "the dialog does not list the folder and the picture";
    QModelIndex folderRow;
    for (int i = 0; i < 2; ++i) {
        if (view->model()->index(i, 0, root).data().toString() == QStringLiteral("单据"))
            folderRow = view->model()->index(i, 0, root);
    }
    ASSERT_TRUE(folderRow.isValid());
    EXPECT_EQ(folderRow.siblingAtColumn(2).data().toString().toStdString(), "文件夹");
    QHeaderView* header = view->header();
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (int column = 0; column < header->count(); ++column) {
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_FALSE(caption.contains(latin)) << caption.toStdString();
    }

    // At the dialog's own width and much wider: size, type and date whole.
    for (const int width : {dialog->width(), 1100}) {
        SCOPED_TRACE(width);
        dialog->resize(width, dialog->height());
        ASSERT_TRUE(waitFor([&] { return dialog->width() == width; }));
        QCoreApplication::processEvents();
        for (int column = 1; column < header->count(); ++column) {
            SCOPED_TRACE(column);
            const int needed =
                std::max(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column),
                         header->sectionSizeHint(column));
            EXPECT_GE(header->sectionSize(column), needed);
        }
    }
    dialog->reject();
}

// A file's size is "大小" in both file dialogs: Qt's "体积" reads as a cargo's volume. Saving the
// promise letter proposes its name, so Enter alone saves it as "承诺书.doc" in the folder shown.
TEST_F(LookTest, QtsFileDialogSaysSizeAndProposesThePromiseLettersName) {
    const QString folder = TestSupport::tempRoot() + QStringLiteral("/look-save");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile other(folder + QStringLiteral("/运单.doc"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(700, 'd'));
    other.close();

    const auto pictures = FileChooser::makePictureDialog(nullptr);
    const auto document = FileChooser::makeDocumentDialog(nullptr);
    for (QFileDialog* dialog : {pictures.get(), document.get()}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->setDirectory(folder);
        dialog->setViewMode(QFileDialog::Detail);
        ASSERT_TRUE(MemberPath::showAndActivate(dialog));
        auto* view = dialog->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        QStringList captions;
        for (int column = 0; column < view->header()->count(); ++column)
            captions.append(view->model()->headerData(column, Qt::Horizontal).toString());
        EXPECT_EQ(captions.value(1).toStdString(), "大小");
        EXPECT_FALSE(captions.join(QLatin1Char(' ')).contains(QStringLiteral("体积")))
            << captions.join(QLatin1Char(' ')).toStdString();
        if (dialog == pictures.get())
            dialog->reject();
    }

    // The save dialog opens with the name in its name box, which has the keyboard.
    auto* name = qobject_cast<QLineEdit*>(MemberPath::focus());
    ASSERT_NE(name, nullptr) << "the keyboard is not in the name box";
    EXPECT_EQ(name->text().toStdString(), "承诺书.doc");
    MemberPath::pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !document->isVisible(); }));
    EXPECT_EQ(document->result(), QDialog::Accepted);
    EXPECT_EQ(document->selectedFiles(),
              QStringList{QDir(folder).filePath(QStringLiteral("承诺书.doc"))});
}

TEST_F(LookTest, QtsColourDialogReadsChinese) {
    // The settings dialog's "背景颜色" opens Qt's own colour dialog.
    SettingsDialog settingsDialog(QStringLiteral("LocalData-colour"));
    TfrmConfig& config = settingsDialog.config;
    ASSERT_TRUE(MemberPath::showAndActivate(&config));
    QStringList buttons;
    QStringList labels;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        look.stop();
        for (const QAbstractButton* button : dialog->findChildren<QPushButton*>())
            buttons.append(button->text());
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels.append(label->text());
        dialog->reject();
    });
    look.start();
    // Should the dialog not be found, the test must not wait for ever.
    QTimer::singleShot(10000, &config, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(config.btnSetBG, Qt::LeftButton);
    EXPECT_TRUE(buttons.contains(QStringLiteral(u"确定"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral(u"取消"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral(u"基本颜色(&B)")))
        << labels.join(u'|').toStdString();
}

TEST_F(LookTest, CaptionsAreTheWindowsOwnText) {
    // The platform appends a display name, when the program sets one, to every caption
    // ("提示 — Tovan"). None is set: the display name is whatever the application is called.
    const QString name = QCoreApplication::applicationName();
    EXPECT_EQ(name, QStringLiteral("Tovan"));
    QCoreApplication::setApplicationName(QStringLiteral("look-test"));
    const QString displayed = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(displayed.toStdString(), "look-test") << "a display name is set";
    // The window manager learns the program from its desktop file.
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("tovan"));
}

class LookLoginTest : public MainWindowFixture {};

TEST_F(LookLoginTest, TheSearchHistoryShowsEachSearchWhole) {
    MiscUtil* util = MiscUtil::instance();
    util->searchHistory = {
        QStringLiteral("上海浦东新区,宁波北仑港区,苏州工业园区,无锡新区 冷链拼箱 明天装货"),
        QStringLiteral("钢材"), QStringLiteral("天津港 散货 30吨 求车")};
    ASSERT_TRUE(util->SaveLocalData());
    openWindow();
    ASSERT_EQ(window->toolbar()->cboHisSearchList->count(), 3);
    EXPECT_EQ(DropDownCheck::clippedItems(window->toolbar()->cboHisSearchList).toStdString(), "");
}

TEST_F(LookLoginTest, APasswordShowsAsStars) {
    openWindow();
    TfrmLogin* dialog = waitForLoginDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(MemberPath::showAndActivate(dialog));
    // From the name to the password, as a member goes.
    for (int i = 0; i < 5 && MemberPath::focus() != dialog->txtUsername; ++i)
        MemberPath::pressKey(Qt::Key_Tab);
    ASSERT_EQ(MemberPath::focus(), dialog->txtUsername);
    MemberPath::typeText(QStringLiteral("alice"));
    MemberPath::pressKey(Qt::Key_Tab);
    auto* password = qobject_cast<QLineEdit*>(MemberPath::focus());
    ASSERT_NE(password, nullptr);
    ASSERT_EQ(password->echoMode(), QLineEdit::Password);
    MemberPath::typeText(QStringLiteral("pw-1"));
    EXPECT_EQ(password->text(), QStringLiteral("pw-1"));
    EXPECT_EQ(password->displayText().toStdString(), "****");
}

}  // namespace
