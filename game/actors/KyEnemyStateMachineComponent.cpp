/*
 * Gives enemy bodies a common base built on a stack of named states. Tick hands time to that
 * stack, while ApplyStatusState moves it between a requested state and a fallback. The remaining
 * methods are helpers for a derived body's message handling and setup: they unpack message slots,
 * change the body's stats or flags, and report through their return value whether anything
 * applied. The collision is reached through a kept pointer looked up against the current owner,
 * and the "PostTick" subscription is mirrored in one flag.
 */
#include "game/actors/KyEnemyStateMachineComponent.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyMachines_local.h"

namespace
{
constexpr uint32_t kEnemyBodyPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kEnemyStatDeltaAimTime = KyHash::Compute("deltaaimtime");
constexpr uint32_t kEnemyStatShotsPerAttack = KyHash::Compute("shotsperattack");
constexpr uint32_t kEnemySetEquipmentDisplayInfo = KyHash::Compute("SetEquipmentDisplayInfo");
// Entry i is the XML name for enumerator i of eAccel, so a name and its enumerator must move
// together. A name too many fails to compile, but one too few would leave a null pointer at the
// end of the table.
constexpr const char* kEnemyAccelNames[KyEnemyStateMachineComponent::kAccelCount] = {
    "idle", "run", "roll", "jump", "fall", "downshoot", "explodepush", "slide", "tumblemin", "tumblemax",
    "tumbleground"};
}  // namespace

// The stack exists from construction on, which is why the other methods dereference m_states
// without a check.
KyEnemyStateMachineComponent::KyEnemyStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

// Defined here because deleting the state stack through its unique_ptr needs the complete type,
// and the header only forward-declares it.
KyEnemyStateMachineComponent::~KyEnemyStateMachineComponent() = default;

const char* KyEnemyStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

IBaseState* KyEnemyStateMachineComponent::TopState() const { return m_states->GetTopState(); }

KyComponentCollision* KyEnemyStateMachineComponent::GetCollision() const
{
    // An owner handle that is not valid becomes a null entity, so this can be called before the
    // body has an owner.
    return m_collision.Get(m_owner.IsValid() ? m_owner.Get() : nullptr);
}

bool KyEnemyStateMachineComponent::IsOwnerCollisionFlagSet() const
{
    const KyComponentCollision* collision = m_collision.Get(m_owner.Get());
    return collision != nullptr && collision->GetContacts().m_onGround;
}

void KyEnemyStateMachineComponent::TakeOverBodyMotion(bool walk)
{
    if (KyEntity* entity = GetEntity())
        entity->SetAutoSyncPosition(false);
    // A body that does not walk takes the same early exit as one without a collision; by then its
    // entity has already stopped syncing.
    KyComponentCollision* collision = walk ? GetCollision() : nullptr;
    if (collision == nullptr)
        return;
    collision->m_characterMotion = true;
    collision->m_gravityEnabled = true;
    collision->UpdateGravityScale();
}

void KyEnemyStateMachineComponent::Tick(float dt) { m_states->Update(dt); }

void KyEnemyStateMachineComponent::SubscribePostTick(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Comparing with the flag makes a repeated call a no-op. Only switching on needs a valid
    // owner; switching off still goes through without one, so the flag is cleared.
    if (entities == nullptr || on == m_subscribed || (on && !m_owner.IsValid()))
        return;
    if (on)
        entities->SubscribeToMsg(m_owner, kEnemyBodyPostTick);
    else
        entities->UnSubscribeToMsg(m_owner, kEnemyBodyPostTick);
    m_subscribed = on;
}

const KyStatusEffectStateChange* KyEnemyStateMachineComponent::ReadStatusChange(KyEntityMessage& message, bool& on)
{
    // The message's argument slot holds the switch and its result slot holds the change, so both
    // slots are input here.
    on = message.GetArgument<bool>();
    return message.GetResult<const KyStatusEffectStateChange*>();
}

