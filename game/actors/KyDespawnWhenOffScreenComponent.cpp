/*
 * Gets rid of an entity that has stayed outside the active camera's view for a set time, by
 * destroying it or by sending it a despawn request. The work hangs on the PostTick message,
 * subscribed to in PostInitialize, while the component's own tick is switched off. Each PostTick
 * asks IsOffScreen, then refills the timer or runs it down; Despawn follows once the time is up
 * and the check is enabled. The enable message can also lead to Despawn directly if the timer has
 * already run out.
 */
#include "game/actors/KyDespawnWhenOffScreenComponent.h"

#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyDespawnWhenOffScreenComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kOffScreenMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kOffScreenMsgEnable = KyHash::Compute("EnableOffScreenCheck");
constexpr uint32_t kOffScreenMsgEnsure = KyHash::Compute("EnsureEntityIsOffScreen");
constexpr uint32_t kOffScreenMsgFallEnded = KyHash::Compute("HasInitialFallEnded");
// Marks that no request is to be sent; Despawn then destroys the entity itself.
constexpr uint32_t kOffScreenNoMessage = 0xFFFFFFFFu;

// The comparison is exact and case-sensitive, and an unknown reason falls back to direct
// destruction.
uint32_t DespawnMessageFor(const char* reason)
{
    if (std::strcmp(reason, "death") == 0)
        return KyHash::Compute("RequestDespawnDueToDeath");
    if (std::strcmp(reason, "distance") == 0)
        return KyHash::Compute("RequestDespawnDueToDistance");
    if (std::strcmp(reason, "custom") == 0)
        return KyHash::Compute("RequestDespawnDueToCustom");
    return kOffScreenNoMessage;
}
}  // namespace

KyDespawnWhenOffScreenComponent::KyDespawnWhenOffScreenComponent(int32_t priority) : KyComponentBase(priority)
{
    SetTickEnabled(false);
}

KyDespawnWhenOffScreenComponent::~KyDespawnWhenOffScreenComponent() = default;

KyComponentBase* KyDespawnWhenOffScreenComponent::Create()
{
    return new (std::nothrow) KyDespawnWhenOffScreenComponent();
}

KyComponentBase* KyDespawnWhenOffScreenComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyDespawnWhenOffScreenComponent*>(source);
        auto* to = static_cast<KyDespawnWhenOffScreenComponent*>(copy);
        to->m_enabled = from->m_enabled;
        to->m_enableAfterPlayerLands = from->m_enableAfterPlayerLands;
        to->m_despawnMessage = from->m_despawnMessage;
        to->m_timeOffScreen = from->m_timeOffScreen;
        // Starts from the full time, not from what the source has left, so a copy gets its whole
        // wait.
        to->m_timer = from->m_timeOffScreen;
    }
    return copy;
}

bool KyDespawnWhenOffScreenComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("initiallyenabled"))
        KySerialize::FromXML(child, m_enabled);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("enableafterplayerlands"))
        KySerialize::FromXML(child, m_enableAfterPlayerLands);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("timeoffscreen"))
        KySerialize::FromXML(child, m_timeOffScreen);
    // A missing or empty reason keeps the message already set.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("despawnreason"))
        if (const char* text = child->GetText(); text != nullptr && text[0] != '\0')
            m_despawnMessage = DespawnMessageFor(text);
    // Refilled after the reading so that the first countdown uses the configured time.
    m_timer = m_timeOffScreen;
    return true;
}

void KyDespawnWhenOffScreenComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kOffScreenMsgPostTick);
        m_subscribed = true;
    }
}

void KyDespawnWhenOffScreenComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, kOffScreenMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// Two tests: the entity's x against the view, then a question to the entity itself. Height plays
// no part in the first, and the view's edges count as on screen. Without an entity the answer is
// true.
bool KyDespawnWhenOffScreenComponent::IsOffScreen()
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return true;
    KyCameraOrthographic camera;
    KyCameraUtils::CopyActiveCamera(0.0f, camera);
    const Math::KyAABB view = camera.GetViewRect();
    const float x = entity->GetPosition().x;
    if (x >= view.m_minX && x <= view.m_maxX)
        return false;
    KyEntityMessage ensure(kOffScreenMsgEnsure);
    ensure.SetArgument<const Math::KyAABB*>(&view);
    // Preset to true, so the entity counts as off screen unless a handler sets the result to
    // false. The view is passed as a pointer to a local and is valid only during the call.
    ensure.SetResult(true);
    SendMsgToEntity(ensure);
    return ensure.GetResult<bool>();
}

void KyDespawnWhenOffScreenComponent::Despawn()
{
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    if (m_despawnMessage == kOffScreenNoMessage)
    {
        entity->Destroy();
        return;
    }
    KyEntityMessage despawn(m_despawnMessage);
    SendMsgToEntity(despawn);
}

int32_t KyDespawnWhenOffScreenComponent::HandlePostTick(float dt, bool paused)
{
    if (paused || !m_owner.IsValid())
        return kMsgResultNoMatch;
    if (!IsOffScreen())
    {
        // Any tick on screen restores the full time, so only an unbroken absence counts.
        m_timer = m_timeOffScreen;
        return kMsgResultHandled;
    }
    // Runs down even while the check is disabled and then rests at 0. With a time of 2 and a dt of
    // 0.5, the fourth tick off screen is the one that finds the time up.
    m_timer -= dt;
    const bool timeUp = m_timer <= 0.0f;
    if (timeUp)
        m_timer = 0.0f;
    // Asks the subscribers on each off-screen tick until one reports through the pointer that the
    // fall has ended; with no answer the check stays disabled.
    if (m_enableAfterPlayerLands && !m_enabled)
    {
        bool ended = false;
        KyEntityMessage fall(kOffScreenMsgFallEnded);
        fall.SetArgument<bool*>(&ended);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(fall);
        m_enabled = ended;
    }
    if (!m_enabled)
        return kMsgResultNoMatch;
    if (timeUp)
        Despawn();
    return kMsgResultHandled;
}

int32_t KyDespawnWhenOffScreenComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kOffScreenMsgPostTick:
        // The message's result slot arrives holding the paused flag, which HandlePostTick takes as
        // its second parameter.
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case kOffScreenMsgEnable:
        // Once enabled, the check cannot be switched off by this message.
        if (m_enabled)
            return kMsgResultNoMatch;
        m_enabled = message.GetArgument<bool>();
        if (m_timer <= 0.0f)
        {
            if (IsOffScreen())
                Despawn();
            return kMsgResultHandled;
        }
        // With time still left on the timer, the wait starts over from this message.
        m_timer = m_timeOffScreen;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
