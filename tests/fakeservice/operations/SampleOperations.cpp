/*
 * Registers one handler that answers a POST to the ping path with status 0 and the local time as
 * text; any other method gets a 405 page.
 */
#include "tests/fakeservice/operations/SampleOperations.h"

#include "tests/fakeservice/FakeService.h"

#include <QDateTime>

void installSampleOperations(FakeService& service, FakeState& /*state*/) {
    service.setHandler("/vd/other/ping", [](const FakeRequest& request) {
        if (request.method != "POST")
            return FakeReply::page(405);
        return FakeReply::service(
            0, QJsonObject{{"time", QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss")}});
    });
}
