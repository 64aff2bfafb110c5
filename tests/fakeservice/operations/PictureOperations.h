#pragma once

class FakeService;
class FakeState;

// Certification pictures: "/vd/user/upload_picture" and "/vd/user/get_online_auth_status".
//
// upload_picture: a multipart body with the fields token and userid and one part "file" per
// picture, named "<userid>-<kind name>-<seconds><extension>". No token 201, unknown token 203, a
// userid that is not the token's member 205, no picture, a part of another name, or a file name
// that does not name the member and a known kind 204; otherwise every picture is stored with
// status 1 (received, waiting) and "data" is the number of pictures stored.
// get_online_auth_status: form fields token and userid, checked as above; "data" is an array of
// {"type", "status"}, one element per kind the member has sent, in kind order, with the status of
// the latest picture of that kind.
void installPictureOperations(FakeService& service, FakeState& state);
