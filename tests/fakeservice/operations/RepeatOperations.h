#pragma once

class FakeService;
class FakeState;

// The repeat-post schedules of the members, kept in FakeState:
//   "/vd/msg/put_repeat_upload/v2"       (JSON) makes a schedule for one of the member's messages
//   "/vd/msg/get_repeat_upload_status"   (form) lists the schedules of a member
//   "/vd/msg/delete_repeat_upload"       (form) deletes one schedule
//   "/vd/msg/delete_repeat_all"          (form) deletes all schedules of a member
//   "/vd/msg/delete_muti_repeat"         (JSON) deletes a set, or marks their messages as dealt
// Every operation wants the token of a logged-in member. Only the member himself, or a member of
// role 3, may change a member's schedules; anyone logged in may list them.
void installRepeatOperations(FakeService& service, FakeState& state);
