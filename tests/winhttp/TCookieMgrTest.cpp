// The cookie list.
#include "winhttp/TCookieMgr.h"

#include <gtest/gtest.h>

namespace {

// Attributes such as Path, domain, Secure, HttpOnly, Max-Age and version are not stored, nor are
// empty items or an item with no name; spaces around items are trimmed.
TEST(TCookieMgr, ItemsSetEntriesAndAttributesAreSkipped) {
    TCookieMgr cookies;
    EXPECT_TRUE(cookies.GetCookies().isEmpty());
    cookies.AddCookieSrc("sid=1; Path=/; domain=example.com; Secure; HttpOnly; =x; Max-Age=60");
    cookies.AddCookieSrc("  lang=zh;  ; version=1");
    EXPECT_EQ(cookies.GetCookies(), "sid=1; lang=zh");
    // Names match regardless of case: SID replaces the value of sid in place, keeping the stored
    // spelling and position.
    cookies.AddCookieSrc("SID=2");
    EXPECT_EQ(cookies.GetCookies(), "sid=2; lang=zh");
    // An empty value removes the cookie instead of storing it.
    cookies.AddCookie("lang=");
    EXPECT_EQ(cookies.GetCookies(), "sid=2");
    EXPECT_EQ(cookies.count(), 1);
}

// A past or unreadable expiry removes sid from the list instead of adding it; a future expiry or
// none replaces the old value in place.
TEST(TCookieMgr, ExpiryDecidesWhetherACookieStays) {
    struct Case {
        const char* name;
        const char* text;
        QString expected;
    } cases[] = {
        {"future expiry", "sid=new; expires=Tue, 31 Dec 2999 23:59:59 GMT", "keep=1; sid=new"},
        {"past expiry", "sid=new; expires=Thu, 01 Jan 1970 00:00:00 GMT", "keep=1"},
        {"unreadable expiry", "sid=new; expires=someday GMT", "keep=1"},
        {"no expiry", "sid=new", "keep=1; sid=new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCookieMgr cookies;
        cookies.AddCookieSrc("keep=1; sid=old");
        cookies.AddCookieSrc(QString::fromLatin1(c.text));
        EXPECT_EQ(cookies.GetCookies(), c.expected);
        // The removal applies to that text only.
        cookies.AddCookieSrc("later=1");
        EXPECT_TRUE(cookies.GetCookies().endsWith("later=1"));
    }
}

}  // namespace