bool KyEnemyStateMachineComponent::ApplyStatusState(const KyStatusEffectStateChange& change, bool on,
                                                    const char* fallback, bool immediate)
{
    const char* name = change.stateName.CStr();
    if (m_states->FindState(name) == nullptr)
        return false;
    // The first test covers two cases with nothing to do: switched on while already on top, and
    // switched off while not on top. True means the state is known to this body, not that the
    // stack changed.
    if (on == m_states->IsTopState(name) || (!on && change.skipDeactivate))
        return true;
    m_states->ChangeState(on ? name : fallback, 0.0f, immediate);
    return true;
}

bool KyEnemyStateMachineComponent::RiddenExplodePush(KyEntityMessage& message, Math::KyVector2& push) const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* data = message.GetPointerArgument<KyExplodePushData>();
    if (entity == nullptr || data == nullptr || !KyDuvevRideMessage::GetDuvevRider(m_owner).IsValid())
        return false;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // The push is written before it is tested, so a caller may use it only when the result is
    // true.
    push = data->ComputePush(at, message.GetResult<Math::KyVector2>(), false);
    return std::isfinite(push.x) && std::isfinite(push.y);
}

int32_t KyEnemyStateMachineComponent::ApplyShooterStat(const KyStatModifier* modifier, float sign, float& aimTimeDelta,
                                                       int32_t& shotsPerAttack)
{
    if (modifier == nullptr)
        return kMsgResultNotHandled;
    const float value = modifier->GetFloat();
    if (modifier->stat == kEnemyStatDeltaAimTime)
    {
        // The sign lets one modifier be applied and taken back: 0.5 with sign 1 and later with
        // sign -1 leaves the delta where it began.
        if (std::isfinite(value))
            aimTimeDelta += sign * value;
        return kMsgResultHandled;
    }
    if (modifier->stat == kEnemyStatShotsPerAttack)
    {
        // Clamping comes before the cast because converting a float outside the integer's range is
        // undefined. The cast drops the fraction, so 2.7 gives 2; the sign plays no part in this
        // stat.
        shotsPerAttack = std::isfinite(value) ? int32_t(std::clamp(value, -1000.0f, 1000.0f)) : 1;
        return kMsgResultHandled;
    }
    KyEquipmentDisplayData display;
    if (!KyGameEntityUtils::EquipmentDisplayForFrameStat(modifier->stat, modifier->GetInt(), display))
        return kMsgResultNotHandled;
    KyEntityMessage message(kEnemySetEquipmentDisplayInfo);
    // The message carries the address of a local, which is valid only until this method returns.
    message.SetArgument<const KyEquipmentDisplayData*>(&display);
    SendMsgToEntity(message);
    return kMsgResultHandled;
}

void KyEnemyStateMachineComponent::ReadAccelTable(const tinyxml2::XMLElement* element, float (&accel)[kAccelCount])
{
    if (const tinyxml2::XMLElement* table = element->FirstChildElement("accel"))
        for (int32_t i = 0; i < kAccelCount; ++i)
            KyStateMachineUtils::ReadXmlFloat(table, kEnemyAccelNames[i], accel[i]);
}

KyHandledMessageIds KyEnemyStateMachineComponent::JoinHandledMessages(const KyTypeRecord* type,
                                                                      const KyHandledMessageIds* parts, uint32_t count)
{
    std::vector<uint32_t> ids;
    // Ids keep the order of their first appearance: the lists {1, 2} and {2, 3} join to 1, 2, 3.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < parts[i].count; ++k)
            if (std::find(ids.begin(), ids.end(), parts[i].ids[k]) == ids.end())
                ids.push_back(parts[i].ids[k]);
    // Kept for the program's life: the class's list points at it.
    auto* kept = new uint32_t[ids.empty() ? 1 : ids.size()];
    // With no ids nothing is copied; the single allocated element stays unread and the count is 0.
    std::copy(ids.begin(), ids.end(), kept);
    return KyHandledMessageIds{type, kept, uint32_t(ids.size())};
}

KyComponentBase* KyEnemyStateMachineComponent::CloneBaseFields(const KyComponentBase* source, const KyTypeRecord* type,
                                                               const char* typeName)
{
    // Forwarding from here keeps the factory's header out of the CloneBody template.
    return KyComponentFactory::CloneBase(source, type, typeName);
}
