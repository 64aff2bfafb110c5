#include "FakeOperations.h"

#include "operations/SampleOperations.h"

void installAllOperations(FakeService& service, FakeState& state) {
    installSampleOperations(service, state);
}
