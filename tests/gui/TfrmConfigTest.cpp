/*
 * Tests the settings dialog TfrmConfig over a LocalDataStore, two DrawGrids, a checkable QAction
 * and a GlobalValUtil. The fixture builds the dialog over these members and gives it a colour
 * chooser that returns nextColour, so the colour buttons run without a modal dialog. Tests either
 * preset the store before open() and read the dialog's controls, or drive the controls through
 * pick() and click() and then read back the store, grids and action. The dialog shows the stored
 * values it finds when it is built, so presets must come before open().
 */
#include "gui/board/TfrmConfig.h"

#include "core/GlobalValUtil.h"
#include "core/LocalDataStore.h"
#include "gui/board/TColor.h"
#include "gui/widgets/DrawGrid.h"
#include "tests/gui/BoardScreenshots.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

class TfrmConfigTest : public ::testing::Test {
protected:
    // Both grids start on background 0xFEF4E7, the same colour the default scheme restores, so a
    // cancelled chooser and btnDefaultStyle can both be checked against it.
    void SetUp() override {
        soundAction.setCheckable(true);
        for (DrawGrid* grid : {&list, &search})
            grid->SetColor(TColor::toQColor(0xFEF4E7));
    }
    std::unique_ptr<TfrmConfig> open() {
        auto dialog =
            std::make_unique<TfrmConfig>(settings, &list, &search, &soundAction, &globals);
        // The chooser ignores the current colour and parent; an empty optional stands for a
        // cancelled choice, which leaves every colour as it was.
        dialog->setColorChooser([this](const QColor&, QWidget*) { return nextColour; });
        return dialog;
    }
    // The member picks item `index` of `box`.
    static void pick(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        // setCurrentIndex alone changes nothing in the settings (see
        // OpeningShowsTheStoredSettings); the dialog acts on activated, the signal a member's own
        // choice emits.
        emit box->activated(index);
    }

    // The store lives under the test support's temporary root, so ChangesSurviveASaveAndLoad can
    // write it and read it back.
    LocalDataStore settings{TestSupport::tempRoot() + QStringLiteral("/LocalData-config")};
    GlobalValUtil globals;
    DrawGrid list;
    DrawGrid search;
    QAction soundAction;
    std::optional<QColor> nextColour;
};

TEST_F(TfrmConfigTest, OpeningShowsTheStoredSettings) {
    settings.uiConfig.FontIndex = 9;
    settings.SetPaddingIndex(3);
    settings.SetWordSpaceIndex(5);
    settings.IsPlaySearchSound = true;
    settings.KeepRepeat = false;
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(u"系统设置"));
    // Stored font index 9 shows 楷体20, padding index 3 shows "12", word space index 5 shows "10".
    EXPECT_EQ(dialog->cboFontSize->currentText(), QStringLiteral(u"楷体20"));
    EXPECT_EQ(dialog->cboPadding->currentText(), "12");
    EXPECT_EQ(dialog->cboWordSpace->currentText(), "10");
    EXPECT_TRUE(dialog->chkSearchSound->isChecked());
    EXPECT_FALSE(dialog->chkKeepRepeat->isChecked());
    // A check box set from code ran its handler: the value is marked as the member's choice.
    EXPECT_TRUE(settings.SoundOptClick);
    EXPECT_TRUE(soundAction.isChecked());
    EXPECT_FALSE(settings.KeepRepeatClick);  // unchanged, so no click
    // Selecting from code changed nothing.
    EXPECT_EQ(list.font().pointSize(), QFont().pointSize());

    dialog->show();
    // The screenshot is taken only once the window is exposed, otherwise there would be nothing
    // painted to save.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_FALSE(BoardScreenshots::save(*dialog, QStringLiteral("board-settings")).isEmpty());
}

TEST_F(TfrmConfigTest, ListsFilledFromCodeSelectNothingWithoutASetting) {
    // An index past the 17 font items leaves the box with no selection (-1); it is not clamped to
    // the last item.
    settings.uiConfig.FontIndex = 40;  // outside the list
    auto dialog = open();
    EXPECT_EQ(dialog->cboFontSize->currentIndex(), -1);
    EXPECT_EQ(dialog->cboFontSize->count(), 17);
    EXPECT_EQ(dialog->cboPadding->count(), 7);
    EXPECT_EQ(dialog->cboWordSpace->count(), 11);
}

TEST_F(TfrmConfigTest, PaddingAndSpacingTakeTheNumberShown) {
    auto dialog = open();
    const std::pair<QString, int> paddings[] = {{"6", 6},   {"8", 8},   {"12", 12},
                                                {"16", 16}, {"20", 20}, {"24", 24}};
    // Each pick writes both the number shown, as pixels, and the item's index; for example word
    // space "14" is item 7.
    for (const auto& [shown, pixels] : paddings) {
        pick(dialog->cboPadding, dialog->cboPadding->findText(shown));
        EXPECT_EQ(settings.padding, pixels) << shown.toStdString();
        EXPECT_EQ(settings.uiConfig.PaddingIndex, dialog->cboPadding->currentIndex());
    }
    pick(dialog->cboWordSpace, dialog->cboWordSpace->findText("14"));
    EXPECT_EQ(settings.wordSpace, 14);
    EXPECT_EQ(settings.uiConfig.WordSpaceIndex, 7);
}

