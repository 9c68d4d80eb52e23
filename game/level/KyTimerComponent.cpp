/*
 * Runs a countdown for an entity and reports its end by message. PostInitialize subscribes to
 * PostTick and starts a manager timer, whose callback only sets a flag; HandleMessage later sees
 * the flag and sends the label to the entity. The message therefore leaves from the tick and not
 * from inside the timer callback. The timer holds a raw pointer to this component, so it has to be
 * released before the component goes.
 */
#include "game/level/KyTimerComponent.h"

#include <new>

#include "engine/core/KyGameTimer.h"
#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/data/KySerialize.h"

namespace
{
constexpr uint32_t kTimerMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTimerMsgTimeExpire = KyHash::Compute("timeExpire");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyTimerComponent, KyComponentBase::GetStaticType())

KyTimerComponent::KyTimerComponent(int32_t priority) : KyComponentBase(priority) { SetTickEnabled(false); }

// Covers a component destroyed without RemoveEntity. After a RemoveEntity the pointer is already
// null and the release does nothing.
KyTimerComponent::~KyTimerComponent() { ReleaseTimer(); }

KyComponentBase* KyTimerComponent::Create() { return new (std::nothrow) KyTimerComponent(); }

KyComponentBase* KyTimerComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyTimerComponent*>(created);
    const auto* from = static_cast<const KyTimerComponent*>(source);
    // The fired flag and the running timer are not carried over, so a copy counts its full time
    // from its own PostInitialize.
    copy->m_time = from->m_time;
    copy->m_label = from->m_label;
    return copy;
}

bool KyTimerComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    KySerialize::ReadChild(element, "time", m_time);
    if (const tinyxml2::XMLElement* label = KySerialize::FindChild(element, "label"))
        m_label = KySerialize::TextOf(label);
    return true;
}

void KyTimerComponent::ReleaseTimer()
{
    if (m_timer.Get() == nullptr)
        return;
    KyGameTimerManager::RemoveTimer(m_timer.Get());
    m_timer = nullptr;
}

void KyTimerComponent::StartTimer(float seconds)
{
    // The old timer goes first; otherwise it would stay registered with the manager and could
    // still call OnExpired on this component.
    ReleaseTimer();
    m_timer = KyGameTimerManager::GetInstance()->AddTimer(seconds, &KyTimerComponent::OnExpired, this);
}

void KyTimerComponent::OnExpired(void* userData)
{
    auto* self = static_cast<KyTimerComponent*>(userData);
    self->m_fired = true;
    // One shot: the timer would otherwise reload and fire again.
    if (self->m_timer.Get() != nullptr)
        self->m_timer->Stop();
}

void KyTimerComponent::PostInitialize()
{
    // Without a valid entity there is nobody to tell, so neither the subscription nor the
    // countdown is started.
    if (!GetEntityHandle().IsValid())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kTimerMsgPostTick);
    StartTimer(m_time);
}

void KyTimerComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kTimerMsgPostTick);
    KyComponentBase::RemoveEntity();
    ReleaseTimer();
}

int32_t KyTimerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kTimerMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    // The second value: a menu covers the game (or the game was held).
    if (message.GetResult<bool>())
        return kMsgResultNotHandled;
    // An expiry under a menu is not lost: the flag stays set, and the first uncovered tick gets
    // past the check above and sends the message.
    if (!m_fired)
        return kMsgResultHandled;
    KyEntityMessage expire(kTimerMsgTimeExpire);
    expire.SetArgument(m_label);
    SendMsgToEntity(expire);
    return kMsgResultHandled;
}
