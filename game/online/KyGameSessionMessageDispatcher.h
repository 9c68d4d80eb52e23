#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class IKyNetPlayer;

// Hands every game message that reaches this machine to the handlers
// subscribed to its type (0-184). A handler is an object and a function of it;
// two handlers are the same when both are equal. Handlers run in subscription
// order under the dispatcher's lock, which is re-entrant: a handler may send
// messages, dispatch again, and add or remove handlers (also of the type being
// dispatched: the walk goes over a copy of the list taken when it started, and
// a handler removed meanwhile is still skipped).
class KyGameSessionMessageDispatcher
{
public:
    // (object, message, sending player, receiving player); true: handled.
    using Function = bool (*)(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    // The function for a member function of T, for AddHandler and RemoveHandler.
    template <class T, bool (T::*Method)(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)>
    static bool Member(void* object, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
    {
        return (static_cast<T*>(object)->*Method)(message, from, to);
    }

    KyGameSessionMessageDispatcher();
    ~KyGameSessionMessageDispatcher();
    KyGameSessionMessageDispatcher(const KyGameSessionMessageDispatcher&) = delete;
    KyGameSessionMessageDispatcher& operator=(const KyGameSessionMessageDispatcher&) = delete;

    // False for a type above 184 and for a handler already in the type's list.
    bool AddHandler(uint32_t type, void* object, Function function);
    // False for a type above 184; otherwise removes the handler (true also
    // when it was not there).
    bool RemoveHandler(uint32_t type, void* object, Function function);
    template <class T, bool (T::*Method)(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)>
    bool AddHandler(uint32_t type, T* object)
    {
        return AddHandler(type, object, &Member<T, Method>);
    }
    template <class T, bool (T::*Method)(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)>
    bool RemoveHandler(uint32_t type, T* object)
    {
        return RemoveHandler(type, object, &Member<T, Method>);
    }

    // Calls every handler of the message's type (byte 3 of its header); true
    // when one answered true. A message is outside input: one shorter than its
    // header, or than the size its header names, reaches no handler (false),
    // so that a handler may read every byte the header promises.
    bool Dispatch(const uint8_t* message, uint32_t receivedSize, IKyNetPlayer* from, IKyNetPlayer* to);

    uint32_t GetHandlerCount(uint32_t type) const;

private:
    struct Handler
    {
        void* m_object;
        Function m_function;
        bool operator==(const Handler&) const = default;
    };
    static constexpr uint32_t kTypeCount = 185;

    mutable std::recursive_mutex m_lock;
    std::vector<Handler> m_lists[kTypeCount];
    // Bumped by every removal, so that a walk notices that its copy may hold
    // a handler no longer subscribed.
    uint64_t m_removals = 0;
    // Walks under way; each keeps its own copy of the list.
    int32_t m_depth = 0;
    std::deque<std::vector<Handler>> m_walkCopies;  // a deque: a nested walk adds one without moving the others
};
