/*
 * Answers health questions about entities by message and keeps the table that lets the header's
 * inline functions skip those messages. A health enters its slot with EnterLifeAnswerer; from then
 * on IsAlive, IsDead and IsAliveAimTarget read its values directly. Entities without an entry fall
 * through to the Detail functions here, which all go through Ask. The storage is owned in this
 * file, while the header sees only a raw pointer and a count, so the two must be kept in step.
 */
#include "game/online/KyHealthUtils.h"

#include <algorithm>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"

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
    // The early return leaves false together with "not handled", so callers must check the result
    // first; otherwise AskDead would take a missing entity for a dead one.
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
    // The handle is resolved only while an entity manager exists; a null entity then ends in the
    // not-handled result.
    return Ask(KyEntityMgr::PeekInstance() != nullptr ? handle.Get() : nullptr, id, answer);
}

// The storage of the answerers: sized to the entity table at the first
// entry, so that it seldom grows.
std::vector<KyHealthUtils::LifeAnswerer>* g_lifeStorage = nullptr;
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
    // Current health comes back in the argument and the maximum in the result; both outputs stay
    // untouched on failure.
    health = message.GetArgument<float>();
    maxHealth = message.GetResult<float>();
    return true;
}

void EnterLifeAnswerer(int32_t slot, const LifeAnswerer& answerer)
{
    if (slot <= 0)
        return;
    if (HUMsg::g_lifeStorage == nullptr)
        HUMsg::g_lifeStorage = new std::vector<LifeAnswerer>();
    std::vector<LifeAnswerer>& entries = *HUMsg::g_lifeStorage;
    if (static_cast<size_t>(slot) >= entries.size())
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        const int32_t slots = table != nullptr ? table->GetSlotCount() : 0;
        // Grows to the largest of the slot table, double the present size and slot + 1. With no
        // table and 16 entries, slot 40 gives max(41, 32) = 41.
        const int32_t grown = std::max(slots, 2 * static_cast<int32_t>(entries.size()));
        entries.resize(static_cast<size_t>(std::max(slot + 1, grown)));
        // Resizing can move the entries, so the pointer and count the inline readers use are
        // published again. A pointer from FindEntered must not be held across this call.
        Detail::g_lifeAnswerers = entries.data();
        Detail::g_lifeAnswererCount = entries.size();
    }
    entries[static_cast<size_t>(slot)] = answerer;
}

void LeaveLifeAnswerer(int32_t slot, const KyComponentBase* health)
{
    const size_t at = static_cast<size_t>(slot);
    // Comparing the health keeps a late leave from clearing an entry that another health has since
    // made in the same slot. The slot test comes first because a negative slot turns into a huge
    // index.
    if (slot > 0 && at < Detail::g_lifeAnswererCount && Detail::g_lifeAnswerers[at].health == health)
        Detail::g_lifeAnswerers[at] = LifeAnswerer();
}

namespace Detail
{
bool AskAlive(KyEntity* entity)
{
    bool alive = false;
    return HUMsg::Ask(entity, HUMsg::kIsAlive, alive) == kMsgResultHandled && alive;
}

// Not the negation of AskAlive: when nothing handles the message, both return false.
bool AskDead(KyEntity& entity)
{
    bool alive = true;
    return HUMsg::Ask(&entity, HUMsg::kIsAlive, alive) == kMsgResultHandled && !alive;
}

bool AskAliveAimTarget(KyEntity* entity)
{
    bool target = false;
    return HUMsg::Ask(entity, HUMsg::kIsAliveAimTarget, target) == kMsgResultHandled && target;
}
}  // namespace Detail

bool DisplayCriticalHit(const KyEntityHandle& handle)
{
    bool unused = false;
    // Only whether the message was handled matters here; the bool answer is dropped.
    return HUMsg::Ask(handle, HUMsg::kDisplayCriticalHit, unused) == kMsgResultHandled;
}

void MakeSetLifeformType(KyEntityMessage& message, const char* lifeform)
{
    message = KyEntityMessage(HUMsg::kSetLifeformType);
    message.SetArgument(lifeform);
}
}  // namespace KyHealthUtils
