#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/core/KyHash.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntityHandle.h"

// Results of delivering a message. Senders treat everything but
// kMsgResultHandled as a missing answer.
enum eKyMsgResult : int32_t
{
    kMsgResultNoMatch = 0,     // "GetComponentByName" found no component of that name
    kMsgResultHandled = 1,
    kMsgResultNotHandled = 2,  // nobody answered, or the entity was destroyed
    kMsgResultUnresolved = 3,  // the target handle resolved to no entity
};

// A named message between entities: the hash of its name, two values (the
// argument: the sender's payload or a value the receiver overwrites with its
// answer; the result: the receiver's answer or a second payload) and flags.
class KyEntityMessage
{
public:
    // Sent by a component of the receiving entity (or by the entity itself).
    static constexpr uint8_t kFlagFromOwnEntity = 0x01;
    // Sent while the world's entities were ticking.
    static constexpr uint8_t kFlagInWorldTick = 0x02;
    // Consumed by a handler; cleared before each component during the world
    // tick for messages from other entities.
    static constexpr uint8_t kFlagHandled = 0x04;
    static constexpr uint8_t kFlagMask = 0x07;

    explicit KyEntityMessage(uint32_t id) : m_id(id), m_flags(0) {}
    explicit KyEntityMessage(KyHash id) : m_id(id.GetValue()), m_flags(0) {}

    // Copies clone both values.
    KyEntityMessage(const KyEntityMessage& other)
        : m_id(other.m_id), m_argument(other.m_argument), m_result(other.m_result),
          m_flags(static_cast<uint8_t>(other.m_flags & kFlagMask)), m_scratchGeneration(other.m_scratchGeneration)
    {
    }
    KyEntityMessage& operator=(const KyEntityMessage& other)
    {
        m_id = other.m_id;
        m_argument = other.m_argument;
        m_result = other.m_result;
        m_flags = static_cast<uint8_t>(other.m_flags & kFlagMask);
        m_scratchGeneration = other.m_scratchGeneration;
        return *this;
    }
    KyEntityMessage(KyEntityMessage&&) noexcept = default;
    KyEntityMessage& operator=(KyEntityMessage&&) noexcept = default;

    uint32_t GetId() const { return m_id; }

    uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool set = true)
    {
        m_flags = static_cast<uint8_t>((set ? (m_flags | flag) : (m_flags & ~flag)) & kFlagMask);
    }

    KyAnyValue& Argument() { return m_argument; }
    const KyAnyValue& Argument() const { return m_argument; }
    KyAnyValue& Result() { return m_result; }
    const KyAnyValue& Result() const { return m_result; }

    // The argument as T: a pointer type gives the stored pointer, a value type a
    // copy. A value of another type reads as T's default (null for pointers).
    template <class T>
    T GetArgument() const
    {
        return ReadAs<T>(m_argument);
    }
    template <class T>
    T GetResult() const
    {
        return ReadAs<T>(m_result);
    }
    // The argument as a pointer to T, whether it was sent as T* or const T*;
    // null for anything else.
    template <class T>
    const T* GetPointerArgument() const
    {
        if (const T* const* held = m_argument.Cast<const T*>())
            return *held;
        if (T* const* held = m_argument.Cast<T*>())
            return *held;
        return nullptr;
    }
    // Replaces the argument (or result) by a copy of the value with type T.
    template <class T>
    void SetArgument(const T& value)
    {
        m_argument.Assign<T>(value);
    }
    template <class T>
    void SetResult(const T& value)
    {
        m_result.Assign<T>(value);
    }
    // The argument (or result) read as the slot index of an entity handle
    // (stored as int or unsigned int), resolved to the handle of that slot.
    template <class T>
    KyEntityHandle GetArgumentHandle() const
    {
        return ReadHandle<T>(m_argument);
    }
    template <class T>
    KyEntityHandle GetResultHandle() const
    {
        return ReadHandle<T>(m_result);
    }

    // The argument (or result) as a signed 32-bit number, whether it was sent as
    // int32_t or uint32_t (senders of counts and modes use either); the fallback
    // for anything else.
    int32_t GetInt32Argument(int32_t fallback = 0) const { return ReadInt32(m_argument, fallback); }
    int32_t GetInt32Result(int32_t fallback = 0) const { return ReadInt32(m_result, fallback); }

    // The first value read as a hash: an unsigned 32-bit argument, else the empty hash.
    static KyHash GetHashValue(const KyEntityMessage& message)
    {
        return KyHash::FromValue(message.GetArgument<uint32_t>());
    }

    // The generation of the entity manager's scratch blocks that the values
    // point into (set by KyEntityMgr::AllocMsgScratch); 0 for none.
    uint32_t GetScratchGeneration() const { return m_scratchGeneration; }
    void SetScratchGeneration(uint32_t generation) { m_scratchGeneration = generation; }

private:
    static int32_t ReadInt32(const KyAnyValue& value, int32_t fallback)
    {
        if (const int32_t* held = value.Cast<int32_t>())
            return *held;
        if (const uint32_t* held = value.Cast<uint32_t>())
            return static_cast<int32_t>(*held);
        return fallback;
    }
    template <class T>
    static T ReadAs(const KyAnyValue& value)
    {
        const T* held = value.Cast<T>();
        return held != nullptr ? *held : T{};
    }
    template <class T>
    static KyEntityHandle ReadHandle(const KyAnyValue& value)
    {
        static_assert(std::is_same_v<T, int> || std::is_same_v<T, unsigned int>);
        return KyEntityHandle::FromIndex(static_cast<int32_t>(ReadAs<T>(value)));
    }

    uint32_t m_id;
    KyAnyValue m_argument;
    KyAnyValue m_result;
    uint8_t m_flags;
    uint32_t m_scratchGeneration = 0;
};
