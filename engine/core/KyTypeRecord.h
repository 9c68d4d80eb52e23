#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"

// The static type record of an engine class: its name and the record of its
// engine base class (null for a root). There is one record per class, built
// during static initialisation and compared by address, never by name.
class KyTypeRecord
{
public:
    // Only the parent's address is kept, so records may be built in any order.
    KyTypeRecord(const char* name, const KyTypeRecord* parent);

    KyTypeRecord(const KyTypeRecord&) = delete;
    KyTypeRecord& operator=(const KyTypeRecord&) = delete;

    const char* GetName() const { return m_name.CStr(); }
    const KyTypeRecord* GetParent() const { return m_parent; }

    // True when this record or one of its ancestors is the wanted record:
    // the ancestor as deep in the tree as the wanted record is compared with
    // it, so that a miss reads no chain to its root.
    bool IsKindOf(const KyTypeRecord* wanted) const
    {
        if (wanted == nullptr)
            return false;
        const int32_t depth = Depth();
        const int32_t wantedDepth = wanted->Depth();
        const KyTypeRecord* record = this;
        for (int32_t step = depth; step > wantedDepth; --step)
            record = record->m_parent;
        return record == wanted;
    }

private:
    // The number of ancestors, counted at the first question (the records are
    // built in any order before main, so not in the constructor) and kept as
    // that number plus one (0: not counted yet). Any thread may count: each
    // writes the same number.
    int32_t Depth() const
    {
        const int32_t kept = __atomic_load_n(&m_depthPlusOne, __ATOMIC_RELAXED);
        return kept != 0 ? kept - 1 : CountDepth();
    }
    int32_t CountDepth() const;

    KyStringFixed<64> m_name;
    const KyTypeRecord* m_parent;
    mutable int32_t m_depthPlusOne = 0;
};

// Is-kind-of for any object whose first virtual operation is GetType (core
// objects, cameras, renderers ...): false for a null object.
template <class T, class U>
inline bool KyIsKindOf(const U* object)
{
    return object != nullptr && object->GetType()->IsKindOf(T::GetStaticType());
}

// The object as a T when it is one (as its type record says), else null.
template <class T, class U>
inline T* KyDynamicCast(U* object)
{
    return KyIsKindOf<T>(object) ? static_cast<T*>(object) : nullptr;
}

// Defines the record of ClassName in its source file and the two functions
// that answer it; the class declares
//     static const KyTypeRecord* GetStaticType();
//     const KyTypeRecord* GetType() const override;   (virtual for a root)
// ParentRecord is the base class's GetStaticType(), or nullptr for a root.
#define KY_DEFINE_TYPE_RECORD(ClassName, ParentRecord)                                                   \
    namespace                                                                                            \
    {                                                                                                    \
    const KyTypeRecord s_typeRecord##ClassName(#ClassName, ParentRecord);                                \
    }                                                                                                    \
    const KyTypeRecord* ClassName::GetStaticType() { return &s_typeRecord##ClassName; }                  \
    const KyTypeRecord* ClassName::GetType() const { return &s_typeRecord##ClassName; }
