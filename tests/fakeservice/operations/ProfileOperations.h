#pragma once

#include <QStringList>

class FakeService;
class FakeState;
struct FakeMember;

// The profile operations. Every one of them needs a token: none 201, unknown 203. A "userid"
// that is not a number gives 205, one that names nobody 105.
//
// "/vd/user/get_contact_info" (token, userid): the poster's phone numbers with their shifts,
// refund rule, settlement cycle, promise, userCode, role and title.
// "/vd/user/get_user_info" (token, userid): the member's profile.
// "/vd/user/get_user_data" (token, username, qtype): qtype 0 the profile of the member of that
// name; qtype 1 a lookup by user code, landline or mobile number; nobody found 113, another
// qtype 204.
// "/vd/user/get_user_name" (token, userid): the member's user name.
// "/vd/user/get_permission" (token, userid): the member's publishing-rights mask; a member may
// read his own, a member of role 3 anyone's, others get 302.
// "/vd/user/set_permission" (token, userid, permission): role 3 only (302 otherwise); a mask
// outside 0-0x1FF 204.
// "/vd/user/update_userinfo" (token, userid, then any of usertype, phone1, phone2, mobilephone,
// mphone1Type, mobilephone2, mphone2Type, mobilephone3, mphone3Type, refundRule, balanceCycle):
// only the member himself (205 for another userid); a field that breaks the profile form's rules
// (type 1-3, landline of 8 or more characters, mobile of exactly 11) gives 204 and changes
// nothing; "data" is the number of fields changed.
void installProfileOperations(FakeService& service, FakeState& state);

// The member's mobile numbers ("cellphone", "mobilephone2", "mobilephone3"), the empty ones left
// out; the caller holds the state's lock.
QStringList fakeMemberMobiles(const FakeMember& member);