TEST_F(TfrmConfigTest, FontItemsSetNameSizeAndRowHeightOfBothGrids) {
    auto dialog = open();
    pick(dialog->cboFontSize, dialog->cboFontSize->findText(QStringLiteral(u"楷体28")));
    for (DrawGrid* grid : {&list, &search}) {
        EXPECT_EQ(grid->font().family(), QStringLiteral(u"楷体"));
        EXPECT_EQ(grid->font().pointSize(), 28);
        // Row height is twice the point size: 28 gives 56, and 12 gives 24 below.
        EXPECT_EQ(grid->DefaultRowHeight(), 56);
    }
    // 楷体28 is item 11 of the font list.
    EXPECT_EQ(settings.uiConfig.FontIndex, 11);
    pick(dialog->cboFontSize, 0);
    EXPECT_EQ(list.font().family(), QStringLiteral(u"宋体"));
    EXPECT_EQ(list.font().pointSize(), 12);
    EXPECT_EQ(list.DefaultRowHeight(), 24);
}

TEST_F(TfrmConfigTest, ColoursAndSchemes) {
    auto dialog = open();
    nextColour.reset();  // the member cancels
    dialog->btnSetBG->click();
    dialog->btnSetKeyColor->click();
    EXPECT_EQ(list.Color(), TColor::toQColor(0xFEF4E7));
    EXPECT_EQ(settings.uiConfig.KeyWordColor, 0xFF0000);

    nextColour = QColor(0x12, 0x34, 0x56);
    dialog->btnSetBG->click();
    dialog->btnSetColor->click();
    dialog->btnSetKeyColor->click();
    dialog->btnSetTelColor->click();
    EXPECT_EQ(list.Color(), *nextColour);
    EXPECT_EQ(search.FontColor(), *nextColour);
    // The store keeps red in the lowest byte, so the colour 12,34,56 (red, green, blue) is stored
    // as 0x563412.
    EXPECT_EQ(settings.uiConfig.KeyWordColor, 0x563412);
    EXPECT_EQ(settings.uiConfig.PhoneColor, 0x563412);

    dialog->btnGreenStyle->click();
    EXPECT_EQ(search.Color(), TColor::toQColor(0x008000));
    EXPECT_EQ(search.FontColor(), QColor(Qt::white));
    EXPECT_EQ(settings.uiConfig.KeyWordColor, 0x563412);  // the keyword colour stays
    dialog->btnBlackStyle->click();
    EXPECT_EQ(list.Color(), QColor(Qt::black));
    pick(dialog->cboFontSize, 5);
    // The default scheme also resets the font to item 0 and its stored index, undoing the pick of
    // item 5, and restores keyword 0xFF0000 and phone 0x80.
    dialog->btnDefaultStyle->click();
    EXPECT_EQ(list.Color(), TColor::toQColor(0xFEF4E7));
    EXPECT_EQ(list.FontColor(), QColor(Qt::black));
    EXPECT_EQ(settings.uiConfig.KeyWordColor, 0xFF0000);
    EXPECT_EQ(settings.uiConfig.PhoneColor, 0x80);
    EXPECT_EQ(dialog->cboFontSize->currentIndex(), 0);
    EXPECT_EQ(settings.uiConfig.FontIndex, 0);
}

TEST_F(TfrmConfigTest, CheckBoxesWriteTheirSettingWithItsMark) {
    settings.IsPlaySearchSound = false;
    auto dialog = open();
    EXPECT_FALSE(settings.SoundOptClick);
    dialog->chkSearchSound->click();
    EXPECT_TRUE(settings.IsPlaySearchSound);
    EXPECT_TRUE(settings.SoundOptClick);
    EXPECT_TRUE(soundAction.isChecked());
    dialog->chkKeepRepeat->click();  // stored true: the click turns it off
    EXPECT_FALSE(settings.KeepRepeat);
    EXPECT_TRUE(settings.KeepRepeatClick);
}

// The settings reach "LocalData" when the store saves: a fresh store reads them back.
TEST_F(TfrmConfigTest, ChangesSurviveASaveAndLoad) {
    auto dialog = open();
    pick(dialog->cboPadding, 5);
    pick(dialog->cboFontSize, 3);
    dialog->chkKeepRepeat->click();
    // A second store on the same localDataPath reads what was saved; padding item 5 is 20 pixels.
    ASSERT_TRUE(settings.SaveLocalData());
    LocalDataStore reloaded(settings.localDataPath);
    reloaded.LoadLocalData();
    EXPECT_EQ(reloaded.padding, 20);
    EXPECT_EQ(reloaded.uiConfig.FontIndex, 3);
    EXPECT_FALSE(reloaded.KeepRepeat);
}

}  // namespace
