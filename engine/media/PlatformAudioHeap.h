#pragma once

#include <cstddef>
#include <cstdint>

class KyMemoryBlock;

// The audio system's own heap: one KyMemoryBlock behind the mixer's
// allocation hooks, so that sound data never competes with the engine heap.
// The audio system creates it at set-up, before the mixer exists, and
// destroys it last at shutdown, after the mixer is gone.
namespace PlatformAudioHeap
{
constexpr int32_t kSize = 0x6000000;  // 96 MiB
constexpr int32_t kAlignment = 32;

// Creates the heap and installs it as the mixer's allocator. False when a
// heap exists already, the area cannot be had, or the hooks cannot be
// installed (blocks of the previous allocator outstanding); nothing is left
// behind then.
bool Create(int32_t size = kSize);
// Restores the default allocator and destroys the heap. False, and the heap
// stays, while blocks are outstanding: freeing it would leave them dangling.
bool Destroy();
bool Exists();
// The heap, for statistics and tests; null when there is none.
const KyMemoryBlock* Get();

// The hooks themselves, all under the process-wide allocator lock. A request
// the heap cannot satisfy answers null and logs the heap's out-of-memory line.
void* Alloc(size_t bytes);
// Null old block: allocates. Size 0: frees the old block, answers null.
// Otherwise a new block with min(new size, old block size) bytes copied and
// the old block freed; when the new block cannot be had it answers null and
// the old block stays.
void* Realloc(void* block, size_t bytes);
void Free(void* block);
}  // namespace PlatformAudioHeap
