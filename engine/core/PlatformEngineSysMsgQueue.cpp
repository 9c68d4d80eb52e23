/*
 * Hands out message slots from one fixed array and queues pointers to the filled ones in arrival
 * order. A message passes through AcquireFromPool, Push, Pop and ReturnToPool. Its m_type alone
 * tells whether the slot is taken, so the caller must store a type other than kFree after
 * acquiring it. Release frees the array, and with it the messages still queued.
 */
#include "engine/core/PlatformEngineSysMsgQueue.h"

#include "engine/core/KyLog.h"

PlatformEngineSysMsgQueue::PlatformEngineSysMsgQueue(uint32_t count)
    : m_poolSize(count), m_pool(count ? new PlatformSysMsg[count] : nullptr)
{
}

PlatformEngineSysMsgQueue::~PlatformEngineSysMsgQueue() { Release(); }

PlatformSysMsg* PlatformEngineSysMsgQueue::AcquireFromPool()
{
    if (m_pool == nullptr || m_poolSize == 0)
        return nullptr;
    uint32_t slot = m_lastTaken;
    for (;;)
    {
        slot = (slot + 1 < m_poolSize) ? slot + 1 : 0;
        // With 4 slots and slot 3 taken last, the search tries 0, 1 and 2, then gives up at 3.
        if (slot == m_lastTaken)
            return nullptr;
        if (m_pool[slot].m_type == PlatformSysMsg::kFree)
        {
            m_lastTaken = slot;
            return &m_pool[slot];
        }
    }
}

void PlatformEngineSysMsgQueue::Push(PlatformSysMsg* message)
{
    if (message)
        m_fifo.push_back(message);
}

PlatformSysMsg* PlatformEngineSysMsgQueue::Pop()
{
    if (m_fifo.empty())
        return nullptr;
    PlatformSysMsg* message = m_fifo.front();
    m_fifo.pop_front();
    return message;
}

void PlatformEngineSysMsgQueue::ReturnToPool(PlatformSysMsg* message)
{
    if (message == nullptr || m_pool == nullptr || message < m_pool || message >= m_pool + m_poolSize)
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformEngineSysMsgQueue::ReturnToPool", "msg does not belong to pool");
        return;
    }
    message->m_type = PlatformSysMsg::kFree;
}

void PlatformEngineSysMsgQueue::Release()
{
    delete[] m_pool;
    m_pool = nullptr;
    m_poolSize = 0;
    m_fifo.clear();
}
