#include "engine/entity/KyDispatchStamps.h"

#include <atomic>

namespace
{
// The next stamp nobody has taken: every thread's blocks come from it.
std::atomic<uint64_t> s_nextShared{1};

struct ThreadBlock
{
    uint64_t next = 0;
    uint64_t end = 0;
};
thread_local ThreadBlock t_block;
}  // namespace

uint64_t KyDispatchStamps::Next()
{
    ThreadBlock& block = t_block;
    if (block.next == block.end)
    {
        block.next = s_nextShared.fetch_add(kBlock, std::memory_order_relaxed);
        block.end = block.next + kBlock;
    }
    return block.next++;
}
