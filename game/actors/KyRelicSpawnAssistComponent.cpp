/*
 * Runs a helper entity through a timed life: wait for a link to another entity, assist while that
 * entity keeps answering polls, retreat, then be destroyed. The link arrives by message or from
 * creation data. The PostTick message drives Update, which advances m_phase and reuses m_timer for
 * the countdown of each phase. PostInitialize must come first, since it makes that subscription
 * and sizes the first countdown.
 */
#include "game/actors/KyRelicSpawnAssistComponent.h"

#include <algorithm>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/data/KySerialize.h"

KY_DEFINE_TYPE_RECORD(KyRelicSpawnAssistComponent, KyComponentBase::GetStaticType())

namespace KySpawnAssistLocal
{
constexpr uint32_t kPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kAssignLink = KyHash::Compute("RelicSpawnAssist.AssignLink");
constexpr uint32_t kConnectLink = KyHash::Compute("RelicSpawnAssist.ConnectLink");
constexpr uint32_t kPollLink = KyHash::Compute("RelicSpawnAssist.PollLink");
constexpr uint32_t kFleeMode = KyHash::Compute("FauxDuvev.SetFleeMode");
}  // namespace KySpawnAssistLocal

namespace SaL = KySpawnAssistLocal;

KyRelicSpawnAssistComponent::KyRelicSpawnAssistComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyComponentBase* KyRelicSpawnAssistComponent::Create() { return new (std::nothrow) KyRelicSpawnAssistComponent(); }

KyComponentBase* KyRelicSpawnAssistComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyRelicSpawnAssistComponent*>(created);
    const auto* original = static_cast<const KyRelicSpawnAssistComponent*>(source);
    // Only configured values are copied. The link, phase, timer and subscription flag keep a new
    // object's defaults; a copied m_subscribed of true would make PostInitialize skip subscribing,
    // and the clone would get no PostTick.
    copy->m_timeUntilRetreat = original->m_timeUntilRetreat;
    copy->m_timeUntilDespawn = original->m_timeUntilDespawn;
    copy->m_despawnParticle = original->m_despawnParticle;
    return created;
}

bool KyRelicSpawnAssistComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::ReadChild(element, "timeuntilretreat", m_timeUntilRetreat);
    KySerialize::ReadChild(element, "timeuntildespawn", m_timeUntilDespawn);
    KySerialize::ReadChild(element, "despawnparticle", m_despawnParticle);
    return true;
}

void KyRelicSpawnAssistComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(GetEntityHandle(), SaL::kPostTick);
        m_subscribed = true;
    }
    // The wait for a link is capped by the assist time: a retreat time of 8 gives a window of 3, a
    // retreat time of 2 gives 2. With 0, the first update finishes the helper even if a link is
    // set.
    if (m_phase == kPhaseConnecting)
        m_timer = std::min(m_timeUntilRetreat, kConnectWindow);
}

void KyRelicSpawnAssistComponent::RemoveEntity()
{
    if (!m_despawnParticle.IsEmpty() && m_link.IsValid())
        if (KyEntity* entity = GetEntity())
        {
            // The effect faces the way the helper faced: a helper mirrored
            // horizontally mirrors its despawn effect too.
            const Math::KyVector3& at = entity->GetWorldPosition();
            KyParticleEffect* effect = KyParticleUtil::SpawnEffect(
                m_despawnParticle.CStr(), at.x, at.y, entity->GetDepth(), "KyRelicSpawnAssistComponent::RemoveEntity");
            if (effect != nullptr && entity->GetScale().x < 0.0f)
                effect->m_forceFlipHorizontal = 1;
        }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(GetEntityHandle(), SaL::kPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

bool KyRelicSpawnAssistComponent::HasAuthority() const
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return false;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    return authority == 0 || authority == 1;
}

void KyRelicSpawnAssistComponent::Finish()
{
    // Update ignores kPhaseDone, so a PostTick that still arrives after this cannot call Destroy
    // again.
    m_phase = kPhaseDone;
    if (KyEntity* entity = GetEntity())
        entity->Destroy();
}

void KyRelicSpawnAssistComponent::Update(float dt)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    const uint32_t ownIndex = uint32_t(GetEntityHandle().GetIndex());
    switch (m_phase)
    {
    case kPhaseConnecting:
        m_timer -= dt;
        // The countdown is tested before the link, so a link that arrives just as the timer runs
        // out is too late.
        if (m_timer > 0.0f)
        {
            if (m_link.IsValid() && entities != nullptr)
            {
                KyEntityMessage connect(SaL::kConnectLink);
                connect.SetArgument(ownIndex);
                // The reply is not examined; the phase moves on either way, and the first poll
                // goes out on the next update.
                entities->SendMsg(m_link, connect);
                m_phase = kPhaseAssisting;
                m_timer = m_timeUntilRetreat;
            }
        }
        else
            Finish();
        break;
    case kPhaseAssisting:
    {
        m_timer -= dt;
        // Without authority the countdown still runs, but the phase stays here: polling and
        // starting the retreat are left to a side with authority.
        if (!HasAuthority())
            break;
        bool keep = false;
        // Time left, a link that still resolves and a Handled reply are all needed, checked again
        // on each update. With a retreat time of 8, an unanswered poll after 2.5 ends the assist
        // there, while steady answers cannot stretch it past 8.
        if (m_timer > 0.0f && m_link.IsValid() && m_link.Get() != nullptr && entities != nullptr)
        {
            KyEntityMessage poll(SaL::kPollLink);
            poll.SetArgument(ownIndex);
            keep = entities->SendMsg(m_link, poll) == kMsgResultHandled;
        }
        if (!keep)
        {
            m_phase = kPhaseRetreating;
            m_timer = m_timeUntilDespawn;
            KyEntityMessage flee(SaL::kFleeMode);
            flee.SetArgument(true);
            flee.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
            SendMsgToEntity(flee);
        }
        break;
    }
    case kPhaseRetreating:
        m_timer -= dt;
        if (m_timer <= 0.0f && HasAuthority())
            Finish();
        break;
    default:
        break;
    }
}

int32_t KyRelicSpawnAssistComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == SaL::kPostTick)
    {
        // A true result on the tick message skips the update, so the countdowns stand still for
        // that tick.
        if (!message.GetResult<bool>() && GetEntity() != nullptr)
            Update(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == SaL::kAssignLink)
    {
        m_link = KyEntityHandle::FromNetworkId(message.GetArgument<int32_t>());
        // A true result swaps the configured times for the fixed 3.0 and 1.5 but leaves m_timer
        // alone. Before the link connects, both new times will apply; during the assist, only the
        // despawn countdown still changes.
        if (message.GetResult<bool>())
        {
            m_timeUntilRetreat = kFixedAssistTime;
            m_timeUntilDespawn = kFixedDespawnTime;
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyRelicSpawnAssistComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    // The id travels as unsigned bits and FromSnapshot casts it back, so -1 is written as
    // 4294967295 and read as -1 again.
    stream.WriteU32(uint32_t(m_link.GetNetworkId()));
    return true;
}

bool KyRelicSpawnAssistComponent::FromSnapshot(KyInputStream& stream)
{
    // An empty record leaves the link as it is.
    if (stream.IsEndOfStream())
        return false;
    m_link = KyEntityHandle::FromNetworkId(int32_t(stream.ReadU32()));
    return true;
}
