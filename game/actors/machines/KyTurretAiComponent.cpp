/*
 * Decides when the turret fires and repeats those decisions on the copies of other peers. With
 * remote authority Tick only replays received events; otherwise it picks a target, asks the armory
 * and sends a start request to its own entity, where the body acts on it. When a shot begins, the
 * body asks back for the target point, and HandleMessage answers from m_target, or on a copy from
 * m_remoteAim. The same handler keeps the authority and enable flags that Tick tests.
 */
#include "game/actors/machines/KyTurretAiComponent.h"

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/machines/KyMachines_local.h"
#include "game/actors/machines/KyTurretStateMachineComponent.h"

KY_DEFINE_TYPE_RECORD(KyTurretAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace TurretAiMsg
{
// Messages are told apart by the hash of their name alone, so each string has to stay the same as
// the sender's; a misspelt one would compile and its branch would not be reached.
constexpr uint32_t InformAuthPeer = KyHash::Compute("InformAuthPeer");
constexpr uint32_t RequestShootTarget = KyHash::Compute("EnemyRequestShootTarget");
constexpr uint32_t InformSpawnerEntityDeath = KyHash::Compute("InformSpawnerEntityDeath");
constexpr uint32_t SetSpawnParent = KyHash::Compute("SetSpawnParentEntityMessage");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t IsEnemyObjectiveRelated = KyHash::Compute("IsEnemyObjectiveRelated");
constexpr uint32_t Enable = KyHash::Compute("Enable");
}  // namespace TurretAiMsg
}  // namespace

KyTurretAiComponent::KyTurretAiComponent() : KyComponentBase(0) {}

KyTurretAiComponent::~KyTurretAiComponent() = default;

KyComponentBase* KyTurretAiComponent::Create() { return new (std::nothrow) KyTurretAiComponent(); }

KyComponentBase* KyTurretAiComponent::Clone(const KyComponentBase* source)
{
    // The AI has no settings of its own.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyTurretAiComponent::Tick(float dt)
{
    (void)dt;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Tested before m_localAuthority, because that flag starts as true and changes only with an
    // InformAuthPeer message. Without this order a copy that has not had the message would choose
    // targets itself.
    if (entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
    {
        // A copy follows the host's decisions only.
        ReplayHostShots();
        return;
    }
    // Disabling stops new decisions only: m_target keeps its last value, and the replay above
    // still runs on copies.
    if (!m_localAuthority || !m_enabled)
        return;
    if (!KyStateMachineUtils::IsOwnerAlive(*this) || !m_owner.IsValid())
        return;
    // Chosen anew every tick: with several players the target may change.
    m_target = KyGameEntityUtils::ChooseFbiTarget();
    if (m_target.IsValid() && KyArmoryMessage::CanRequestShoot(m_owner, m_owner))
    {
        // Has to be read before StartShoot, which may already move the body from "idle" to
        // "shoot". The request is repeated on every tick the armory allows, but only one that
        // finds the body idle is sent to the peers.
        const bool starts = BodyIsIdle();
        KyControlEnemyMessage::StartShoot(m_owner, m_owner);
        // Counts requests, not shot cycles, so it also rises while the body is busy.
        ++m_startShootCount;
        if (starts)
            SendStartShoot();
    }
}

bool KyTurretAiComponent::BodyIsIdle() const
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const auto* body = entity != nullptr ? entity->GetComponent<KyTurretStateMachineComponent>() : nullptr;
    const char* top = body != nullptr ? body->GetTopStateName() : nullptr;
    // Without a body or a top state the answer is false, so no event goes out.
    return top != nullptr && std::strcmp(top, "idle") == 0;
}

void KyTurretAiComponent::SendStartShoot()
{
    const KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr;
    if (target == nullptr)
        return;
    const float point[2] = {target->GetPosition().x, target->GetPosition().y};
    // Byte 0 holds the code, bytes 1 to 4 x and bytes 5 to 8 y, which makes 9. The floats start at
    // an odd offset, so both ends use memcpy instead of a float pointer.
    uint8_t payload[kStartShootEventSize] = {kEventStartShoot};
    std::memcpy(payload + 1, point, sizeof(point));
    KyStateMachineUtils::SendNetUpdate(*this, payload, sizeof(payload));
}

void KyTurretAiComponent::ReplayHostShots()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    // The returned frame is passed in again on the next tick, so the replay goes on from where it
    // stopped. The serial is cut to its low byte: 258 goes in as 2.
    m_lastReplayedFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                       m_lastReplayedFrame, &ApplyNetworkEvent, this);
}

