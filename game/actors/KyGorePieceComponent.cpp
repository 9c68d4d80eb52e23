/*
 * Launches a piece of a dead character and takes it away after its lifetime. Configure starts the
 * countdown, passes on the look and sets motion and place from random ranges. Tick then counts
 * down but merely marks the piece as expired; the entity is destroyed later, when the PostTick
 * message arrives. That message comes through a subscription made in PostInitialize and ended in
 * RemoveEntity.
 */
#include "game/actors/KyGorePieceComponent.h"

#include <tinyxml2.h>

#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyCombat_local.h"

namespace
{
// Message ids are hashes of their names, so the spelling here has to match the one used by the
// other side.
constexpr uint32_t kGoreMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kGoreMsgCopyEquipment = KyHash::Compute("CopyEquipmentDisplayInfo");
constexpr uint32_t kGoreMsgSetPalette = KyHash::Compute("SetPalette");
// The configured angles and spins are in degrees while the body takes radians: 90 becomes about
// 1.571.
constexpr float kGoreDegToRad = 3.14159265358979f / 180.0f;
constexpr float kGoreEpsilon = 1e-6f;
constexpr const char* kGoreCaller = "KyGorePieceComponent::Configure";

void ReadRangePair(const tinyxml2::XMLElement* element, KyRandomRange& x, KyRandomRange& y)
{
    // A missing parent element leaves both ranges as they were; the test is needed because its
    // children are looked up through the pointer.
    if (element == nullptr)
        return;
    KySerialize::FromXML(element->FirstChildElement("x"), x);
    KySerialize::FromXML(element->FirstChildElement("y"), y);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyGorePieceComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGorePieceComponent::Create() { return new (std::nothrow) KyGorePieceComponent(); }

KyComponentBase* KyGorePieceComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // CloneBase may give null, which goes back to the caller unchanged.
    if (copy != nullptr)
    {
        auto* to = static_cast<KyGorePieceComponent*>(copy);
        const auto* from = static_cast<const KyGorePieceComponent*>(source);
        // A new configuration field has to be added to this list too, or cloned pieces lose its
        // value.
        to->m_offsetX = from->m_offsetX;
        to->m_offsetY = from->m_offsetY;
        to->m_parentSpeed = from->m_parentSpeed;
        to->m_velocityX = from->m_velocityX;
        to->m_velocityY = from->m_velocityY;
        to->m_rotation = from->m_rotation;
        to->m_rotateSpeed = from->m_rotateSpeed;
        to->m_lifetime = from->m_lifetime;
        to->m_randomFacing = from->m_randomFacing;
    }
    return copy;
}

bool KyGorePieceComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    ReadRangePair(element->FirstChildElement("posoffset"), m_offsetX, m_offsetY);
    // These are plain factors and not ranges: Configure multiplies the dead character's velocity
    // by them, axis by axis.
    if (const tinyxml2::XMLElement* parent = element->FirstChildElement("parentspeed"))
    {
        KySerialize::FromXML(parent->FirstChildElement("x"), m_parentSpeed.x);
        KySerialize::FromXML(parent->FirstChildElement("y"), m_parentSpeed.y);
    }
    ReadRangePair(element->FirstChildElement("velocity"), m_velocityX, m_velocityY);
    KySerialize::FromXML(element->FirstChildElement("rotation"), m_rotation);
    KySerialize::FromXML(element->FirstChildElement("rotatespeed"), m_rotateSpeed);
    KySerialize::FromXML(element->FirstChildElement("lifetime"), m_lifetime);
    KySerialize::FromXML(element->FirstChildElement("randomfacing"), m_randomFacing);
    return true;
}

