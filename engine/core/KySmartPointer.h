#pragma once

#include <cstddef>

// An owning pointer to a KyCoreObject-derived object: holds one reference while
// it is not null. Not synchronised itself: two threads must not assign the same
// smart pointer at once (the count it changes is atomic).
template <class T>
class KySmartPointer
{
public:
    using ElementType = T;

    KySmartPointer() : m_object(nullptr) {}
    KySmartPointer(std::nullptr_t) : m_object(nullptr) {}
    KySmartPointer(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    KySmartPointer(const KySmartPointer& other) : KySmartPointer(other.m_object) {}
    KySmartPointer(KySmartPointer&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <class U>
    KySmartPointer(const KySmartPointer<U>& other) : KySmartPointer(other.Get())
    {
    }

    ~KySmartPointer() { Reset(); }

    // The new object gains its reference before the old one is released: the
    // old one may hold the only reference to the new (p = p->m_next), and
    // releasing it first would free what is being assigned.
    KySmartPointer& operator=(T* object)
    {
        if (object == m_object)
            return *this;
        if (object)
            object->AddRef();
        Replace(object);
        return *this;
    }
    KySmartPointer& operator=(const KySmartPointer& other) { return *this = other.m_object; }
    // The other pointer may live inside the object this one releases, so its
    // object is taken over before that release.
    KySmartPointer& operator=(KySmartPointer&& other) noexcept
    {
        if (this != &other)
            Replace(other.Detach());
        return *this;
    }
    KySmartPointer& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    void Reset()
    {
        if (m_object)
        {
            T* object = m_object;
            m_object = nullptr;
            object->Release();
        }
    }

    // Hands the held reference to the caller without releasing it; the pointer
    // becomes null. Attach takes such a reference back over without adding one.
    // Together they move references between links without touching the count.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }
    void Attach(T* object) { Replace(object); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    bool operator==(const KySmartPointer& other) const { return m_object == other.m_object; }
    bool operator==(const T* object) const { return m_object == object; }
    bool operator==(std::nullptr_t) const { return m_object == nullptr; }

private:
    // Holds the given object (whose reference is already counted) and then
    // releases the old one, so the pointer never names a dying object.
    void Replace(T* object)
    {
        T* old = m_object;
        m_object = object;
        if (old)
            old->Release();
    }

    T* m_object;
};
