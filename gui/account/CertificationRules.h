#pragma once

#include "webapi/Webapi_GetOnlineAuthStatus.h"
#include "webapi/Webapi_uploadPicture.h"

#include <QList>
#include <QString>

// The certification dialog's rules without widgets: the ten picture kinds with their slots,
// the member's list of chosen pictures, which slots the service has on file, and the name and
// folder of the promise letter to save.
class CertificationRules {
public:
    // One picture kind and the names of its slot's widgets.
    struct Kind {
        int type;
        bool company;  // on the company sheet (kinds 1-6), else the personal sheet (7-10)
        bool hidden;   // the slot exists but is never shown
        const char* edit;
        const char* button;
        const char* caption;
        const char* cancel;
    };

    // How many slots of each sheet the service must have on file before "确定" is of no use.
    static constexpr int CompanyKinds = 6;
    static constexpr int PersonalKinds = 4;
    // What a slot on file shows.
    static const QString OnFileText;

    static const QString MsgNothingToUpload;
    static const QString MsgUploaded;
    static const QString MsgPromiseSaved;
    static const QString MsgNameEmpty;

    // The kinds in their sheets' order from top to bottom: company 3, 5, 1, 4 and the hidden
    // 6, 2; personal 7, 8, 9, 10.
    static const QList<Kind>& kinds();
    // The kind's entry; nullptr for a kind outside 1-10.
    static const Kind* kind(int type);

    // Puts the picture of `type` at the end of the list, replacing one chosen before.
    static void choose(QList<PictureItem>& list, int type, const QString& path);
    static void remove(QList<PictureItem>& list, int type);

    // The status entries that mark a slot on file (status 1 or 2), in reply order; a kind the
    // reply lists twice is there twice.
    static QList<int> kindsOnFile(const QList<UploadPicItem>& items);

    // The promise letter's path from the name the save dialog gave: trimmed, with ".doc"
    // appended unless it ends in exactly ".doc". Empty for an empty name.
    static QString promisePath(const QString& chosen);
    // Whether a new file can be made in the folder (tried with a temporary file that is removed
    // again).
    static bool canWriteInto(const QString& folder);
    // The message for a folder the letter cannot be written into.
    static QString unwritableFolderText(const QString& folder);
};
