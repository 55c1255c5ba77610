#pragma once
// Benchmarks repeat the same allocations thousands of times. glibc hands the top of
// the heap back to the system whenever a large block is freed there, and the next
// iteration then pays page faults for it again: a result that flips between runs.
// Keeping the heap makes every benchmark measure its own work.

#ifdef __GLIBC__
#include <malloc.h>
#endif

inline void KeepHeap()
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
}
