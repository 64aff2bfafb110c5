#pragma once

class QWidget;

// Fills the dialog hooks of the account area: own profile, member lookup, profile completion,
// online certification and a member's profile. Called by the start-up before the main window is
// created; every hook reaches the service through the main window's adapter and does nothing
// while there is none.
class AccountHooks {
public:
    static void install();

    // Profile completion, once per run: after a completed one the member is told to log in
    // again and nothing opens. Opens modally over `parent` otherwise.
    static void openFillUserinfo(QWidget* parent);
};
