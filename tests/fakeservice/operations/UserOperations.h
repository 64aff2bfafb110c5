#pragma once

#include <QJsonObject>

class FakeService;
class FakeState;
struct FakeMember;

// The account operations: "/vd/user/login", "/vd/user/token_login" and "/vd/user/logout".
//
// login: form fields username, password, deviceid, OS (and the machine description). Unknown
// name 113, stopped account 112, wrong password 103, no device id 106, an account bound to
// another device 104; otherwise a fresh token (the previous one stops working) and the member's
// data with its token and "config".
// token_login: form fields token, OS, username, password, deviceid. No token 201, a token that
// is not the named member's 203, wrong password 103; otherwise the same data (token unchanged).
// logout: form fields token and keepRepeat. No token 201, unknown token 203; otherwise the token
// stops working and keepRepeat is remembered on the member.
void installUserOperations(FakeService& service, FakeState& state);

// The "data" object of a login reply for a member: every member-record key, the token and the
// "config" object. Profile members override the defaults; the caller holds the state's lock.
QJsonObject fakeAccountData(const FakeMember& member);
