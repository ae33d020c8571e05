#pragma once
// How the program's allocator treats memory it frees.

namespace vellumo::platform {

// Keeps freed memory in the process for reuse instead of handing it back to the
// system at once. A library save works on buffers of megabytes (the argument text, its
// parsed tree, the file's text, the pack files). By default the C library maps each
// large block afresh and unmaps it when freed, and trims the top of its heap, so every
// save touches all its pages anew; a fresh page costs 10-40 µs on the virtual machines
// this runs on, about 200 ms per save of a 10,000-prompt library. Fixed thresholds also
// make the cost steady: the C library otherwise moves them after the first large frees,
// which changes what later saves cost. The price is that the process keeps up to its
// peak (bounded by the trim threshold) after a large save. Call once, at start-up.
void keep_freed_memory_for_reuse();

}  // namespace vellumo::platform
