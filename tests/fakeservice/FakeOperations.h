#pragma once

class FakeService;
class FakeState;

// Registers every operation the fake service knows on service, sharing state.
void installAllOperations(FakeService& service, FakeState& state);
