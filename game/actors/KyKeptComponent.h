#pragma once

#include <cstdint>

// A sibling component that a component looks up many times a tick (its
// entity's collision, its state machine), found once and kept while the
// entity's component list stays as it was: the entity's dispatch stamp,
// unique to one entity's list as it stands, tells when to look again. The
// answer is the entity's GetComponent<T>() (the first of the type in list
// order, or null). Not for entities on other threads.
template <class T>
class KyKeptComponent
{
public:
    template <class Entity>
    T* Get(const Entity* entity) const
    {
        if (entity == nullptr)
            return nullptr;
        const uint64_t stamp = entity->GetDispatchStamp();
        if (stamp != m_stamp)
        {
            m_component = entity->template GetComponent<T>();
            m_stamp = stamp;
        }
        return m_component;
    }

private:
    mutable T* m_component = nullptr;
    // No entity's list carries stamp 0 (an entity is stamped as it is made).
    mutable uint64_t m_stamp = 0;
};
