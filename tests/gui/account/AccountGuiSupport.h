#pragma once

#include "core/MiscUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/webapi/WebapiTestEnvironment.h"
#include "webapi/WebNormalAdapter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// What the account dialog tests share: the fake service behind one dispatcher, the recorded
// message boxes and screenshots into the build folder.
namespace AccountGuiSupport {

// Saves what the widget shows into the build folder's "screenshots" folder; returns the path.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    return path;
}

class AccountGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = &WebapiTestEnvironment::get();
        ASSERT_TRUE(env->ok());
        env->resetState();
        env->clearBoxes();
        util = MiscUtil::instance();
        savedLogin = util->localUserInfo;
        adapter = std::make_unique<WebNormalAdapter>();
    }

    void TearDown() override {
        adapter.reset();
        if (util) {
            util->localUserInfo = savedLogin;
            util->registeredNow = false;
            util->foundAccounts.set({});
        }
    }

    // The last box shown, or an empty request when none was.
    MessageBoxRequest lastBox() const {
        const QList<WebapiTestEnvironment::Box> boxes = env->boxes();
        return boxes.isEmpty() ? MessageBoxRequest{} : boxes.back().request;
    }
    QStringList boxTexts() const {
        QStringList texts;
        for (const WebapiTestEnvironment::Box& box : env->boxes())
            texts.append(box.request.text);
        return texts;
    }
    // Waits until `n` boxes have been shown in all.
    bool waitForBoxes(int n) const { return env->waitForBoxes(n); }

    template <class T>
    static T* child(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void setText(QWidget* parent, const char* name, const QString& text) {
        if (auto* edit = child<QLineEdit>(parent, name))
            edit->setText(text);
    }
    static void click(QWidget* parent, const char* name) {
        if (auto* button = child<QAbstractButton>(parent, name))
            button->click();
    }

    static QString screenshot(QWidget* widget, const QString& name) {
        return saveScreenshot(widget, name);
    }

    WebapiTestEnvironment* env = nullptr;
    MiscUtil* util = nullptr;
    LocalUserInfo savedLogin;
    std::unique_ptr<WebNormalAdapter> adapter;
};

}  // namespace AccountGuiSupport
