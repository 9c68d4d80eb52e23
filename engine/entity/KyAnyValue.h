#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/KyRecycledBlocks.h"

// The type-erased values of entity messages. A value is described by a policy
// object, one static instance per held type, compared by address. Types that
// are trivially copyable and fit in a pointer are stored in place ("small");
// every other type is copied to a block of its own ("big"), so a holder always
// owns what it holds. The blocks of a size are kept per thread for the next
// value of that size (messages carrying handles and names are made and
// dropped many times a frame). A pointer is stored as the bare pointer:
// whoever stores one keeps the pointee alive until every receiver is done
// with the message.
namespace anyimpl
{
// The type held by an empty value.
struct empty_any
{
};

// The room of one value: the value itself, or the pointer to its heap copy.
union any_storage
{
    void* pointer;
    alignas(void*) unsigned char bytes[sizeof(void*)];
};

class base_any_policy
{
public:
    virtual void static_delete(any_storage& storage) const = 0;
    virtual void copy_from_value(const void* value, any_storage& storage) const = 0;
    virtual void clone(const any_storage& source, any_storage& target) const = 0;
    // The target already holds a value of the same type.
    virtual void move(const any_storage& source, any_storage& target) const = 0;
    virtual void* get_value(any_storage& storage) const = 0;
    virtual size_t get_size() const = 0;
    // True when the held type is a data or function pointer.
    virtual bool is_pointer() const = 0;
    // True for the small types: stored in place, copied by copying the room,
    // nothing to release. Read without a virtual call, as every message
    // value is made, copied and released on the hot paths.
    bool is_small() const { return m_small; }

protected:
    constexpr explicit base_any_policy(bool small) : m_small(small) {}
    ~base_any_policy() = default;

private:
    bool m_small;
};

template <class T>
class typed_base_any_policy : public base_any_policy
{
public:
    size_t get_size() const override { return std::is_same_v<T, empty_any> ? 1 : sizeof(T); }
    bool is_pointer() const override { return std::is_pointer_v<T>; }

protected:
    constexpr explicit typed_base_any_policy(bool small) : base_any_policy(small) {}
    ~typed_base_any_policy() = default;
};

template <class T>
class small_any_policy final : public typed_base_any_policy<T>
{
public:
    constexpr small_any_policy() : typed_base_any_policy<T>(true) {}

    void static_delete(any_storage&) const override {}
    void copy_from_value(const void* value, any_storage& storage) const override
    {
        storage.pointer = nullptr;
        std::memcpy(storage.bytes, value, sizeof(T));
    }
    void clone(const any_storage& source, any_storage& target) const override { target = source; }
    void move(const any_storage& source, any_storage& target) const override { target = source; }
    void* get_value(any_storage& storage) const override { return storage.bytes; }
};

// The block of a big value: one of those kept for its size on this thread,
// else the heap's (types aligned past what global new gives take the heap's
// aligned blocks, unkept).
template <class T>
struct big_any_blocks
{
    static constexpr bool kKept = alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    using Blocks = KyRecycledBlocks<sizeof(T), 64>;

    static T* make(const T& value)
    {
        if constexpr (!kKept)
        {
            return new T(value);
        }
        else
        {
            void* block = Blocks::Take(sizeof(T), true);
            if constexpr (std::is_nothrow_copy_constructible_v<T>)
            {
                return ::new (block) T(value);
            }
            else
            {
                try
                {
                    return ::new (block) T(value);
                }
                catch (...)
                {
                    Blocks::Give(block, sizeof(T));
                    throw;
                }
            }
        }
    }
    static void destroy(T* value)
    {
        if constexpr (!kKept)
        {
            delete value;
        }
        else if (value != nullptr)
        {
            value->~T();
            Blocks::Give(value, sizeof(T));
        }
    }
};

template <class T>
class big_any_policy final : public typed_base_any_policy<T>
{
public:
    constexpr big_any_policy() : typed_base_any_policy<T>(false) {}

    void static_delete(any_storage& storage) const override
    {
        big_any_blocks<T>::destroy(static_cast<T*>(storage.pointer));
        storage.pointer = nullptr;
    }
    void copy_from_value(const void* value, any_storage& storage) const override
    {
        storage.pointer = big_any_blocks<T>::make(*static_cast<const T*>(value));
    }
    void clone(const any_storage& source, any_storage& target) const override
    {
        target.pointer = big_any_blocks<T>::make(*static_cast<const T*>(source.pointer));
    }
    void move(const any_storage& source, any_storage& target) const override
    {
        *static_cast<T*>(target.pointer) = *static_cast<const T*>(source.pointer);
    }
    void* get_value(any_storage& storage) const override { return storage.pointer; }
};

template <class T>
inline constexpr bool kIsSmall = std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(void*) &&
                                 alignof(T) <= alignof(void*);

template <class T>
using policy_for = std::conditional_t<kIsSmall<T>, small_any_policy<T>, big_any_policy<T>>;

template <class T>
inline constexpr policy_for<T> kPolicy{};

template <class T>
constexpr const base_any_policy* get_policy()
{
    return &kPolicy<T>;
}
}  // namespace anyimpl

