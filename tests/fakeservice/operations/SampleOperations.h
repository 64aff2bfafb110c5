#pragma once

class FakeService;
class FakeState;

// "/vd/other/ping": answers status 0 with the server time, so a client (or a person) can check
// that it reaches the fake service at all.
void installSampleOperations(FakeService& service, FakeState& state);
