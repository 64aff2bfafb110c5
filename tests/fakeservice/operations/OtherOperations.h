#pragma once

class FakeService;
class FakeState;

// The operations besides the board: "/vd/other/check_app_update", "/vd/other/get_text_advert",
// "/vd/other/get_gif_advert", "/vd/other/get_enable_register" and "/vd/other/get_download_info",
// all POST with form bodies, answering from what FakeState offers.
//
// check_app_update: form field type (only 1, the desktop client; else 204). "data" holds name,
// version_code, release_date, size (as text) and download_url of the release.
// get_text_advert: form fields limit (a positive number, else 204) and type. "data" holds count,
// topAdvUrl and the array detail (id, short_msg, full_msg, url), at most limit adverts.
// get_gif_advert: "data" holds version, name, size and download_url of the picture advert.
// get_enable_register: "data" is 1 while registration is open, else 0.
// get_download_info: form fields token and type (the document kind). No token 201, unknown token
// 203, a kind without a document 204; otherwise "data" holds url, name and size.
//
// A file without a downloadUrl of its own is served by the service on a path of its own, GET
// only, and the reply's address names the host the request was sent to. The size in the reply
// is sizeInReply when it is not -1, so tests can announce a wrong one.
void installOtherOperations(FakeService& service, FakeState& state);
