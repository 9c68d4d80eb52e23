/*
 * Gives hurt entities two physical reactions: a shove along the hit and graphics that wear down as
 * health falls. Both components are driven by messages. A hurt message goes through HandleMessage
 * into Push, which works out a velocity and hands it to the entity's collision component. The wear
 * component subscribes itself to the post tick message in PostInitialize, and UpdateWear then
 * turns the health fraction into a clip frame through FrameForLoss. The two share no state, only
 * the message ids and the text parser at the top.
 */
#include "game/actors/KySlideOnHitComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyGameEntityUtils_display.h"

KY_DEFINE_TYPE_RECORD(KySlideOnHitComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyVisibleDamageStateComponent, KyComponentBase::GetStaticType())

namespace
{
namespace ReactionMsg
{
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t SetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t GetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t PauseWear = KyHash::Compute("PauseAndSetVisibleDamageHealthPercentage");
constexpr uint32_t ResumeWear = KyHash::Compute("ResumeVisibleDamage");
// The last two hashes are property names, not message ids: HandleMessage compares them with the
// argument of a get or set message.
constexpr uint32_t PropPushHorizontal = KyHash::Compute("pushhorizontal");
constexpr uint32_t PropPushVertical = KyHash::Compute("pushvertical");
}  // namespace ReactionMsg

// Null text and text that does not start with a number both give 0, so a bad property value
// switches that push setting off.
float ReactionReadFloat(const char* text) { return text != nullptr ? std::strtof(text, nullptr) : 0.0f; }
}  // namespace

// --- slide on hit -------------------------------------------------------------------

KyComponentBase* KySlideOnHitComponent::Create() { return new (std::nothrow) KySlideOnHitComponent(); }

KyComponentBase* KySlideOnHitComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KySlideOnHitComponent*>(source);
        auto* to = static_cast<KySlideOnHitComponent*>(copy);
        // The tuning values are copied by hand after the base clone, so a new field that designers
        // can set needs a line here too.
        to->m_pushHorizontal = from->m_pushHorizontal;
        to->m_pushVertical = from->m_pushVertical;
    }
    return copy;
}

bool KySlideOnHitComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    // A missing child leaves the member as it was. WriteXml relies on this when it leaves out zero
    // values, since zero is also the default.
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pushhorizontal"))
        KySerialize::FromXML(child, m_pushHorizontal);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pushvertical"))
        KySerialize::FromXML(child, m_pushVertical);
    return true;
}

bool KySlideOnHitComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = element != nullptr ? element->InsertNewChildElement(kTypeName) : nullptr;
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    if (m_pushHorizontal != 0.0f)
        own->InsertNewChildElement("pushhorizontal")->SetText(m_pushHorizontal);
    if (m_pushVertical != 0.0f)
        own->InsertNewChildElement("pushvertical")->SetText(m_pushVertical);
    return true;
}

// The direction is used at its own length, not normalised, so a longer vector pushes harder. With
// m_pushHorizontal 10, m_pushVertical 5, damage 2 and direction (0.6, 0.8), the scale is 20, the
// push is (12, 16) and the cap turns it into (12, 5).
void KySlideOnHitComponent::Push(const Math::KyVector2& direction, float damage)
{
    if (!(direction.LengthSquared() > 0.000001f))
        return;  // also refuses a direction that is not a number
    // m_pushHorizontal scales both axes despite its name. Clamping keeps tiny hits visible and
    // bounds huge ones, but a damage that is not a number passes through std::clamp and is caught
    // by the finite test below.
    const float scale = std::clamp(damage, kMinDamageScale, kMaxDamageScale) * m_pushHorizontal;
    Math::KyVector2 push(scale * direction.x, scale * direction.y);
    // Only a y above the limit is replaced, so with a positive limit a push towards negative y
    // keeps its full strength. A limit of about zero means no cap.
    if (std::fabs(m_pushVertical) > 0.000001f && m_pushVertical < push.y)
        push.y = m_pushVertical;
    if (!std::isfinite(push.x) || !std::isfinite(push.y))
        return;
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    if (collision->m_characterMotion)
        collision->AddPushVelocity(push, nullptr);
    else
        collision->ApplyLinearImpulse(push);
}

