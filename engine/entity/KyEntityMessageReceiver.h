#pragma once

#include <cstdint>

#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

// Lets an object that is no entity (game manager, physics manager, level,
// objective manager, menus ...) receive messages: the object owns one of these
// entities, subscribes it to the ids it wants, and gets every message that
// reaches the entity through its own
//     int32_t HandleMessage(KyEntityMessage& message);
// The receiver has no type record of its own: it answers as a KyEntity.
template <class T>
class KyEntityMessageReceiver : public KyEntity
{
public:
    explicit KyEntityMessageReceiver(T* owner) : m_owner(owner) {}

    void Subscribe(uint32_t id) { KyEntityMgr::GetInstance()->SubscribeToMsg(GetHandle(), id); }
    void UnSubscribe(uint32_t id) { KyEntityMgr::GetInstance()->UnSubscribeToMsg(GetHandle(), id); }

    // Forwards to the owner; a destroyed receiver or one without an owner
    // answers as a plain entity would.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (m_owner == nullptr || !IsAlive())
            return KyEntity::HandleMessage(message);
        return m_owner->HandleMessage(message);
    }

    T* GetOwner() const { return m_owner; }
    // The owner lets go of its receiver before it dies.
    void SetOwner(T* owner) { m_owner = owner; }

private:
    T* m_owner;
};