class KyAnyValue
{
public:
    // Called when a value is read as a type it does not hold; the read then
    // yields nothing (a null pointer, a default value). No hook by default.
    using MismatchHook = void (*)(size_t heldSize, size_t wantedSize);

    KyAnyValue() : m_policy(anyimpl::get_policy<anyimpl::empty_any>()) { m_storage.pointer = nullptr; }

    template <class V, class T = std::decay_t<V>, class = std::enable_if_t<!std::is_same_v<T, KyAnyValue>>>
    KyAnyValue(V&& value) : KyAnyValue()
    {
        Assign<T>(value);
    }

    KyAnyValue(const KyAnyValue& other) : m_policy(other.m_policy)
    {
        if (m_policy->is_small())
            m_storage = other.m_storage;
        else
            m_policy->clone(other.m_storage, m_storage);
    }
    KyAnyValue(KyAnyValue&& other) noexcept : m_policy(other.m_policy), m_storage(other.m_storage)
    {
        other.m_policy = anyimpl::get_policy<anyimpl::empty_any>();
        other.m_storage.pointer = nullptr;
    }
    ~KyAnyValue() { Release(); }

    KyAnyValue& operator=(const KyAnyValue& other)
    {
        if (this != &other)
        {
            Release();
            if (other.m_policy->is_small())
            {
                m_policy = other.m_policy;
                m_storage = other.m_storage;
            }
            else
            {
                // Empty until the copy is made: a copy that throws leaves nothing held.
                m_policy = anyimpl::get_policy<anyimpl::empty_any>();
                m_storage.pointer = nullptr;
                other.m_policy->clone(other.m_storage, m_storage);
                m_policy = other.m_policy;
            }
        }
        return *this;
    }
    KyAnyValue& operator=(KyAnyValue&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_policy = other.m_policy;
            m_storage = other.m_storage;
            other.m_policy = anyimpl::get_policy<anyimpl::empty_any>();
            other.m_storage.pointer = nullptr;
        }
        return *this;
    }

    // Replaces the held value by a copy of the given one, with its type.
    template <class V, class T = std::decay_t<V>, class = std::enable_if_t<!std::is_same_v<T, KyAnyValue>>>
    KyAnyValue& operator=(V&& value)
    {
        Assign<T>(value);
        return *this;
    }

    template <class T>
    void Assign(const T& value)
    {
        Release();
        if constexpr (anyimpl::kIsSmall<T>)
        {
            m_policy = anyimpl::get_policy<T>();
            m_storage.pointer = nullptr;
            std::memcpy(m_storage.bytes, std::addressof(value), sizeof(T));
        }
        else
        {
            // Empty until the copy is made: a copy that throws leaves nothing held.
            m_policy = anyimpl::get_policy<anyimpl::empty_any>();
            m_storage.pointer = nullptr;
            anyimpl::get_policy<T>()->copy_from_value(std::addressof(value), m_storage);
            m_policy = anyimpl::get_policy<T>();
        }
    }

    void Reset()
    {
        Release();
        m_policy = anyimpl::get_policy<anyimpl::empty_any>();
        m_storage.pointer = nullptr;
    }

    bool IsEmpty() const { return m_policy == anyimpl::get_policy<anyimpl::empty_any>(); }

    template <class T>
    bool Holds() const
    {
        return m_policy == anyimpl::get_policy<T>();
    }

    // The held value as T, or null (after the mismatch hook) when it is not a T.
    template <class T>
    T* Cast()
    {
        if (!Holds<T>())
        {
            ReportMismatch(sizeof(T));
            return nullptr;
        }
        return std::launder(static_cast<T*>(m_policy->get_value(m_storage)));
    }
    template <class T>
    const T* Cast() const
    {
        return const_cast<KyAnyValue*>(this)->Cast<T>();
    }

    size_t GetSize() const { return m_policy->get_size(); }
    // The address held when the value is a pointer of any type, else null.
    const void* GetHeldPointer() const
    {
        if (!m_policy->is_pointer())
            return nullptr;
        const void* pointer;
        static_assert(sizeof(pointer) == sizeof(m_storage.bytes));
        std::memcpy(&pointer, m_storage.bytes, sizeof(pointer));
        return pointer;
    }
    const anyimpl::base_any_policy* GetPolicy() const { return m_policy; }

    static void SetMismatchHook(MismatchHook hook) { s_mismatchHook = hook; }

private:
    // Frees a big value's heap copy; a small one has nothing to free.
    void Release()
    {
        if (!m_policy->is_small())
            m_policy->static_delete(m_storage);
    }

    void ReportMismatch(size_t wantedSize) const
    {
        if (s_mismatchHook != nullptr)
            s_mismatchHook(m_policy->get_size(), wantedSize);
    }

    const anyimpl::base_any_policy* m_policy;
    anyimpl::any_storage m_storage;

    static inline MismatchHook s_mismatchHook = nullptr;
};
