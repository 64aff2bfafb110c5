#pragma once

#include "webapi/Webapi_getSelfMsgs.h"
#include "webapi/repeatpostinfo_tag.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class MessageReceiver;
class QTimer;
class WebNormalAdapter;

// After a publish whose first result was unknown has ended, the member's newest messages are
// looked at a while longer, without a screen: a service slower still may store the text after
// the check said "not published", or store one upload twice. Only copies stored after that
// "发布" count (ids above the newest copy there was before it), and the copies a repeat schedule
// of the same text has made are the schedule's, never doubles: when the newest messages hold more
// than one copy, the member's repeat posts tell how many the schedules explain. The looks keep
// their own schedule, whatever the windows show meanwhile. Its requests name this object, so their
// answers reach it and nobody else.
class CopyWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The pauses before each look, each from the one before.
        QList<int> delaysMs = {60000, 120000, 300000};
        // No list of repeat posts within this time: the copies are not judged at this look.
        int listTimeoutMs = 60000;
        // Starts one of the pauses above (default: the timer itself).
        std::function<void(QTimer& timer, int ms)> startTimer;
    };

    CopyWatch(WebNormalAdapter& adapter, Options options, QObject* parent = nullptr);

    // Watches the text of kind `type`: `keep` is the message known to be the publication (0:
    // none yet), `after` the newest id that was there before the publish (0: any copy counts).
    void start(const QString& text, int type, qint32 keep, qint32 after);
    // The publication turned out to be `id` (kept unless the watch knows one already).
    void keep(qint32 id);
    void stop();
    bool watching() const { return !mText.isEmpty(); }
    QString text() const { return mText; }
    int type() const { return mType; }

    // The member said yes: removes the messages `ids` of kind `type`.
    void removeCopies(const QList<qint32>& ids, int type);

    // The ids of the copies of `text` among `newest` above `after`, oldest first.
    static QList<qint32> copiesAfter(const QList<SelfMsg>& newest, const QString& text,
                                     qint32 after);
    // How many copies of `text` the repeat schedules `posts` have made so far.
    static int scheduledCopies(const QList<repeatpostinfo_tag>& posts, const QString& text);
    // The copies beyond the one kept and those the schedules explain, oldest first (the double
    // of a slow upload is stored next to it; a schedule's copies come later).
    static QList<qint32> extraCopies(const QList<qint32>& copies, qint32 keep, int scheduled);

signals:
    // The text told "not published" was stored after all: the windows say so.
    void lateCopy(const QString& text);
    // Copies beyond what the publish and its schedules explain: the windows ask whether to
    // remove them (removeCopies).
    void doubles(const QString& text, const QList<qint32>& extra, int type);

private:
    void schedule();
    void look();
    void onNewest(qint32 status);
    void onRepeatList(bool answered);
    void startTimer(QTimer* timer, int ms);
    static qint32 userId();

    WebNormalAdapter& mAdapter;
    Options mOptions;
    MessageReceiver* mReceiver = nullptr;
    QString mText;
    int mType = 0;
    qint32 mKeep = 0;
    qint32 mAfter = 0;
    int mDone = 0;
    // The copies of the last look, while the repeat posts are read to judge them.
    QList<qint32> mCopies;
    bool mReadingList = false;
    QTimer* mTimer = nullptr;
    QTimer* mListTimer = nullptr;
};
