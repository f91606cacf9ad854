// Inside the platform: the switch that makes the Nth memory allocation or drawing-object
// creation fail (set by tests through platform::FailNthResourceCreation in kernel.h).
#pragma once

namespace platform::internal {

// Every memory allocation and every drawing-object creation calls this once, before it
// allocates anything; false means this one must fail.
bool CountResourceCreation();

}  // namespace platform::internal
