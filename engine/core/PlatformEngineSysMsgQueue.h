#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// A fixed-size message carried from the window thread to the game thread.
struct PlatformSysMsg
{
    enum Type : uint32_t
    {
        kFree = 0,
        kRawKey = 1,
        kMouse = 2,
        kRawMouseMotion = 3,
        kMouseWheel = 4,
        kCursorInClient = 5,
        kCharacter = 6,
        kActivation = 7,
        kFocusGained = 8,
        kCloseRequested = 9,
        kOverlay = 10,
        kDevicesChanged = 11,
    };

    uint32_t m_type = kFree;
    uint8_t m_payload[16] = {};
};
static_assert(sizeof(PlatformSysMsg) == 20);

// A pool of messages and a FIFO of the taken ones. Not locked by itself: the
// platform engine's queue lock guards every call.
class PlatformEngineSysMsgQueue
{
public:
    explicit PlatformEngineSysMsgQueue(uint32_t count);
    ~PlatformEngineSysMsgQueue();

    PlatformEngineSysMsgQueue(const PlatformEngineSysMsgQueue&) = delete;
    PlatformEngineSysMsgQueue& operator=(const PlatformEngineSysMsgQueue&) = delete;

    // A free message, searching on from the slot taken last; null when none is
    // free among the other slots.
    PlatformSysMsg* AcquireFromPool();
    void Push(PlatformSysMsg* message);
    PlatformSysMsg* Pop();
    void ReturnToPool(PlatformSysMsg* message);
    void Release();

    uint32_t GetPoolSize() const { return m_poolSize; }
    size_t GetQueuedCount() const { return m_fifo.size(); }

private:
    uint32_t m_poolSize;
    uint32_t m_lastTaken = 0;
    PlatformSysMsg* m_pool;
    std::deque<PlatformSysMsg*> m_fifo;
};
