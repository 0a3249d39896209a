#include "platform/allocation.h"

#include <cstdlib>

namespace {
int64_t untilFailure = -1; // allocations that succeed before the injected failure; -1: none
int64_t asked = 0;         // allocations asked for since counting started
} // namespace

bool MayAllocate() {
  ++asked;
  if (untilFailure < 0)
    return true;
  if (untilFailure-- > 0)
    return true;
  return false; // untilFailure is now -1: the failure happens once
}

void *AllocateBytes(size_t bytes) { return MayAllocate() ? std::malloc(bytes) : nullptr; }

void FreeBytes(void *bytes) { std::free(bytes); }

void FailAllocationAfter(int64_t count) {
  untilFailure = count;
  asked = 0;
}

int64_t AllocationsAsked() { return asked; }
