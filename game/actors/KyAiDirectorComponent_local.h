#pragma once

// Private to the sources of the AI director and the common enemy components:
// message ids and helpers they share, and the heavier headers they read, taken
// in here once rather than by each source.
#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "game/data/KyAiDirectorSettings.h"

class KyEntity;
class KyEntityHandle;
class KyEntityMessage;

namespace KyAiDirectorLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgGetSlotsTaken = KyHash::Compute("GetSlotsTaken");
constexpr uint32_t kMsgQueryObjectiveTarget = KyHash::Compute("QueryObjectiveTarget");
constexpr uint32_t kMsgGetAICategory = KyHash::Compute("GetAICategory");
constexpr uint32_t kMsgIsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t kMsgCollectActiveEnemies = KyHash::Compute("AiDirector.CollectActiveEnemies");
constexpr uint32_t kMsgInformAggressionLevelChange = KyHash::Compute("InformAggressionLevelChange");
constexpr uint32_t kMsgIsAggressionMeterVisible = KyHash::Compute("IsAggressionMeterVisible");

// Holds the director's lock for a scope and releases it on every path.
class DirectorLock
{
public:
    explicit DirectorLock(KyCriticalSection* lock) : m_lock(lock) { m_lock->Enter(); }
    ~DirectorLock() { m_lock->Leave(); }
    DirectorLock(const DirectorLock&) = delete;
    DirectorLock& operator=(const DirectorLock&) = delete;

private:
    KyCriticalSection* m_lock;
};

// The entity of a valid handle, else null.
KyEntity* Resolve(const KyEntityHandle& handle);
// Sends to one entity through the entity manager; kMsgResultUnresolved when
// there is none.
int32_t Send(const KyEntityHandle& target, KyEntityMessage& message);
// To the subscribers of the message's id; nothing without an entity manager.
void SendToSubscribers(KyEntityMessage& message);
}  // namespace KyAiDirectorLocal
