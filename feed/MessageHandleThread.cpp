/*
 * Turns thread messages into feed demands on one thread. Grid scrolls become list or search page
 * demands, with the top row from lParam and the view from wParam. A push for new messages becomes
 * a new-message demand only while auto-scroll is on. Update pushes take their bodies from the
 * shared push queue, one per message. run blocks on the queue until a stop request closes it.
 */
#include "feed/MessageHandleThread.h"

#include "core/Constants.h"
#include "core/GlobalValUtil.h"
#include "core/Log.h"
#include "core/Messages.h"
#include "feed/WebdataAdapter.h"

MessageHandleThread::MessageHandleThread(WebdataAdapter& adapter) : mAdapter(adapter) {}

MessageHandleThread::~MessageHandleThread() {
    stop();
}

void MessageHandleThread::HandleMessage(const ThreadMessage& message) {
    GlobalValUtil& globals = mAdapter.Globals();
    switch (message.message) {
        case MSG_PUSH_NEW_MSG:
            if (globals.mAutoScroll.load()) {
                writeLog(LogLevel::Debug, Const::kLogAdapter, QStringLiteral("rev new msg."));
                // mCurType holds the view code, and demands carry the view code minus one.
                mAdapter.RequestPushedNewData(globals.mCurType.load() - 1);
            }
            break;
        case MSG_PUSH_RETRIEVE_INIT_DATA:
            mAdapter.RequestInitData();
            break;
        case MSG_LIST_TOP_ROW_CHANGED:
            mAdapter.RequestUserData(qint32(message.lParam), qint32(message.wParam), false, false);
            break;
        case MSG_SEARCH_TOP_ROW_CHANGED:
            mAdapter.RequestUserData(qint32(message.lParam), qint32(message.wParam), false, true);
            break;
        case MSG_PUSH_UPDATE_DEAL:
        case MSG_PUSH_UPDATE_DELETE:
        case MSG_PUSH_UPDATE_TYPE:
            writeLog(LogLevel::Debug, Const::kLogAdapter, QStringLiteral("rev update msg."));
            handlePostUpdate();
            break;
        default:
            break;
    }
}

int MessageHandleThread::ProcessPending() {
    int handled = 0;
    ThreadMessage message;
    // Without a running thread this drains the queue on the caller, stopping when peek finds
    // nothing left.
    while (mQueue.peek(message, true)) {
        HandleMessage(message);
        ++handled;
    }
    return handled;
}

void MessageHandleThread::handlePostUpdate() {
    mAdapter.ApplyUpdatePush(mAdapter.Globals().mPushQueue.Pop());
}

void MessageHandleThread::onStopRequested() {
    mQueue.close();
}

void MessageHandleThread::run() {
    ThreadMessage message;
    // get returns false once onStopRequested has closed the queue, which ends the loop even while
    // it is blocked waiting.
    while (!isStopRequested() && mQueue.get(message))
        HandleMessage(message);
}
