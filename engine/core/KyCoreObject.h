#pragma once

#include <cstdint>

class KyTypeRecord;

// Base of every engine object shared by reference: an intrusive, atomically
// changed reference count that destroys the object when the last reference
// goes, and the run-time type record (first virtual operation) that the
// is-kind-of test (KyIsKindOf, engine/core/KyTypeRecord.h) walks.
//
// The count is a plain integer changed through the compiler's atomic
// operations, so that this header, included by every shared object's header,
// stays free of the standard <atomic>.
class KyCoreObject
{
public:
    KyCoreObject() : m_refCount(0) {}

    // The record of the object's class; classes with a record of their own
    // override it, others answer with their nearest ancestor's record.
    virtual const KyTypeRecord* GetType() const;
    virtual ~KyCoreObject() = default;

    static const KyTypeRecord* GetStaticType();

    // Copies are new objects: they start with no references.
    KyCoreObject(const KyCoreObject&) : m_refCount(0) {}
    KyCoreObject& operator=(const KyCoreObject&) { return *this; }

    void AddRef() { __atomic_fetch_add(&m_refCount, 1, __ATOMIC_RELAXED); }

    // Drops one reference. The release that takes the count from 1 marks the
    // object as dying (-1) before deleting it, so references taken and dropped
    // by its own destructor (a child letting go of its parent) cannot delete it twice.
    void Release()
    {
        if (__atomic_fetch_sub(&m_refCount, 1, __ATOMIC_ACQ_REL) == 1)
        {
            __atomic_exchange_n(&m_refCount, -1, __ATOMIC_ACQ_REL);
            delete this;
        }
    }

    // 0 for an object no smart pointer has taken yet; -1 while it is destroyed.
    int32_t GetRefCount() const { return __atomic_load_n(&m_refCount, __ATOMIC_ACQUIRE); }

private:
    int32_t m_refCount;
};
