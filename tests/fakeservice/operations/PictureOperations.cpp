/*
 * Registers two POST handlers for certification pictures, and both use one caller check against
 * FakeState while holding its lock. An upload works out each file part's kind from its file name
 * and stores the pictures only after every part has passed. The status call reads back the
 * member's pictures and folds them to one status per kind. Refusals are service replies carrying a
 * status number and a short message.
 */
#include "tests/fakeservice/operations/PictureOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;
constexpr int StatusParaError = 204;
constexpr int StatusBadUserId = 205;

// The kind number is the position in this list plus one, so "idnumfront" is kind 1 and
// "personalpromise" is kind 10. Reordering the list renumbers every stored kind.
const QStringList KindNames = {
    QStringLiteral("idnumfront"),
    QStringLiteral("idnumrever"),
    QStringLiteral("license"),
    QStringLiteral("promise"),
    QStringLiteral("bossidnumfront"),
    QStringLiteral("bossidnumrever"),
    QStringLiteral("agree"),
    QStringLiteral("driveridnumfront"),
    QStringLiteral("driveridnumrever"),
    QStringLiteral("personalpromise"),
};

FakeReply refuse(int status, const char* msg) {
    return FakeReply::service(status, QJsonValue(), QString::fromLatin1(msg));
}

// The caller of a token-protected call whose "userid" must be the caller's own; null with the
// refusal set otherwise. The caller holds the state's lock.
FakeMember* caller(FakeState& state, const FakeRequest& request, FakeReply& refusal) {
    if (request.field(QStringLiteral("token")).isEmpty()) {
        refusal = refuse(StatusNoToken, "token is null");
        return nullptr;
    }
    FakeMember* member = state.memberForRequest(request);
    if (!member) {
        refusal = refuse(StatusTokenInvalid, "token invalid");
        return nullptr;
    }
    // A userid that is not a number, or one naming another member, gives 205. No role is exempt
    // from this check.
    bool ok = false;
    const qint32 userId = request.field(QStringLiteral("userid")).toInt(&ok);
    if (!ok || userId != member->userId) {
        refusal = refuse(StatusBadUserId, "para userid error");
        return nullptr;
    }
    return member;
}

// The kind named by an upload file name "<userid>-<kind name>-<seconds><extension>"; 0 when the
// name does not have that form for this member.
int kindOfFileName(const QByteArray& fileName, qint32 userId) {
    // Splitting on '-' must give exactly three fields, so a kind name or extension containing '-'
    // is rejected. Example: member 17 sending "17-license-42.jpg" gives "17", "license" and
    // "42.jpg". The tail starts with digits and "license" sits at index 2, so the kind is 3.
    const QList<QByteArray> fields = fileName.split('-');
    if (fields.size() != 3 || fields[0] != QByteArray::number(userId))
        return 0;
    const QByteArray& tail = fields[2];
    // Only a leading run of at least one digit is required in the tail. Whatever follows the
    // digits is not checked.
    qsizetype digits = 0;
    while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9')
        ++digits;
    if (digits == 0)
        return 0;
    // indexOf gives -1 for an unknown kind name, and adding 1 turns that into the 0 callers treat
    // as refusal.
    return int(KindNames.indexOf(QString::fromUtf8(fields[1]))) + 1;
}

FakeReply uploadPicture(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    FakeReply refusal;
    FakeMember* member = caller(state, request, refusal);
    if (!member)
        return refusal;

    QList<FakeAuthPicture> pictures;
    for (const FakeFormPart& part : request.multipartParts()) {
        if (part.fileName.isEmpty())
            continue;  // the plain fields
        const int kind = kindOfFileName(part.fileName, member->userId);
        // One bad part refuses the whole upload with nothing stored, because pictures are added to
        // the state only after this loop.
        if (part.name != "file" || kind == 0)
            return refuse(StatusParaError, "para error");
        FakeAuthPicture picture;
        picture.kind = kind;
        picture.fileName = part.fileName;
        picture.data = part.data;
        pictures.append(picture);
    }
    if (pictures.isEmpty())
        return refuse(StatusParaError, "para error");
    for (const FakeAuthPicture& picture : pictures)
        state.addAuthPicture(member->userId, picture);
    return FakeReply::service(StatusOk, int(pictures.size()));
}

FakeReply onlineAuthStatus(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    const auto guard = state.lock();
    FakeReply refusal;
    FakeMember* member = caller(state, request, refusal);
    if (!member)
        return refusal;
    QMap<int, int> statusByKind;
    // A later picture of the same kind overwrites the earlier one's status in the map. The map is
    // then walked by ascending kind number.
    for (const FakeAuthPicture& picture : state.authPictures(member->userId))
        statusByKind.insert(picture.kind, picture.status);
    QJsonArray items;
    for (auto it = statusByKind.cbegin(); it != statusByKind.cend(); ++it)
        items.append(QJsonObject{{"type", it.key()}, {"status", it.value()}});
    return FakeReply::service(StatusOk, items);
}

}  // namespace

void installPictureOperations(FakeService& service, FakeState& state) {
    service.setHandler("/vd/user/upload_picture",
                       [&state](const FakeRequest& r) { return uploadPicture(state, r); });
    service.setHandler("/vd/user/get_online_auth_status",
                       [&state](const FakeRequest& r) { return onlineAuthStatus(state, r); });
}
