// The "LocalData" loader (LocalDataStore) on arbitrary file contents.
//
// Promises: a load never crashes and leaves either the file's settings or the defaults; the
// settings a load produced save and load back identical (every setting, both histories and the
// account, password and token included).
#include "core/LocalDataStore.h"
#include "fuzz/FuzzSupport.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace {

QString everything(const LocalDataStore& s) {
    QString out;
    QDebug debug(&out);
    debug << s.searchHistory << s.localUserInfo.username << s.localUserInfo.password
          << s.localUserInfo.token;
    for (const LocalPost& post : s.mSelfPosts)
        debug << post.type << post.content;
    const TConfig_Tag& c = s.uiConfig;
    debug << c.BackgroundColor << c.FontColor << c.KeyWordColor << c.PhoneColor << c.FontName
          << c.FontSize << c.FontIndex << c.PaddingIndex << c.WordSpaceIndex;
    debug << s.IsPlaySearchSound << s.SoundOptClick << s.ChatSendStyleIndex << s.LogIndex
          << s.SaveUser << s.AutoLogin << s.AutoRepeatEnable << s.AutoRepeatTypeIndex
          << s.AutoRepeatTimesIndex << s.ClickAutoRepeatEnable << s.KeepRepeat << s.KeepRepeatClick
          << s.DefaultUploadTypeIndex << s.padding << s.wordSpace;
    return out;
}

void quiet(LocalDataStore& store) {
    store.setLogSink([](LogLevel, const QString&) {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::usePrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString dir = QString::fromUtf8(qgetenv("XDG_DATA_HOME")) + "/localdata";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + "/LocalData";
    const QString again = dir + "/LocalData.again";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    LocalDataStore loaded(path);
    quiet(loaded);
    loaded.LoadLocalData();
    const QString first = everything(loaded);

    loaded.localDataPath = again;
    FUZZ_PROMISE(loaded.SaveLocalData(), first.toUtf8());
    LocalDataStore reloaded(again);
    quiet(reloaded);
    reloaded.LoadLocalData();
    const QString second = everything(reloaded);
    FUZZ_PROMISE(second == first, "loaded: " + first.toUtf8() + "\nagain:  " + second.toUtf8());
    return 0;
}
