/*
 * Keeps one handler list per message type and passes a well-formed message to the list its header
 * names. Adding, removing, dispatching and counting share one lock, which a dispatch holds until
 * its last handler returns. A removal on another thread therefore waits for a running walk to end,
 * while one made inside a handler reaches the walk through the removal counter.
 */
#include "game/online/KyGameSessionMessageDispatcher.h"

#include <algorithm>

#include "game/online/KyGameSessionMessageDefs.h"

KyGameSessionMessageDispatcher::KyGameSessionMessageDispatcher() = default;

KyGameSessionMessageDispatcher::~KyGameSessionMessageDispatcher() = default;

bool KyGameSessionMessageDispatcher::AddHandler(uint32_t type, void* object, Function function)
{
    if (type >= kTypeCount || function == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<Handler>& list = m_lists[type];
    const Handler handler{object, function};
    if (std::find(list.begin(), list.end(), handler) != list.end())
        return false;
    list.push_back(handler);
    return true;
}

bool KyGameSessionMessageDispatcher::RemoveHandler(uint32_t type, void* object, Function function)
{
    if (type >= kTypeCount)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (std::erase(m_lists[type], Handler{object, function}) != 0)
        ++m_removals;
    return true;
}

bool KyGameSessionMessageDispatcher::Dispatch(const uint8_t* message, uint32_t receivedSize, IKyNetPlayer* from,
                                              IKyNetPlayer* to)
{
    if (message == nullptr || receivedSize < KyGameSessionMessageDefs::kHeaderSize)
        return false;
    const uint32_t type = KyGameSessionMessageDefs::ReadType(message);
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // Bytes beyond the header's size are accepted: size 8 in 12 received bytes passes, size 12 in
    // 8 does not.
    if (type >= kTypeCount || size < KyGameSessionMessageDefs::kHeaderSize || size > receivedSize)
        return false;

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const std::vector<Handler>& list = m_lists[type];
    if (list.empty())
        return false;
    // The walk goes over a copy (kept per depth, so that its storage is reused
    // and nothing is allocated once the copies have grown), because a handler
    // may change this very list.
    if (int32_t(m_walkCopies.size()) <= m_depth)
        m_walkCopies.emplace_back();
    std::vector<Handler>& walk = m_walkCopies[m_depth];
    walk.assign(list.begin(), list.end());
    // Raised before the first handler runs, so that a nested dispatch takes the next copy instead
    // of overwriting this one.
    ++m_depth;
    // A removal from any type's list moves the counter; the lookup in the live list then decides.
    // With A, B and C subscribed, A removing B means B is skipped and C still called.
    const uint64_t removals = m_removals;
    bool handled = false;
    for (size_t i = 0; i < walk.size(); ++i)
    {
        const Handler handler = walk[i];
        // A handler removed during this walk is not called any more (its
        // object may be gone).
        if (m_removals != removals && std::find(list.begin(), list.end(), handler) == list.end())
            continue;
        // A true answer does not end the walk; later handlers still run.
        if (handler.m_function(handler.m_object, message, from, to))
            handled = true;
    }
    --m_depth;
    return handled;
}

uint32_t KyGameSessionMessageDispatcher::GetHandlerCount(uint32_t type) const
{
    if (type >= kTypeCount)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return uint32_t(m_lists[type].size());
}