void KyTurretAiComponent::ApplyNetworkEvent(void* component, const uint8_t* data, size_t size)
{
    auto* ai = static_cast<KyTurretAiComponent*>(component);
    // The size is tested before data[0] is read. Longer bodies pass, and their extra bytes are
    // ignored.
    if (ai == nullptr || data == nullptr || size < kStartShootEventSize || data[0] != kEventStartShoot)
        return;
    float point[2] = {0.0f, 0.0f};
    std::memcpy(point, data + 1, sizeof(point));
    // Checked before anything is stored, so a dropped point leaves the earlier aim in place and
    // starts no shot.
    if (!KyStateMachineUtils::IsPlausibleLevelPoint(point[0], point[1]))
        return;
    // The aim is stored before StartShoot because the body asks for the target as it enters its
    // shoot state.
    ai->m_remoteAim = Math::KyVector2(point[0], point[1]);
    ai->m_hasRemoteAim = true;
    KyControlEnemyMessage::StartShoot(ai->m_owner, ai->m_owner);
    ++ai->m_startShootCount;
}

int32_t KyTurretAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == TurretAiMsg::InformAuthPeer)
    {
        const int32_t state = message.GetArgument<int32_t>();
        // Authority that is still being requested already counts as local.
        m_localAuthority = state == kEntityAuthorityLocal || state == kEntityAuthorityRequested;
        return kMsgResultHandled;
    }
    if (id == TurretAiMsg::RequestShootTarget)
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        // Until the first event has arrived, a copy falls through and answers from m_target.
        if (m_hasRemoteAim && entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote)
        {
            // The copy aims where the host's turret aimed.
            message.SetArgument(m_remoteAim);
            message.SetFlag(KyEntityMessage::kFlagHandled);
            return kMsgResultHandled;
        }
        return KyStateMachineUtils::AnswerShootTarget(m_target, message);
    }
    // The result slot serves as an input here: it brings the killer of the spawner.
    if (id == TurretAiMsg::InformSpawnerEntityDeath)
        return HandleSpawnerDeath(message.GetArgument<KyEntityHandle>(), message.GetResult<KyEntityHandle>());
    if (id == TurretAiMsg::SetSpawnParent)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_spawnParent = message.GetArgument<KyEntityHandle>();
        return kMsgResultHandled;
    }
    if (id == TurretAiMsg::RequestDespawn)
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    if (id == TurretAiMsg::SetSpawnInfo)
    {
        // A message without spawn info leaves the flag as it was and still counts as handled.
        if (const auto* info = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            m_objectiveRelated = info->objectiveRelated;
        return kMsgResultHandled;
    }
    if (id == TurretAiMsg::IsEnemyObjectiveRelated)
    {
        // The flag is set for both answers; the return value tells them apart, handled for yes and
        // 0 for no.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_objectiveRelated ? kMsgResultHandled : 0;
    }
    if (id == TurretAiMsg::Enable)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

int32_t KyTurretAiComponent::HandleSpawnerDeath(const KyEntityHandle& spawner, const KyEntityHandle& killer)
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // Index 0 stands for no parent. Without that test, a spawner handle of index 0 would match a
    // turret that has no parent.
    if (m_spawnParent.GetIndex() == 0 || spawner.GetIndex() != m_spawnParent.GetIndex() || entity == nullptr)
        return 0;
    KyDamageMessage::tApplyDamageInfo info;
    info.victim = m_owner;
    // The blow is credited to whoever killed the spawner, not to the spawner.
    info.attacker = killer;
    info.sourceType = kDamageSourceDeathImpact;
    info.damage = kSpawnerDeathDamage;
    const float u = KyRandNumManager::GetInstance()->RandUnit();
    // The random number only tilts the blow sideways: u = 0 gives x = -0.25, u = 0.5 gives 0 and u
    // = 1 gives 0.25, while y stays -1.
    info.direction = Math::KyVector2(u * 0.5f - 0.25f, -1.0f);
    info.hitPoint = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    info.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(killer);
    KyDamageMessage::ApplyDamage(info);
    return kMsgResultHandled;
}
