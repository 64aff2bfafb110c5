#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>

// Holder of the message feed's form-body builders and of the parameter encoder. Created once at
// start-up and never destroyed; tests may make their own instances.
class ParaUtil {
public:
    ParaUtil() = default;
    ParaUtil(const ParaUtil&) = delete;
    ParaUtil& operator=(const ParaUtil&) = delete;

    // The process-wide instance; nullptr until createInstance() has run.
    static ParaUtil* instance();
    // Creates the process-wide instance on the first call; later calls return the same one.
    static ParaUtil* createInstance();

    // The parameter encoder: see FormEncoding.
    static QString ParamsEncode(QStringView text);

    // --- form bodies of the message-list requests ---------------------------------------------
    // Pairs "key=value" joined by "&" in a fixed key order. Numbers are decimal (with "-" when
    // negative); the token is percent-encoded like every form value, so a plain token goes out
    // as stored. `msgType` is the view code - 1; 20 (own messages) and 21 (own "飞箱" messages)
    // send the member's "userid" (and 21 "type" 4), every other view its own "type".
    // `keysParam` is GlobalValUtil::GetKeysParam(): "&keys%5B0%5D=..." per keyword.

    // List page: token, offset, limit, maxMsgId, startMaxMsgId.
    static QString GetDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                               qint32 maxMsgId, qint32 startMaxMsgId);
    // New messages: token, limit, startid.
    static QString GetNewDataPara(const QByteArray& token, qint32 limit, qint32 startId);
    // Search page: token, offset, limit, way, maxMsgId, startMaxMsgId, then the keys.
    static QString GetSearchBasePara(const QByteArray& token, qint32 offset, qint32 limit,
                                     qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                     const QString& keysParam);

    // Each base followed by its view part: own messages ("&userid="), own "飞箱" messages
    // ("&userid=" then "&type=4"), or another view ("&type=" msgType).
    static QString GetSelfDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                   qint32 maxMsgId, qint32 startMaxMsgId, qint32 userId);
    static QString GetSelfTypeDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                       qint32 maxMsgId, qint32 startMaxMsgId, qint32 userId);
    static QString GetTypeDataPara(const QByteArray& token, qint32 offset, qint32 limit,
                                   qint32 maxMsgId, qint32 startMaxMsgId, qint32 msgType);
    static QString GetSelfNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                      qint32 userId);
    static QString GetSelfTypeNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                          qint32 userId);
    static QString GetTypeNewDataPara(const QByteArray& token, qint32 limit, qint32 startId,
                                      qint32 msgType);
    static QString GetSelfSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                     qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                     const QString& keysParam, qint32 userId);
    static QString GetSelfTypeSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                         qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                         const QString& keysParam, qint32 userId);
    static QString GetTypeSearchPara(const QByteArray& token, qint32 offset, qint32 limit,
                                     qint32 way, qint32 maxMsgId, qint32 startMaxMsgId,
                                     const QString& keysParam, qint32 msgType);

    // The whole bodies the feed sends. A list or search page ends with "&total=" and
    // "&newTotal="; the new-message body ends with its view part.
    static QString GetDataParaByType(const QByteArray& token, qint32 offset, qint32 limit,
                                     qint32 maxMsgId, qint32 msgType, qint32 userId,
                                     qint32 startMaxMsgId, qint32 total, qint32 newTotal);
    static QString GetNewDataParaByType(const QByteArray& token, qint32 limit, qint32 startId,
                                        qint32 msgType, qint32 userId);
    static QString getSearchPara(const QByteArray& token, qint32 offset, qint32 limit, qint32 way,
                                 qint32 maxMsgId, qint32 msgType, qint32 userId,
                                 qint32 startMaxMsgId, qint32 total, qint32 newTotal,
                                 const QString& keysParam);

private:
    static std::atomic<ParaUtil*> sInstance;
};
