#include "game/online/KyHealthUtils.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyHealthUtilsMessages
{
constexpr uint32_t kIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kIsAliveAimTarget = KyHash::Compute("HealthIsAliveAimTarget");
constexpr uint32_t kDisplayCriticalHit = KyHash::Compute("HealthDisplayCriticalHit");
constexpr uint32_t kSetLifeformType = KyHash::Compute("HealthSetLifeformType");
constexpr uint32_t kQueryHealth = KyHash::Compute("DamageQueryHealth");

// The answer, and whether any component claimed the question.
int32_t Ask(KyEntity* entity, uint32_t id, bool& claimed)
{
    claimed = false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || entity == nullptr || !entity->IsAlive())
        return kMsgResultNotHandled;
    KyEntityMessage message(id);
    const int32_t result = manager->SendMsg(*entity, message);
    claimed = (message.GetFlags() & KyEntityMessage::kFlagHandled) != 0;
    return result;
}

int32_t Ask(const KyEntityHandle& handle, uint32_t id, bool& claimed)
{
    return Ask(KyEntityMgr::PeekInstance() != nullptr ? handle.Get() : nullptr, id, claimed);
}
}  // namespace KyHealthUtilsMessages

namespace KyHealthUtils
{
namespace HUMsg = KyHealthUtilsMessages;

bool QueryOwnHealth(const KyEntityHandle& handle, float& health, float& maxHealth)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || !handle.IsValid())
        return false;
    KyEntityMessage message(HUMsg::kQueryHealth);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    if (manager->SendMsg(handle, message) != kMsgResultHandled)
        return false;
    health = message.GetArgument<float>();
    maxHealth = message.GetResult<float>();
    return true;
}

bool IsAlive(const KyEntityHandle& handle)
{
    bool claimed = false;
    return HUMsg::Ask(handle, HUMsg::kIsAlive, claimed) == kMsgResultHandled;
}

bool IsDead(const KyEntityHandle& handle)
{
    bool claimed = false;
    return HUMsg::Ask(handle, HUMsg::kIsAlive, claimed) != kMsgResultHandled && claimed;
}

bool IsDead(KyEntity& entity)
{
    bool claimed = false;
    return HUMsg::Ask(&entity, HUMsg::kIsAlive, claimed) != kMsgResultHandled && claimed;
}

bool IsAliveAimTarget(const KyEntityHandle& handle)
{
    bool claimed = false;
    return HUMsg::Ask(handle, HUMsg::kIsAliveAimTarget, claimed) == kMsgResultHandled;
}

bool DisplayCriticalHit(const KyEntityHandle& handle)
{
    bool claimed = false;
    return HUMsg::Ask(handle, HUMsg::kDisplayCriticalHit, claimed) == kMsgResultHandled;
}

void MakeSetLifeformType(KyEntityMessage& message, const char* lifeform)
{
    message = KyEntityMessage(HUMsg::kSetLifeformType);
    message.SetArgument(lifeform);
}
}  // namespace KyHealthUtils
