/*
 * Serves the app-update check, the text and GIF adverts, the registration switch and document
 * downloads from values kept in FakeState. The update, GIF advert and document replies offer a
 * file. offerAddress either passes on a configured download address or serves the bytes on a path
 * of this service and builds the address from the request. announcedSize sends the real byte count
 * unless the state names a size for the reply. Only the document download checks a token.
 */
#include "tests/fakeservice/operations/OtherOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr int StatusOk = 0;
constexpr int StatusNoToken = 201;
constexpr int StatusTokenInvalid = 203;
constexpr int StatusParaError = 204;

FakeReply refuse(int status, const char* msg) {
    return FakeReply::service(status, QJsonValue(), QString::fromLatin1(msg));
}

// A form field as a 32-bit number; false when it is missing or not a number.
bool intField(const FakeRequest& request, const char* name, int& value) {
    // A missing field gives empty text, and toInt sets ok to false for it.
    bool ok = false;
    value = request.field(QString::fromLatin1(name)).toInt(&ok);
    return ok;
}

// Serves the bytes on `path` (unless the offer names an address of its own) and gives the
// address the client is to fetch.
QString offerAddress(FakeService& service, const FakeRequest& request, const QByteArray& path,
                     const QByteArray& content, const QByteArray& downloadUrl) {
    // A configured address takes precedence and nothing is served, so the client fetches from that
    // address.
    if (!downloadUrl.isEmpty())
        return QString::fromUtf8(downloadUrl);
    service.serveFile(path, content);
    QByteArray host = request.header("Host");
    if (host.isEmpty())
        host = "localhost:" + QByteArray::number(service.port());
    return QString::fromLatin1("https://" + host + path);
}

qint64 announcedSize(const QByteArray& content, qint64 sizeInReply) {
    // -1 means the real length: 1024 bytes of content with -1 announce 1024, while a set value of
    // 10 announces 10 whatever the content holds.
    return sizeInReply == -1 ? content.size() : sizeInReply;
}

FakeReply checkAppUpdate(FakeService& service, FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    int type = 0;
    // Only type 1 is answered; a missing or different type gives 204.
    if (!intField(request, "type", type) || type != 1)
        return refuse(StatusParaError, "para error");
    const FakeRelease release = state.release();
    // The version code is part of the path, so each release gets its own file. This reply sends
    // size as text, while the GIF advert sends it as a number.
    const QString address =
        offerAddress(service, request, "/files/update/tovan-" + release.versionCode.toUtf8(),
                     release.content, release.downloadUrl);
    return FakeReply::service(
        StatusOk,
        QJsonObject{
            {"name", release.name},
            {"version_code", release.versionCode},
            {"release_date", release.releaseDate},
            {"size", QString::number(announcedSize(release.content, release.sizeInReply))},
            {"download_url", address},
        });
}

FakeReply getTextAdvert(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    int limit = 0;
    // A limit that is missing, not a number or below 1 gives 204.
    if (!intField(request, "limit", limit) || limit < 1)
        return refuse(StatusParaError, "para error");
    const QList<FakeTextAdvert> adverts = state.textAdverts();
    QJsonArray detail;
    for (const FakeTextAdvert& advert : adverts) {
        // Adverts are sent in the state's order, at most limit of them; count is the number sent,
        // which is fewer than limit when the state holds fewer adverts.
        if (detail.size() >= limit)
            break;
        detail.append(QJsonObject{
            {"id", advert.id},
            {"short_msg", advert.shortMsg},
            {"full_msg", advert.fullMsg},
            {"url", advert.url},
        });
    }
    return FakeReply::service(StatusOk, QJsonObject{
                                            {"count", int(detail.size())},
                                            {"topAdvUrl", state.topAdvUrl()},
                                            {"detail", detail},
                                        });
}

FakeReply getGifAdvert(FakeService& service, FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    // No token or form field is needed; the advert's version number names the path it is served
    // on.
    const FakeOfferedFile advert = state.gifAdvert();
    const QString address =
        offerAddress(service, request, "/files/advert/" + QByteArray::number(advert.version),
                     advert.content, advert.downloadUrl);
    return FakeReply::service(StatusOk,
                              QJsonObject{
                                  {"version", advert.version},
                                  {"name", advert.name},
                                  {"size", announcedSize(advert.content, advert.sizeInReply)},
                                  {"download_url", address},
                              });
}

FakeReply getEnableRegister(FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    // data is 1 when registration is open and 0 otherwise.
    return FakeReply::service(StatusOk, state.registerOpen() ? 1 : 0);
}

FakeReply getDownloadInfo(FakeService& service, FakeState& state, const FakeRequest& request) {
    if (request.method != "POST")
        return FakeReply::page(405);
    if (request.field(QStringLiteral("token")).isEmpty())
        return refuse(StatusNoToken, "token is null");
    // An empty token gives 201 before the token is checked; a token that checkToken rejects gives
    // 203.
    if (!state.checkToken(request))
        return refuse(StatusTokenInvalid, "token invalid");
    int kind = 0;
    if (!intField(request, "type", kind))
        return refuse(StatusParaError, "para error");
    // An unknown document kind answers 204, the same as a type that does not parse.
    const std::optional<FakeOfferedFile> document = state.document(kind);
    if (!document)
        return refuse(StatusParaError, "para error");
    const QString address =
        offerAddress(service, request, "/files/document/" + QByteArray::number(kind),
                     document->content, document->downloadUrl);
    return FakeReply::service(StatusOk,
                              QJsonObject{
                                  {"url", address},
                                  {"name", document->name},
                                  {"size", announcedSize(document->content, document->sizeInReply)},
                              });
}

}  // namespace

void installOtherOperations(FakeService& service, FakeState& state) {
    // Handlers capture service and state by reference, so both must outlive the registered
    // handlers.
    service.setHandler("/vd/other/check_app_update", [&service, &state](const FakeRequest& r) {
        return checkAppUpdate(service, state, r);
    });
    service.setHandler("/vd/other/get_text_advert",
                       [&state](const FakeRequest& r) { return getTextAdvert(state, r); });
    service.setHandler("/vd/other/get_gif_advert", [&service, &state](const FakeRequest& r) {
        return getGifAdvert(service, state, r);
    });
    service.setHandler("/vd/other/get_enable_register",
                       [&state](const FakeRequest& r) { return getEnableRegister(state, r); });
    service.setHandler("/vd/other/get_download_info", [&service, &state](const FakeRequest& r) {
        return getDownloadInfo(service, state, r);
    });
}
