#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMgr.h"

class KyEntityMessage;

// The health questions every component asks of another entity, sent to the
// entity's health component. An entity without one (or without an entity
// manager, or an empty handle) answers false.
namespace KyHealthUtils
{
// A health that takes its entity's life questions alone ("HealthIsAlive",
// "HealthIsAliveAimTarget": no other component of the entity answers them)
// enters itself here, by its entity's slot, as it takes them: what it would
// answer is then read straight from it, without a message. The entry points
// at the health's own values, which it keeps as long as it stays entered.
struct LifeAnswerer
{
    const KyEntity* entity = nullptr;         // the slot's entity it answers for
    const KyComponentBase* health = nullptr;  // null: none (an inactive one answers nothing)
    const float* life = nullptr;              // alive while above 0
    const bool* aimTarget = nullptr;          // a target of aim assist and area hits
};
// Enters the health as the answerer of the entity in slot (above 0).
void EnterLifeAnswerer(int32_t slot, const LifeAnswerer& answerer);
// Takes it out again, when slot still holds it.
void LeaveLifeAnswerer(int32_t slot, const KyComponentBase* health);

namespace Detail
{
// The answerers by slot (game thread only, as the messages are).
inline LifeAnswerer* g_lifeAnswerers = nullptr;
inline size_t g_lifeAnswererCount = 0;

// The entry of the health entered for the live entity in slot, or null.
inline const LifeAnswerer* FindEntered(const KyEntity& entity, int32_t slot)
{
    const size_t at = static_cast<size_t>(slot);
    return at < g_lifeAnswererCount && g_lifeAnswerers[at].entity == &entity && entity.IsAlive()
               ? &g_lifeAnswerers[at]
               : nullptr;
}
inline KyEntity* Resolve(const KyEntityHandle& handle)
{
    return KyEntityMgr::PeekInstance() != nullptr ? handle.Get() : nullptr;
}
// The questions by message, for an entity without an entered health.
bool AskAlive(KyEntity* entity);
bool AskDead(KyEntity& entity);
bool AskAliveAimTarget(KyEntity* entity);
}  // namespace Detail

// "HealthIsAlive": health left. An entered health answers it without the
// message (an inactive one answers nothing).
inline bool IsAlive(const KyEntityHandle& handle)
{
    KyEntity* entity = Detail::Resolve(handle);
    if (entity != nullptr)
        if (const LifeAnswerer* entered = Detail::FindEntered(*entity, handle.GetIndex()))
            return entered->health->IsActive() && *entered->life > 0.0f;
    return Detail::AskAlive(entity);
}
// The same for an entity the caller has already found in slot (its handle's index).
inline bool IsDead(KyEntity& entity, int32_t slot)
{
    if (KyEntityMgr::PeekInstance() != nullptr)
        if (const LifeAnswerer* entered = Detail::FindEntered(entity, slot))
            return entered->health->IsActive() && !(*entered->life > 0.0f);
    return Detail::AskDead(entity);
}
// Handled "HealthIsAlive" answering not alive; false for an entity without health.
inline bool IsDead(const KyEntityHandle& handle)
{
    KyEntity* entity = Detail::Resolve(handle);
    return entity != nullptr && IsDead(*entity, handle.GetIndex());
}
inline bool IsDead(KyEntity& entity) { return IsDead(entity, entity.GetHandle().GetIndex()); }
// "HealthIsAliveAimTarget": alive and a target of aim assist and area hits.
// The same for an entity the caller has already found (null: none) in slot.
inline bool IsAliveAimTarget(KyEntity* entity, int32_t slot)
{
    if (entity != nullptr)
        if (const LifeAnswerer* entered = Detail::FindEntered(*entity, slot))
            return entered->health->IsActive() && *entered->aimTarget && *entered->life > 0.0f;
    return Detail::AskAliveAimTarget(entity);
}
inline bool IsAliveAimTarget(const KyEntityHandle& handle)
{
    return IsAliveAimTarget(Detail::Resolve(handle), handle.GetIndex());
}
// "DamageQueryHealth" asked by the entity of itself (as
// KyDamageMessage::QueryHealth does, for callers that need only this
// question): current and maximum health; false when nothing answers.
bool QueryOwnHealth(const KyEntityHandle& handle, float& health, float& maxHealth);
// "HealthDisplayCriticalHit".
bool DisplayCriticalHit(const KyEntityHandle& handle);
// "HealthSetLifeformType" with the name (not copied: valid while the message is).
void MakeSetLifeformType(KyEntityMessage& message, const char* lifeform);
}  // namespace KyHealthUtils
