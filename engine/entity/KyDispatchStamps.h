#pragma once

#include <cstdint>

// The dispatch stamps of entities (KyEntity::GetDispatchStamp): each one
// handed out once in the process, on any thread, never 0.
namespace KyDispatchStamps
{
// The stamps a thread takes at once from the shared counter: an entity is
// restamped at every component it gains or loses, and a level builds its
// shots and their components by the dozen a frame.
constexpr uint64_t kBlock = 256;
// The next stamp of the calling thread's block (a new block when it is used up).
uint64_t Next();
}  // namespace KyDispatchStamps