void KyGorePieceComponent::Configure(const SpawnInfo& info)
{
    // Set before the entity test and needed before the first Tick: m_timeLeft starts at 0, so
    // without this line the piece would expire at once.
    m_timeLeft = m_lifetime;
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    float scaleX = info.scale.x;
    // Mirrors about half of the pieces by negating the horizontal scale; the vertical scale is
    // kept.
    if (m_randomFacing)
    {
        KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
        if (random->RandUnit() < 0.5f)
            scaleX = -scaleX;
    }
    entity->SetScale(scaleX, info.scale.y);

    KyEntityMessage copy(kGoreMsgCopyEquipment);
    // Passes a pointer to the caller's list, so it is valid no longer than info itself.
    copy.SetArgument<const std::vector<KyEquipmentDisplayData>*>(&info.equipment);
    entity->HandleMessage(copy);
    for (const KyPaletteHandle& palette : info.palettes)
    {
        KyEntityMessage set(kGoreMsgSetPalette);
        set.SetArgument(palette);
        entity->HandleMessage(set);
    }
    // The messages above run other components' handlers, so the entity may no longer be alive
    // here; then launch and offset are skipped.
    if (!entity->IsAlive())
        return;

    // Without a collision component the piece still gets its look and offset, but no launch, spin
    // or angle.
    if (KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
    {
        // Per axis, the inherited part plus a random part: factor 0.5, character velocity 4 and a
        // draw of 1 give 3.
        const Math::KyVector2 velocity(
            m_parentSpeed.x * info.velocity.x + KyRandNonDetNumManager::RandomRange(m_velocityX, kGoreCaller),
            m_parentSpeed.y * info.velocity.y + KyRandNonDetNumManager::RandomRange(m_velocityY, kGoreCaller));
        // An impulse of the velocity change (the body scales it by its mass).
        const Math::KyVector2 current = collision->GetLinearVelocity();
        // Subtracting the current velocity makes the result independent of earlier motion: a
        // target of 3 at a current 1 asks for a change of 2.
        collision->ApplyLinearImpulse(Math::KyVector2(velocity.x - current.x, velocity.y - current.y));
        collision->SetAngularVelocity(KyRandNonDetNumManager::RandomRange(m_rotateSpeed, kGoreCaller) * kGoreDegToRad);
        const float angle = KyRandNonDetNumManager::RandomRange(m_rotation, kGoreCaller);
        // An angle of practically zero leaves the body's present angle alone.
        if (std::fabs(angle) > kGoreEpsilon)
            collision->GetInterface().SetBodyAngle(angle * kGoreDegToRad);
    }

    const Math::KyVector2 offset(KyRandNonDetNumManager::RandomRange(m_offsetX, kGoreCaller),
                                 KyRandNonDetNumManager::RandomRange(m_offsetY, kGoreCaller));
    // Teleports only when at least one axis really moves; the offset is relative to where the
    // piece is now.
    if (std::fabs(offset.x) > kGoreEpsilon || std::fabs(offset.y) > kGoreEpsilon)
    {
        const Math::KyVector3& position = entity->GetPosition();
        entity->Teleport(Math::KyVector2(position.x + offset.x, position.y + offset.y), true);
    }
}

void KyGorePieceComponent::Tick(float dt)
{
    if (KyEntity* entity = GetEntity())
    {
        KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
        if (KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr)
        {
            KyMovieClipRef guy = clip->GetChildByName("guy");
            // Stopping on the last frame keeps the clip from looping, and the IsPlaying test
            // avoids stopping it again on later ticks.
            if (guy.IsPlaying() && guy.GetCurrentFrame() == guy.GetTotalFrames())
                guy.Stop();
        }
    }
    // The flag is never cleared here, so once expired the piece stays so until it is destroyed.
    // Destruction waits for PostTick, which keeps the entity from going away in the middle of its
    // own Tick.
    if (!m_expired)
    {
        m_timeLeft -= dt;
        if (m_timeLeft <= 0.0f)
            m_expired = true;
    }
}

int32_t KyGorePieceComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kGoreMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    KyEntity* entity = GetEntity();
    // The message's bool result carries the paused flag, so an expired piece stays in place until
    // the first PostTick without a pause.
    if (message.GetResult<bool>() || entity == nullptr)
        return kMsgResultNotHandled;
    if (m_expired)
        entity->Destroy();
    return kMsgResultHandled;
}

void KyGorePieceComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull())
        entities->SubscribeToMsg(m_owner, kGoreMsgPostTick);
}

void KyGorePieceComponent::RemoveEntity()
{
    // Done before the base call, while m_owner is still the handle that was subscribed.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !m_owner.IsNull())
        entities->UnSubscribeToMsg(m_owner, kGoreMsgPostTick);
    KyComponentBase::RemoveEntity();
}
