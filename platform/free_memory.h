#pragma once
// Memory that a burst took and gave up stays with the process: the allocator
// keeps freed blocks between others for later use. After a large passing
// load, this hands the free pages back to the system.

namespace quorlen {

// Gives the allocator's free pages back to the system (a few milliseconds
// for a large heap: call it after a burst, not per item).
void GiveBackFreeMemory();

}  // namespace quorlen
