#pragma once

class FakeService;
class FakeState;

// Registration and account recovery.
//
// "/vd/user/register": the registration form's fields. No device id 106, no user name or
// password, or a number field that is not a number 204, a taken user name 101, a device that
// already holds an account 102; otherwise a new member bound to that device ("data": its id).
// "/vd/user/check_username" (username): "data" 0 when the name is free, 1 when it is taken; an
// empty name 204.
// "/vd/user/find_phone_num" (phoneNumbers): "data" the number of accounts that list that mobile
// number; none 113.
// "/vd/user/get_auth_code" (phoneNumbers, useType, OS, username[, deviceid]): sends an SMS code
// (FakeState::sentAuthCode shows it). useType 2 (password recovery) needs an account with that
// mobile number (113); useType 3 (device unbinding) needs the named account (113) with that
// number among its mobiles (217). A number that is not 11 digits, or another useType, 204.
// "/vd/user/find_account" (phoneNumbers, authCode): a wrong or used code 218; otherwise "data"
// lists {"id", "username", "password"} of every account with that mobile number, and each of them
// is released from its device.
// "/vd/user/unlock_device" (phoneNumbers, authCode, username): unknown account 113, a number that
// is not one of its mobiles 217, a wrong code 218; otherwise the account is released from its
// device.
void installAccountOperations(FakeService& service, FakeState& state);
