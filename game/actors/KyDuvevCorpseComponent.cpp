/*
 * Dresses and launches a dead alien's body, then steps its "guy" clip through three phases that
 * only move forward. Setup resets the run-time state and applies look, velocity and slowed
 * gravity. After that, Tick brakes the slide, ends the slow and picks the next animation section
 * from the body's speed and ground contact. Removal goes through one atomic flag: Tick or a
 * leaving user's message raises it, and the next "PostTick" message destroys the entity.
 */
#include "game/actors/KyDuvevCorpseComponent.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/components/KyGraphicComponent.h"

KY_DEFINE_TYPE_RECORD(KyDuvevCorpseComponent, KyComponentBase::GetStaticType())

namespace KyCorpseLocal
{
constexpr uint32_t kCorpseMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCorpseMsgUserLeaving = KyHash::Compute("InformUserLeaving");
constexpr uint32_t kCorpseMsgQueryUser = KyHash::Compute("QueryCorpseWithUserIndex");
constexpr uint32_t kCorpseMsgCopyEquipment = KyHash::Compute("CopyEquipmentDisplayInfo");
constexpr uint32_t kCorpseMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kCorpseMsgGravity = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t kCorpseSubscriptions[] = {kCorpseMsgPostTick, kCorpseMsgUserLeaving, kCorpseMsgQueryUser};

// Gives an empty reference when the owner, its graphic component, the clip or the child is
// missing.
KyMovieClipRef GuyOf(const KyEntity* owner)
{
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
}

// The last frame of the section that precedes a label: a label on frame 31 gives 30. A label
// reported as frame 0 gives 0, and StillPlayingTo then never waits for it.
uint16_t FrameBefore(const KyMovieClipRef& clip, const char* label)
{
    const uint16_t frame = clip.GetFrameNumberFromLabel(label);
    return frame > 0 ? uint16_t(frame - 1) : 0;
}

// True while the clip still plays toward the frame; once there it holds it.
bool StillPlayingTo(KyMovieClipRef& clip, uint16_t frame)
{
    // A clip that was stopped short of the frame also counts as finished, so a phase can't hang on
    // it.
    if (clip.IsPlaying() && clip.GetCurrentFrame() < frame)
        return true;
    if (clip.GetCurrentFrame() >= frame)
        clip.Stop();
    return false;
}
}  // namespace KyCorpseLocal

using namespace KyCorpseLocal;

KyComponentBase* KyDuvevCorpseComponent::Create() { return new (std::nothrow) KyDuvevCorpseComponent(); }

// Takes over the XML settings and the user index only. Phase, timers and label frames keep their
// defaults until Setup sets them.
KyComponentBase* KyDuvevCorpseComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyDuvevCorpseComponent*>(base);
    const auto* from = static_cast<const KyDuvevCorpseComponent*>(source);
    copy->m_userIndex = from->m_userIndex;
    copy->m_slowAmount = from->m_slowAmount;
    copy->m_slowTime = from->m_slowTime;
    copy->m_upwardSpeed = from->m_upwardSpeed;
    return copy;
}

bool KyDuvevCorpseComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    // A "slowamount" of 25 becomes the factor 0.25. Zero or less becomes -1, which ApplySlow and
    // Setup read as no slow at all. Without the attribute the earlier value stays.
    float percent = 0.0f;
    if (KySerialize::FromXMLOptional(element, "slowamount", percent))
        m_slowAmount = percent > 0.0f ? percent / 100.0f : -1.0f;
    KySerialize::FromXMLOptional(element, "slowtime", m_slowTime);
    KySerialize::FromXMLOptional(element, "upwardspeed", m_upwardSpeed);
    return true;
}

void KyDuvevCorpseComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    for (uint32_t id : kCorpseSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

void KyDuvevCorpseComponent::PostInitialize() { Subscribe(true); }

void KyDuvevCorpseComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

// Both settings must be above zero or neither the start nor the end is sent. The start sends the
// factor and arms the timer; the end sends -1 for the same gravity slot.
void KyDuvevCorpseComponent::ApplySlow(bool start)
{
    if (!(m_slowAmount > 0.0f) || !(m_slowTime > 0.0f))
        return;
    if (start)
        m_slowTimer = m_slowTime;
    KyEntityMessage gravity(kCorpseMsgGravity);
    gravity.SetArgument<int32_t>(kSlowGravitySlot);
    gravity.SetResult<float>(start ? m_slowAmount : -1.0f);
    SendMsgToEntity(gravity);
}

void KyDuvevCorpseComponent::HideExtras()
{
    KyMovieClipRef guy = GuyOf(GetEntity());
    if (guy.IsEmpty())
        return;
    // The backpack is looked up by instance name first and by export name only when that finds
    // nothing.
    KyMovieClipRef backpack = guy.FindDescendant("backpack");
    if (backpack.IsEmpty())
        backpack = guy.FindDescendantByExportName("duvev.backpack");
    backpack.SetVisible(false);
    guy.FindDescendant("gunarm").SetVisible(false);
}

// The state is reset before the owner is looked up, so a corpse without an entity still holds a
// fresh state. ApplySlow comes last because it arms the slow timer that the reset set to -1.
void KyDuvevCorpseComponent::Setup(const KyDuvevCorpseSetupInfo& info)
{
    m_phase = kRising;
    m_downFrame = m_landFrame = 0;
    m_slowTimer = -1.0f;
    m_removeTimer = kRemoveTime;
    m_userIndex = info.userIndex;
    m_removeRequested.exchange(false);
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    owner->SetScale(info.scale.x, info.scale.y);
    // The message carries a pointer into the setup info, not a copy of the list.
    KyEntityMessage copy(kCorpseMsgCopyEquipment);
    copy.SetArgument<const std::vector<KyEquipmentDisplayData>*>(&info.equipment);
    SendMsgToEntity(copy);
    for (const KyPaletteHandle& palette : info.palettes)
    {
        KyEntityMessage set(kCorpseMsgSetPalette);
        set.SetArgument(palette);
        SendMsgToEntity(set);
    }
    if (KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>())
        if (KyMovieClipObject* clip = graphic->GetClip())
        {
            graphic->PlayAnim(m_userIndex < 0 ? "faux_die" : "die", true);
            // The child is fetched after PlayAnim has picked the animation, so the label frames
            // are read from what is now showing.
            KyMovieClipRef guy = clip->GetChildByName("guy");
            m_downFrame = FrameBefore(guy, "down");
            m_landFrame = FrameBefore(guy, "land");
            guy.GotoAndPlayLabel("up");
            HideExtras();
        }
    if (KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
    {
        // Up is negative y, so the minimum guarantees a least upward speed: with "upwardspeed" 10,
        // a y of 3 becomes -10 and -15 stays.
        Math::KyVector2 velocity = info.velocity;
        if (m_upwardSpeed > 0.0f)
            velocity.y = std::min(velocity.y, -m_upwardSpeed);
        // Height is speed squared over twice gravity, so the root of the factor keeps the height
        // while the slow lasts. At 0.25 a speed of -10 becomes -5: the same height in twice the
        // time.
        if (m_slowAmount > 0.0f && m_slowTime > 0.0f)
            velocity.y *= std::sqrt(m_slowAmount);
        collision->SetLinearVelocity(velocity);
    }
    ApplySlow(true);
}

void KyDuvevCorpseComponent::Tick(float dt)
{
    KyEntity* owner = GetEntity();
    KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    if (collision == nullptr || graphic == nullptr)
        return;
    Math::KyVector2 velocity = collision->GetLinearVelocity();
    // The step shrinks the speed toward zero and a speed within one step becomes exactly zero, so
    // the slide can't swing back. With dt 0.05 the step is 1: 5 becomes 4 and 0.6 becomes 0.
    const float d = kBraking * dt;
    velocity.x = velocity.x < -d ? velocity.x + d : (velocity.x > d ? velocity.x - d : 0.0f);
    collision->SetLinearVelocity(velocity);
    // Runs out once: after the end is sent the timer is no longer above zero.
    if (m_slowTimer > 0.0f && dt > 0.0f)
    {
        m_slowTimer -= dt;
        if (m_slowTimer <= 0.0f)
            ApplySlow(false);
    }
    KyMovieClipRef guy = GuyOf(owner);
    switch (m_phase)
    {
    case kRising:
        if (StillPlayingTo(guy, m_downFrame))
            break;
        // The fall begins at the top of the flight or on touching ground, whichever comes first,
        // but not before the "up" section is done.
        if (collision->IsOnGround() || velocity.y >= 0.0f)
        {
            m_phase = kFalling;
            guy.GotoAndPlayLabel("down");
        }
        break;
    case kFalling:
        if (StillPlayingTo(guy, m_landFrame))
            break;
        if (collision->IsOnGround())
        {
            m_phase = kLanded;
            guy.GotoAndPlayLabel("land");
        }
        break;
    default:
        if (StillPlayingTo(guy, guy.GetTotalFrames()))
            break;
        // The countdown waits for the landing animation, so the removal time starts when the clip
        // has finished, not at ground contact.
        m_removeTimer -= dt;
        if (m_removeTimer <= 0.0f)
            m_removeRequested.exchange(true);
        break;
    }
    // Repeated after the phase switch, which may just have sent the clip to another label.
    HideExtras();
}

int32_t KyDuvevCorpseComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kCorpseMsgPostTick:
        if (m_removeRequested.load())
            if (KyEntity* owner = GetEntity())
                owner->Destroy();
        return kMsgResultHandled;
    case kCorpseMsgUserLeaving:
        if (message.GetResult<int32_t>() == m_userIndex)
            m_removeRequested.exchange(true);
        return kMsgResultHandled;
    case kCorpseMsgQueryUser:
        // Writes only true, so the sender sets its bool to false first and several corpses can
        // answer the same query.
        if (message.GetArgument<int32_t>() == m_userIndex)
            if (bool* out = message.GetResult<bool*>())
                *out = true;
        return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}
