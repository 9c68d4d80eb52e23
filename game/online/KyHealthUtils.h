#pragma once

#include <cstdint>

class KyEntity;
class KyEntityHandle;
class KyEntityMessage;

// The health questions every component asks of another entity, sent to the
// entity's health component. An entity without one (or without an entity
// manager, or an empty handle) answers false.
namespace KyHealthUtils
{
// "HealthIsAlive": health left.
bool IsAlive(const KyEntityHandle& handle);
// Handled "HealthIsAlive" answering not alive; false for an entity without health.
bool IsDead(const KyEntityHandle& handle);
// The same for an entity the caller has already found.
bool IsDead(KyEntity& entity);
// "HealthIsAliveAimTarget": alive and a target of aim assist and area hits.
bool IsAliveAimTarget(const KyEntityHandle& handle);
// "DamageQueryHealth" asked by the entity of itself (as
// KyDamageMessage::QueryHealth does, for callers that need only this
// question): current and maximum health; false when nothing answers.
bool QueryOwnHealth(const KyEntityHandle& handle, float& health, float& maxHealth);
// "HealthDisplayCriticalHit".
bool DisplayCriticalHit(const KyEntityHandle& handle);
// "HealthSetLifeformType" with the name (not copied: valid while the message is).
void MakeSetLifeformType(KyEntityMessage& message, const char* lifeform);

// A health that takes its entity's life questions alone can answer them
// without a message. The health (in a layer above) registers the reader as
// it first takes them; IsAlive, IsDead and IsAliveAimTarget then ask it
// first and send the message only when it says ByMessage.
enum class LifeAnswer : int8_t
{
    ByMessage,  // no such health on the entity: ask by message
    Inactive,   // an inactive health: nothing answers
    No,
    Yes,
};
// aimTarget: the "HealthIsAliveAimTarget" question, else "HealthIsAlive".
using LifeReader = LifeAnswer (*)(const KyEntity& entity, bool aimTarget);
void SetLifeReader(LifeReader reader);
}  // namespace KyHealthUtils
