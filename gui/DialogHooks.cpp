/*
 * One hooks table for the whole run, built on the first call and shared by every caller.
 */
#include "gui/DialogHooks.h"

DialogHooks& DialogHooks::instance() {
    static DialogHooks hooks;
    return hooks;
}
