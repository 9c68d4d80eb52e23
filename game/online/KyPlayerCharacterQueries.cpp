/*
 * Sends entity messages to the registered player characters and asks a single entity whether it
 * plays without lives, both through the entity manager.
 */
#include "game/online/KyPlayerCharacterQueries.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgHasNoLivesModifier = KyHash::Compute("HasNoLivesModifier");
}  // namespace

namespace KyGameEntityUtils
{
void SendToPlayerCharacters(const KyEntityMessage& message)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyPlayerHandleArray players;
    GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        if (!players.handles[i].IsValid())
            continue;
        // A fresh copy for each character, so what one receiver writes into it does not reach the
        // next.
        KyEntityMessage copy = message;
        entities->SendMsg(players.handles[i], copy);
    }
}

bool HasNoLivesModifier(const KyEntityHandle& handle)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || handle.IsNull())
        return false;
    KyEntityMessage message(kMsgHasNoLivesModifier);
    // Being handled is the whole answer; no result value is read from the message.
    return manager->SendMsg(handle, message) == kMsgResultHandled;
}
}  // namespace KyGameEntityUtils
