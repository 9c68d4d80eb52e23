#pragma once

#include <cstdint>
#include <new>

#include "engine/core/KyLog.h"

// A fixed array of elements on two intrusive lists: active (oldest first) and
// free (first in, first out). Taking and freeing are constant-time list moves;
// nothing is allocated after SetPoolSize. T carries its own m_next and m_prev.
template <class T>
class KyLinearActivePool
{
public:
    KyLinearActivePool() = default;
    ~KyLinearActivePool() { Destroy(); }
    KyLinearActivePool(const KyLinearActivePool&) = delete;
    KyLinearActivePool& operator=(const KyLinearActivePool&) = delete;

    // Replaces the elements by n new ones, all free in array order. On
    // allocation failure the pool stays empty.
    void SetPoolSize(uint32_t n)
    {
        Destroy();
        if (n == 0)
            return;
        m_elements = new (std::nothrow) T[n];
        if (m_elements == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLinearActivePool::SetPoolSize", "failed to allocate %d nodes",
                  int32_t(n));
            return;
        }
        m_capacity = n;
        ResetLists();
    }

    // Relinks every element into the free list in array order; elements are untouched.
    void ResetLists()
    {
        m_activeHead = m_activeTail = nullptr;
        m_freeHead = m_freeTail = nullptr;
        m_activeCount = 0;
        m_freeCount = 0;
        for (uint32_t i = 0; i < m_capacity; ++i)
            PushBack(m_freeHead, m_freeTail, &m_elements[i]);
        m_freeCount = m_capacity;
    }

    // The head of the free list moved to the active tail; null when none is free.
    T* TakeFree()
    {
        T* element = m_freeHead;
        if (element == nullptr)
            return nullptr;
        Unlink(m_freeHead, m_freeTail, element);
        PushBack(m_activeHead, m_activeTail, element);
        --m_freeCount;
        ++m_activeCount;
        return element;
    }

    // An active element moved to the active tail (taken over as the newest).
    void MoveToActiveTail(T* element)
    {
        Unlink(m_activeHead, m_activeTail, element);
        PushBack(m_activeHead, m_activeTail, element);
    }

    // An active element moved to the free tail.
    void Free(T* element)
    {
        Unlink(m_activeHead, m_activeTail, element);
        PushBack(m_freeHead, m_freeTail, element);
        --m_activeCount;
        ++m_freeCount;
    }

    T* GetActiveHead() const { return m_activeHead; }
    T* GetFreeHead() const { return m_freeHead; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetActiveCount() const { return m_activeCount; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    T* GetElement(uint32_t index) const { return index < m_capacity ? &m_elements[index] : nullptr; }

private:
    static void PushBack(T*& head, T*& tail, T* element)
    {
        element->m_prev = tail;
        element->m_next = nullptr;
        if (tail != nullptr)
            tail->m_next = element;
        else
            head = element;
        tail = element;
    }

    static void Unlink(T*& head, T*& tail, T* element)
    {
        if (element->m_prev != nullptr)
            element->m_prev->m_next = element->m_next;
        else
            head = element->m_next;
        if (element->m_next != nullptr)
            element->m_next->m_prev = element->m_prev;
        else
            tail = element->m_prev;
        element->m_next = element->m_prev = nullptr;
    }

    void Destroy()
    {
        delete[] m_elements;
        m_elements = nullptr;
        m_capacity = 0;
        m_activeHead = m_activeTail = m_freeHead = m_freeTail = nullptr;
        m_activeCount = m_freeCount = 0;
    }

    uint32_t m_capacity = 0;
    uint32_t m_activeCount = 0;
    uint32_t m_freeCount = 0;
    T* m_elements = nullptr;
    T* m_activeHead = nullptr;
    T* m_activeTail = nullptr;
    T* m_freeHead = nullptr;
    T* m_freeTail = nullptr;
};