int32_t KySlideOnHitComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == ReactionMsg::InformHurt)
    {
        if (const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
            Push(hit->direction, hit->damage);
        return kMsgResultHandled;
    }
    // The property name travels in the argument. The result slot holds the new text for a set and
    // the string to fill for a get.
    if (id == ReactionMsg::SetProperty || id == ReactionMsg::GetProperty)
    {
        const uint32_t name = message.GetArgument<uint32_t>();
        float* value = name == ReactionMsg::PropPushHorizontal ? &m_pushHorizontal
                       : name == ReactionMsg::PropPushVertical ? &m_pushVertical
                                                               : nullptr;
        // An unknown property is refused here without asking the base class.
        if (value == nullptr)
            return kMsgResultNotHandled;
        if (id == ReactionMsg::SetProperty)
        {
            *value = ReactionReadFloat(message.GetResult<const char*>());
            return kMsgResultHandled;
        }
        auto* out = message.GetResult<KyStringFixed<64>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        char text[64];
        // The largest float prints as 39 digits, a point and six decimals, so 64 characters are
        // enough even with a sign.
        std::snprintf(text, sizeof(text), "%f", double(*value));
        *out = text;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- visible damage state --------------------------------------------------------------

KyComponentBase* KyVisibleDamageStateComponent::Create() { return new (std::nothrow) KyVisibleDamageStateComponent(); }

KyComponentBase* KyVisibleDamageStateComponent::Clone(const KyComponentBase* source)
{
    // The forced fraction and the subscription flag are not copied: both belong to one live
    // entity, and the copy subscribes in its own PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyVisibleDamageStateComponent::PostInitialize()
{
    // The flag prevents a second subscription if this runs again, and it stays false when there is
    // no manager, so a later call can still subscribe.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, ReactionMsg::PostTick);
        m_subscribed = true;
    }
    // Sets the frames at once, so the graphic does not wait for the first post tick to match the
    // health.
    UpdateWear();
}

void KyVisibleDamageStateComponent::RemoveEntity()
{
    // Unsubscribing needs m_owner, so it comes before the base class's own removal.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, ReactionMsg::PostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

uint16_t KyVisibleDamageStateComponent::FrameForLoss(uint16_t frames, float lost)
{
    if (frames == 0)
        return 0;
    // Rounding up makes the slightest loss leave the undamaged state early: 10 frames at a loss of
    // 0.25 give 2.5 and so frame 3, while no loss gives 0 and is raised to frame 1.
    const float wanted = std::ceil(float(frames) * lost);
    if (!(wanted >= 1.0f))  // also a loss that is not a number
        return 1;
    // The comparison is made in float before the cast, because converting a float beyond the range
    // of uint16_t is undefined.
    return wanted >= float(frames) ? frames : uint16_t(wanted);
}

void KyVisibleDamageStateComponent::UpdateWear()
{
    KyMovieClipObject* node = KyGameEntityUtils::GetEntityMovieClipObject(m_owner);
    if (node == nullptr)
        return;
    std::vector<KyMovieClipRef> clips;
    // The matching clips are gathered first and moved afterwards, so the walk over the tree is
    // finished before any frame changes. The callback has no capture and gets the list through the
    // void pointer.
    KyMovieClipRef(node->GetClip(), node).ForEachDescendant(
        "healthstate", [](void* list, const KyMovieClipRef& clip) { static_cast<std::vector<KyMovieClipRef>*>(list)->push_back(clip); },
        &clips);
    if (clips.empty())
        return;
    // A negative value means nothing is forced. A forced 0.25 is a loss of 0.75, which puts an
    // 8-frame clip on frame 6.
    float fraction = m_forcedFraction;
    if (fraction < 0.0f)
    {
        float health = 0.0f;
        float maxHealth = 0.0f;
        // An entity whose health cannot be queried, or whose maximum is not positive, counts as
        // unhurt; this also avoids dividing by zero.
        fraction = KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth) && maxHealth > 0.0f
                       ? health / maxHealth
                       : 1.0f;
    }
    const float lost = 1.0f - fraction;
    for (KyMovieClipRef& clip : clips)
    {
        const uint16_t frame = FrameForLoss(clip.GetTotalFrames(), lost);
        // To the frame without stopping the clip.
        const bool playing = clip.IsPlaying();
        clip.GotoFrame(frame, false);
        if (playing)
            clip.Play();
    }
}

int32_t KyVisibleDamageStateComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == ReactionMsg::PostTick)
    {
        // A post tick whose result slot already holds true is accepted without touching the clips.
        if (!message.GetResult<bool>())
            UpdateWear();
        return kMsgResultHandled;
    }
    if (id == ReactionMsg::PauseWear)
    {
        // Only the value is stored; the clips move at the next UpdateWear.
        m_forcedFraction = message.GetArgument<float>();
        return kMsgResultHandled;
    }
    if (id == ReactionMsg::ResumeWear)
    {
        m_forcedFraction = -1.0f;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
