/*
 * Packs the two handles into a record on the stack and hands subscribers a pointer to it, so a
 * handler must copy whatever it needs after Send returns.
 */
#include "game/actors/KyInformEnemyDeathMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyInformEnemyDeathMessage
{
void Send(const KyEntityHandle& victim, const KyEntityHandle& killer)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    tEnemyDeathData data{victim, killer};
    KyEntityMessage message(KyHash::Compute("InformEnemyDeath"));
    message.SetArgument<tEnemyDeathData*>(&data);
    entities->SendMsgToSubscribers(message);
}
}  // namespace KyInformEnemyDeathMessage
