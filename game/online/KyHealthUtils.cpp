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

// The result, and the bool answer a handler put in the argument (true when it
// left the argument as sent). The answer counts only with a result of 1.
int32_t Ask(KyEntity* entity, uint32_t id, bool& answer)
{
    answer = false;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || entity == nullptr || !entity->IsAlive())
        return kMsgResultNotHandled;
    KyEntityMessage message(id);
    message.SetArgument(true);
    const int32_t result = manager->SendMsg(*entity, message);
    answer = message.GetArgument<bool>();
    return result;
}

int32_t Ask(const KyEntityHandle& handle, uint32_t id, bool& answer)
{
    return Ask(KyEntityMgr::PeekInstance() != nullptr ? handle.Get() : nullptr, id, answer);
}

KyHealthUtils::LifeReader g_lifeReader = nullptr;

// What a live entity's health that takes the life questions alone answers,
// read without the message (an inactive one is not offered the message, so
// nothing answers); ByMessage otherwise.
KyHealthUtils::LifeAnswer ReadLife(const KyEntity* entity, bool aimTarget)
{
    if (entity == nullptr || g_lifeReader == nullptr || !entity->IsAlive() || KyEntityMgr::PeekInstance() == nullptr)
        return KyHealthUtils::LifeAnswer::ByMessage;
    return g_lifeReader(*entity, aimTarget);
}

KyEntity* Resolve(const KyEntityHandle& handle)
{
    return KyEntityMgr::PeekInstance() != nullptr ? handle.Get() : nullptr;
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
    KyEntity* entity = HUMsg::Resolve(handle);
    if (const LifeAnswer read = HUMsg::ReadLife(entity, false); read != LifeAnswer::ByMessage)
        return read == LifeAnswer::Yes;
    bool alive = false;
    return HUMsg::Ask(entity, HUMsg::kIsAlive, alive) == kMsgResultHandled && alive;
}

bool IsDead(const KyEntityHandle& handle)
{
    KyEntity* entity = HUMsg::Resolve(handle);
    return entity != nullptr && IsDead(*entity);
}

bool IsDead(KyEntity& entity)
{
    if (const LifeAnswer read = HUMsg::ReadLife(&entity, false); read != LifeAnswer::ByMessage)
        return read == LifeAnswer::No;
    bool alive = true;
    return HUMsg::Ask(&entity, HUMsg::kIsAlive, alive) == kMsgResultHandled && !alive;
}

bool IsAliveAimTarget(const KyEntityHandle& handle)
{
    KyEntity* entity = HUMsg::Resolve(handle);
    if (const LifeAnswer read = HUMsg::ReadLife(entity, true); read != LifeAnswer::ByMessage)
        return read == LifeAnswer::Yes;
    bool target = false;
    return HUMsg::Ask(entity, HUMsg::kIsAliveAimTarget, target) == kMsgResultHandled && target;
}

bool DisplayCriticalHit(const KyEntityHandle& handle)
{
    bool unused = false;
    return HUMsg::Ask(handle, HUMsg::kDisplayCriticalHit, unused) == kMsgResultHandled;
}

void MakeSetLifeformType(KyEntityMessage& message, const char* lifeform)
{
    message = KyEntityMessage(HUMsg::kSetLifeformType);
    message.SetArgument(lifeform);
}
void SetLifeReader(LifeReader reader) { HUMsg::g_lifeReader = reader; }
}  // namespace KyHealthUtils
