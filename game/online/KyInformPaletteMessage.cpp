/*
 * Tells subscribers that an entity's palette in one group changed, sending the entity and both
 * hashes together in a single message argument.
 */
#include "game/online/KyInformPaletteMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

void KyInformPaletteMessage::Send(const KyEntityHandle& entity, uint32_t groupHash, uint32_t paletteHash)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(KyHash("InformPalette"));
    message.SetArgument(tInfo{entity, {groupHash, paletteHash}});
    entities->SendMsgToSubscribers(message);
}
