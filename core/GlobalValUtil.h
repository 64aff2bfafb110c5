#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <mutex>

#include "core/LockedValue.h"
#include "core/LoginSession.h"
#include "core/SafeStringQueue.h"
#include "core/SearchKey.h"
#include "core/ServiceWatch.h"
#include "core/userinfo_tag.h"

class ChatThreadLink;

// Process-wide state shared by the windows, the message feed, the chat thread and the request
// workers. Created once at start-up (before MiscUtil) and never destroyed; tests may make their
// own instances.
//
// Fields that more than one thread touches are atomic or a LockedValue; the keyword list, the
// keys parameter and the search reply's user ids sit behind mKeyLock and are reached only through
// the operations below. Fields marked "UI thread" are written and read on the UI thread only.
class GlobalValUtil {
public:
    GlobalValUtil();
    GlobalValUtil(const GlobalValUtil&) = delete;
    GlobalValUtil& operator=(const GlobalValUtil&) = delete;

    // The process-wide instance; nullptr until createInstance() has run.
    static GlobalValUtil* instance();
    // Creates the process-wide instance on the first call; later calls return the same one.
    static GlobalValUtil* createInstance();

    // --- search state ---------------------------------------------------------------------
    std::atomic<qint32> mSearchMode{0};     // 0 single-group ("搜索"), 1 all-group ("串搜")
    std::atomic<bool> mIsSearching{false};  // the search panel is open
    // Current view: 1 all, 2 LCL, 3 bulk, 4 railway, 5 driver recruitment, 11 "飞箱",
    // 21 own messages, 22 own "飞箱" messages. Requests send mCurType - 1 as "type".
    std::atomic<qint32> mCurType{1};
    std::atomic<qint32> mWay{0};                   // 1 any keyword (single group), 2 every keyword
    std::atomic<qint32> mSearchApi{0};             // kSearchApiSearch or kSearchApiFastSearch
    static constexpr qint32 kSearchApiSearch = 1;  // "msg/search"
    static constexpr qint32 kSearchApiFastSearch = 2;  // "msg/fast_search"

    // --- member -----------------------------------------------------------------------------
    // The logged-in member. A login reply replaces it as a whole (set), so readers on other
    // threads (the log writer reads `role`) never see a half-written record.
    LockedValue<userinfo_tag> mUserInfo;
    // The member's login as the service sees it: the feed and the dispatcher stop counting on it
    // once the service refuses its token, until the next login.
    LoginSession mLoginSession;
    // Whether the service answers: every answered request of the feed or the dispatcher says so.
    ServiceWatch mServiceWatch;

    // --- UI-thread state ---------------------------------------------------------------------
    qint32 mSelectedPostId = -1;  // UI thread; id of the selected row, -1 none
    bool mFirstPublish = true;    // UI thread
    QDateTime mLastPublishTime;   // UI thread; invalid until the first publish
    // UI thread: the chat thread while the main window's chat session runs one (set after the
    // first login, kept through later logins, null again once the session stops it). The session
    // checks here that one chat thread runs at most; the chat window gets it from the session.
    ChatThreadLink* mChatThread = nullptr;
    QString mChatPostText;        // UI thread
    bool mProfileFilled = false;  // UI thread
    // UI thread: the member the last chat about a freight message was opened with, and that
    // message's text then; a chat window shows the text only in the conversation with him.
    QString mChatPostPeer;
    QString mChatPostPeerText;

    // --- feed and chat ---------------------------------------------------------------------
    std::atomic<quint32> mMsgThreadId{0};  // queue id of the feed's message thread
    std::atomic<bool> mAutoScroll{true};   // live scrolling ("滚动")
    std::atomic<bool> mListAtTop{true};    // the list grid shows its first row
    SafeStringQueue mPushQueue;            // bodies of pushes of types 2, 3 and 4

    // --- results of web requests (written by a worker before it posts its message) ----------
    LockedValue<QByteArray> mNewVersion;     // "version_code" of the last update check
    LockedValue<QByteArray> mGifAdvertPath;  // local path of the downloaded advert picture
    std::atomic<qint64> mChatLogCursor{0};   // "messageId" of the last chat-log item
    LockedValue<QString> mTopAdvUrl;         // "topAdvUrl" of the last text-advert reply

    // --- push holder ---------------------------------------------------------------------------
    // The oldest pushed text not yet taken; the empty text when none is left.
    QString PopPushText();

    // --- keyword rules -------------------------------------------------------------------------
    // True when no character of the text is in the forbidden punctuation set.
    static bool CheckForbiddenChars(QStringView text);
    // Replaces the keyword list by the groups of the text (sorted case-insensitively, duplicates
    // dropped) and empties the keys parameter. False when there are more than 8 groups or a group
    // is longer than 11 characters; the list then holds the refused groups.
    bool SetKeys(const QString& text);
    // Builds the keys parameter ("&keys%5B0%5D=..." per keyword) from the keyword list; an empty
    // list leaves it unchanged.
    void BuildKeysParam();
    QString GetKeysParam() const;
    // Appends one SearchKey for the first occurrence of each keyword in `lowerText` (a text the
    // caller has lower-cased). The caller sorts the list if it needs to.
    void FindKeyPositions(const QString& lowerText, QList<SearchKey>& list) const;
    // Keywords of 5 to 12 characters that read as a 64-bit integer (phone and member numbers).
    static bool IsNumberKey(QStringView keyword);
    // Mode 1: some keyword occurs in the text; mode 2: every keyword occurs (and there is one);
    // number keywords are not looked for. Any other mode: false.
    bool MatchKeys(const QString& text, qint32 mode) const;
    // True when the id is among the user ids of the last search reply.
    bool ContainsId(qint32 id) const;
    // 0 any kind may be published, 1 every kind but "飞箱", 2 only "飞箱".
    qint32 GetPublishKindRule() const;
    static bool IsPrivilegedRole(qint32 role) { return role == 3; }

    // The keyword list, a copy taken under the lock.
    QStringList KeyList() const;
    // The user ids of the search reply: emptied when a search starts, replaced from a reply.
    void ClearSearchUserIds();
    void SetSearchUserIds(const QList<qint32>& ids);
    QList<qint32> SearchUserIds() const;
    // The logged-in member's role (0 before any login).
    qint32 CurrentRole() const;

    // The groups of a search text in the order typed, before sorting and de-duplication (the
    // delimited-text rule: "," separates, blanks and control characters separate and are
    // skipped, "\"" quotes a group).
    static QStringList SplitKeyText(QStringView text);

private:
    struct KeyForm {
        QString lower;  // the keyword, lower-cased
        bool isNumber;  // IsNumberKey: skipped by MatchKeys
    };

    static int CompareKeys(const QString& a, const QString& b);

    mutable std::mutex mKeyLock;  // guards mKeyList, mKeyForms, mKeysParam, mSearchUserIds
    QStringList mKeyList;
    QList<KeyForm> mKeyForms;  // parallel to mKeyList
    QString mKeysParam;
    QList<qint32> mSearchUserIds;

    static std::atomic<GlobalValUtil*> sInstance;
};
