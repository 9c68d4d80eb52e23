#pragma once

#include <cstdint>

// One game room found by a search.
struct KyNetSearchResult
{
    static constexpr uint32_t kNameSize = 256;
    uint64_t roomId = 0;
    // The room's lobby data "name", or the low 32 bits of the room id as
    // signed decimal text until that arrives; always terminated.
    char name[kNameSize] = {};
    // A joiner takes a key other than -1 as its challenge key.
    int32_t challengeKey = -1;
    bool pending = false;
    bool hasName = false;
};

// QoS data of a result; the platform's searches offer none.
struct KyNetSearchQoS
{
    uint32_t state = 0;  // 2: data present, 3: the result was dropped
};

// A running or finished session search: the network system creates it, the
// game reads its results once it is complete. The destroyed listener is told
// when the search object goes away.
class IKyNetSessionSearch
{
public:
    using DestroyedListener = void (*)(void* userData, IKyNetSessionSearch* search);
    static constexpr uint32_t kStateRunning = 1;
    static constexpr uint32_t kStateComplete = 3;

    static constexpr int kMaxListeners = 4;

    // Every listener hears of the end, in the order they were added.
    virtual ~IKyNetSessionSearch()
    {
        for (int i = 0; i < kMaxListeners; ++i)
            if (m_listeners[i].function)
            {
                const Listener listener = m_listeners[i];
                m_listeners[i] = Listener();
                listener.function(listener.userData, this);
            }
    }
    virtual void Release() { delete this; }
    // Completes the search with no results.
    virtual void Cancel() {}
    virtual int32_t GetResultCount() const { return 0; }
    virtual int32_t GetMaxResults() const { return 0; }
    virtual const KyNetSearchQoS* GetQoSInfoAtIndex(int32_t) { return nullptr; }
    // Null while the search runs, for an index out of range or without results.
    virtual const KyNetSearchResult* GetSearchResultsAtIndex(int32_t) { return nullptr; }
    virtual const KyNetSearchResult* GetSearchResultsByRoomId(uint64_t) { return nullptr; }
    // The result a join is to take (the game picks it by room id).
    virtual bool SelectResult(uint64_t) { return false; }
    virtual const KyNetSearchResult* GetSelectedResult() { return nullptr; }
    virtual uint32_t GetSearchState() const { return kStateComplete; }
    virtual bool IsComplete() { return true; }
    // Adds a listener (the session and the game each keep one); a null
    // function removes the listeners of userData. False when all are taken.
    bool SetDestroyedListener(DestroyedListener listener, void* userData)
    {
        for (int i = 0; i < kMaxListeners; ++i)
            if (m_listeners[i].userData == userData && (listener == nullptr || m_listeners[i].function == listener))
                m_listeners[i] = Listener();
        if (listener == nullptr)
            return true;
        for (int i = 0; i < kMaxListeners; ++i)
            if (m_listeners[i].function == nullptr)
            {
                m_listeners[i].function = listener;
                m_listeners[i].userData = userData;
                return true;
            }
        return false;
    }

private:
    struct Listener
    {
        DestroyedListener function = nullptr;
        void* userData = nullptr;
    };
    Listener m_listeners[kMaxListeners];
};
