/*
 * Simulates two antenna tips in world space and poses the matching clips from the result. Tick
 * stores the frame time, and the later "PostTick" message runs Simulate, which calls Step once per
 * antenna and then clears that time. Step finds root and rest positions, moves the tip, and turns
 * the root-to-tip vector into clip rotation and stretch. PostInitialize must run first, since it
 * subscribes to "PostTick" and builds the clip names that Step looks up.
 */
#include "game/level/KyDuvevAntennaComponent.h"

#include <tinyxml2.h>

#include <cmath>
#include <new>

#include "engine/core/KyFlashMatrix.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"

namespace KyDuvevAntennaLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgEnable = KyHash::Compute("EnableAntennaPhysics");
// Converts both ways: XML scales are divided by it on load, and the stretch is multiplied by it
// for SetScaleY.
constexpr float kPercent = 100.0f;
// Where an antenna root sits in its parent clip when the clip itself is missing.
constexpr float kFallbackRootStepX = 52.0f;
// With the step of 52, antenna 0 falls back to x -7.1 and antenna 1 to 44.9, in the parent clip's
// space.
constexpr float kFallbackRootX = -7.1f;
constexpr float kFallbackRootY = -52.35f;
}  // namespace KyDuvevAntennaLocal

KY_DEFINE_TYPE_RECORD(KyDuvevAntennaComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDuvevAntennaComponent::Create() { return new (std::nothrow) KyDuvevAntennaComponent(); }

// Copies the tuning values and nothing of the running simulation. The clone gets its owner handles
// and clip names from its own PostInitialize.
KyComponentBase* KyDuvevAntennaComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy == nullptr)
        return nullptr;
    auto* to = static_cast<KyDuvevAntennaComponent*>(copy);
    const auto* from = static_cast<const KyDuvevAntennaComponent*>(source);
    to->m_minScale = from->m_minScale;
    to->m_maxScale = from->m_maxScale;
    to->m_stiffness = from->m_stiffness;
    to->m_damping = from->m_damping;
    to->m_drag = from->m_drag;
    return copy;
}

bool KyDuvevAntennaComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    // Both scales are given in percent, so a minscale of 80 is stored as 0.8. Starting from 100
    // makes the neutral factor 1.
    float minPercent = KyDuvevAntennaLocal::kPercent;
    float maxPercent = KyDuvevAntennaLocal::kPercent;
    KySerialize::FromXML(element, "minscale", minPercent);
    KySerialize::FromXML(element, "maxscale", maxPercent);
    m_minScale = minPercent / KyDuvevAntennaLocal::kPercent;
    m_maxScale = maxPercent / KyDuvevAntennaLocal::kPercent;
    KySerialize::FromXML(element, "stiffness", m_stiffness);
    KySerialize::FromXML(element, "damping", m_damping);
    KySerialize::FromXML(element, "drag", m_drag);
    return true;
}

void KyDuvevAntennaComponent::Tick(float dt) { m_frameTime = dt; }

void KyDuvevAntennaComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), KyDuvevAntennaLocal::kMsgPostTick);
    for (int32_t i = 0; i < kAntennaCount; ++i)
    {
        // Step passes this handle along when it asks for the character's physics velocity.
        m_states[i].owner = GetEntityHandle();
        // Index 0 gives "ant1" and "ant1Tip", index 1 gives "ant2" and "ant2Tip".
        m_rootNames[i].Format("ant%d", i + 1);
        m_tipNames[i].Format("ant%dTip", i + 1);
    }
}

void KyDuvevAntennaComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), KyDuvevAntennaLocal::kMsgPostTick);
    // Clears the handles set by PostInitialize, so the states no longer refer to the removed
    // entity.
    for (AntennaState& state : m_states)
        state.owner = KyEntityHandle();
    KyComponentBase::RemoveEntity();
}

int32_t KyDuvevAntennaComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == KyDuvevAntennaLocal::kMsgPostTick)
    {
        // While disabled, the tips and the clips keep their last pose, because Simulate is the
        // sole caller of Step.
        if (!m_enabled)
            return kMsgResultNotHandled;
        Simulate();
        // A second "PostTick" without a Tick between finds zero time, and Simulate returns without
        // moving anything.
        m_frameTime = 0.0f;
        return kMsgResultHandled;
    }
    if (message.GetId() == KyDuvevAntennaLocal::kMsgEnable)
    {
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    return kMsgResultNotHandled;
}

// Checks the lower bound first, then the upper. With scales 0.8 and 1.2, a tip 90 away against a
// rest of 60 gives 1.5 and returns 1.2, while a tip 30 away gives 0.5 and returns 0.8.
float KyDuvevAntennaComponent::ClampStretch(float tipDistance, float restDistance) const
{
    // Written as a negation so that a NaN rest distance also takes this exit, and the division
    // below has a positive divisor.
    if (!(restDistance > 0.0f))
        return m_maxScale;
    const float ratio = tipDistance / restDistance;
    if (ratio < m_minScale)
        return m_minScale;
    return ratio < m_maxScale ? ratio : m_maxScale;
}

