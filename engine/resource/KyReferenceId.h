#pragma once

#include <cstdint>

// A handle to an object kept in a reference table: the number of the object's
// slot in its table. Id 0 names nothing. Resolving a handle whose slot was
// emptied gives null, so a stale handle is harmless.
template <class T>
class KyReferenceId
{
public:
    // The object in the handle's slot, or null.
    virtual T Get() const = 0;
    // Gives the table's slot up and clears the id.
    virtual void Release() = 0;

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    bool IsEmpty() const { return m_id == 0; }

protected:
    KyReferenceId() : m_id(0) {}
    explicit KyReferenceId(uint32_t id) : m_id(id) {}
    KyReferenceId(const KyReferenceId&) = default;
    KyReferenceId& operator=(const KyReferenceId&) = default;
    ~KyReferenceId() = default;

    uint32_t m_id;
};
