#pragma once

#include <cstddef>

// A hook: an object with one of its member functions, called only while set.
// Set<&Class::Method>(object) binds it; calling an unset hook is a contract
// error, so callers test IsSet first.
template <class Signature>
class KyCollisionHook;

template <class R, class... Args>
class KyCollisionHook<R(Args...)>
{
public:
    template <auto Method, class T>
    void Set(T* object)
    {
        m_object = object;
        m_thunk = &Thunk<Method, T>;
    }
    void Clear()
    {
        m_object = nullptr;
        m_thunk = nullptr;
    }
    bool IsSet() const { return m_thunk != nullptr; }
    // Whether the hook calls into this object (so that its owner can take it out again).
    bool IsBoundTo(const void* object) const { return m_thunk != nullptr && m_object == object; }
    R operator()(Args... args) const { return m_thunk(m_object, args...); }
    // The same object with the same member function.
    bool operator==(const KyCollisionHook& other) const
    {
        return m_object == other.m_object && m_thunk == other.m_thunk;
    }

private:
    template <auto Method, class T>
    static R Thunk(void* object, Args... args)
    {
        return (static_cast<T*>(object)->*Method)(args...);
    }

    void* m_object = nullptr;
    R (*m_thunk)(void*, Args...) = nullptr;
};