void KyDuvevAntennaComponent::Simulate()
{
    KyEntity* entity = GetEntityHandle().Get();
    if (!GetEntityHandle().IsValid() || entity == nullptr || !(m_frameTime > 0.0f))
        return;
    // A positive x scale means unmirrored. A zero scale counts as mirrored.
    const bool facing = entity->GetScale().x > 0.0f;
    for (int32_t i = 0; i < kAntennaCount; ++i)
        Step(m_states[i], facing ? i : 1 - i, facing);
}

// Runs one frame for one tip. The state may belong to the other index than antenna, which selects
// clip names and rest length.
void KyDuvevAntennaComponent::Step(AntennaState& state, int32_t antenna, bool facing)
{
    KyEntity* entity = GetEntity();
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    // Looked up again on each step rather than cached, so no clip reference is kept between
    // frames.
    KyMovieClipRef root = clip->FindDescendantByName(m_rootNames[antenna].CStr());
    KyMovieClipRef parent = root.GetParent();

    Math::KyVector3 at;
    if (root.IsValid())
        root.LocalToWorld(at, false);
    else if (parent.IsValid())
    {
        at = Math::KyVector3(static_cast<float>(antenna) * KyDuvevAntennaLocal::kFallbackRootStepX +
                                 KyDuvevAntennaLocal::kFallbackRootX,
                             KyDuvevAntennaLocal::kFallbackRootY, 0.0f);
        parent.LocalToWorld(at, false);
    }
    else
        at = entity->GetPosition();
    state.rootX = at.x;
    state.rootY = at.y;

    float restX = 0.0f;
    float restY = 0.0f;
    // A tip clip, when present, gives the rest position directly. Otherwise it is built from the
    // rest length and the clip rotations.
    KyMovieClipRef tipClip = clip->FindDescendantByName(m_tipNames[antenna].CStr());
    if (tipClip.IsValid())
    {
        Math::KyVector3 tip;
        tipClip.LocalToWorld(tip, false);
        restX = tip.x;
        restY = tip.y;
    }
    else
    {
        const float length = kRestLengthPixels[antenna] * KyEngine::GetPixelToWorld();
        // Mirroring reverses the sense of rotation, so the sign is flipped here and again when the
        // root is rotated at the end.
        float angle = facing ? clip->GetRotation() : -clip->GetRotation();
        if (parent.IsValid())
        {
            // The parent's accumulated clip rotation, without the node's own.
            KyFlashMatrix world;
            parent.GetWorldMatrix(world, 1.0f, 0.0f);
            angle += KyMovieClipUtils::GetRotation(world);
        }
        // An angle of 0 must point along -90 degrees, the clip's unrotated direction. The final
        // rotation adds the same 90 degrees back.
        angle -= 90.0f;
        Math::KyVector2 direction(1.0f, 0.0f);
        direction.Rotate(angle);
        restX = state.rootX + length * direction.x;
        restY = state.rootY + length * direction.y;
    }

    // Inertia, drag, then the spring towards the rest position.
    const float keep = 1.0f - m_damping;
    const float oldX = state.tipX;
    const float oldY = state.tipY;
    // Velocity is not stored; it is the difference between the current and previous tip. With tip
    // 10, previous 8 and damping 0.25, the tip moves by 1.5 to 11.5.
    state.tipX += (state.tipX - state.previousTipX) * keep;
    state.tipY += (state.tipY - state.previousTipY) * keep;
    if (m_drag > 0.0f)
    {
        Math::KyVector2 velocity;
        KyCollisionMessage::RequestCachedPhysicsVelocity(state.owner, velocity, false);
        // Frame time enters squared because the pull is added to a position, as an acceleration
        // would be.
        const float pull = m_drag * m_frameTime * m_frameTime;
        state.tipX -= velocity.x * pull;
        state.tipY -= velocity.y * pull;
    }
    // Saved before the spring acts, so the movement caused by inertia, drag and spring together
    // becomes the next step's inertia.
    state.previousTipX = oldX;
    state.previousTipY = oldY;
    // Stiffness is the share of the remaining gap closed per step. From 11.5 towards a rest of
    // 15.5, 0.5 gives 13.5; at the default of 1 the tip lands on the rest position.
    state.tipX += (restX - state.tipX) * m_stiffness;
    state.tipY += (restY - state.tipY) * m_stiffness;

    const Math::KyVector2 toTip(state.tipX - state.rootX, state.tipY - state.rootY);
    const Math::KyVector2 toRest(restX - state.rootX, restY - state.rootY);
    const float stretch = ClampStretch(std::sqrt(toTip.x * toTip.x + toTip.y * toTip.y),
                                       std::sqrt(toRest.x * toRest.x + toRest.y * toRest.y));
    root.SetScaleY(stretch * KyDuvevAntennaLocal::kPercent);
    // A tip lying at -90 degrees from the root gives rotation 0, the unrotated clip.
    const float direction = toTip.GetAngleDegrees() + 90.0f;
    root.SetRotation(facing ? direction : -direction);
}
