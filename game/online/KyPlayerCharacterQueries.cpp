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
bool HasNoLivesModifier(const KyEntityHandle& handle)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || handle.IsNull())
        return false;
    KyEntityMessage message(kMsgHasNoLivesModifier);
    return manager->SendMsg(handle, message) == kMsgResultHandled;
}
}  // namespace KyGameEntityUtils
