/*
 * Answers questions about a volume's fixture through KyPhysicsUtils or Box2D, compares the impact
 * kinds of two volumes, and turns a KyCollisionVolumeId back into the volume it names. The contact
 * methods here are the neutral base behaviour that a derived kind can override. Resolve runs its
 * tests from the cheapest to the dearest: empty id, entity manager, collision components, and last
 * a message to the living owner.
 */
#include "engine/physics/KyCollisionVolume.h"

#include <box2d/box2d.h>

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionVolumeLookup.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
constexpr uint32_t kMsgQueryCollisionVolume = KyHash::Compute("QueryCollisionVolume");
// The order must follow KyCollisionVolumeKind: SerializeStringToKind returns the position of a
// match as the kind, and KindToString uses the kind as the position.
const char* const kKindNames[kCollisionVolumeKindCount] = {"physical", "hit", "attack", "trigger"};
}  // namespace

bool KyCollisionVolume::ShouldDisableContact(KyCollisionVolume*, int32_t) { return false; }

void KyCollisionVolume::OnContact(KyCollisionVolume*, int32_t, KyCollisionContactRecord&,
                                  const KyCollisionStepMotion&)
{
}

bool KyCollisionVolume::GetCenter(Math::KyVector2& out) const
{
    return KyPhysicsUtils::GetFixtureCenter(m_fixture, out);
}

bool KyCollisionVolume::GetBottomPoint(Math::KyVector2& out) const
{
    return KyPhysicsUtils::GetFixtureLowestPoint(m_fixture, out);
}

bool KyCollisionVolume::IsBodyDynamic() const
{
    return m_fixture != nullptr && m_fixture->GetBody() != nullptr &&
           m_fixture->GetBody()->GetType() == b2_dynamicBody;
}

bool KyCollisionVolume::IsImpactFiltered(const KyCollisionVolume& other) const
{
    // Each direction filters only when both masks are non-zero and share no bit. Search 0x2
    // against attribute 0x5 gives 0 and filters; against 0x6 it gives 0x2 and goes on to the
    // reverse test.
    if (m_impactSearch != 0 && other.m_impactAttribute != 0 && (m_impactSearch & other.m_impactAttribute) == 0)
        return true;
    return other.m_impactSearch != 0 && m_impactAttribute != 0 && (other.m_impactSearch & m_impactAttribute) == 0;
}

int32_t KyCollisionVolume::SerializeStringToKind(const char* text)
{
    if (text != nullptr)
    {
        for (int32_t i = 0; i < kCollisionVolumeKindCount; ++i)
        {
            if (std::strcmp(text, kKindNames[i]) == 0)
                return i;
        }
    }
    return kCollisionVolumeKindCount;
}

const char* KyCollisionVolume::KindToString(int32_t kind)
{
    return (kind >= 0 && kind < kCollisionVolumeKindCount) ? kKindNames[kind] : nullptr;
}

KyCollisionVolume* KyCollisionVolumeId::Resolve() const
{
    KyCollisionComponentCache cache;
    return Resolve(cache);
}

KyCollisionVolume* KyCollisionVolumeId::Resolve(KyCollisionComponentCache& cache) const
{
    if (m_owner.GetIndex() == 0 || m_volumeIndex == 0)
        return nullptr;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    // Without a manager the answer is null before the collision components are looked at.
    if (manager == nullptr)
        return nullptr;
    // Contacts resolve ids every step: the collision components' answer is
    // read without a message.
    if (KyCollisionVolume* volume = KyCollisionVolumeLookup::FromCollisionComponents(*this, &cache))
        return volume;
    // An owner destroyed this frame (its slot not yet released) has no
    // volumes to give and refuses messages with an error line.
    const KyEntity* owner = m_owner.Get();
    if (owner == nullptr || !owner->IsAlive())
        return nullptr;
    KyEntityMessage message(kMsgQueryCollisionVolume);
    // By address: the id is larger than a message argument holds in place,
    // and contacts resolve ids every step.
    message.SetArgument(this);
    if (manager->SendMsg(m_owner, message) != kMsgResultHandled)
        return nullptr;
    return message.GetResult<KyCollisionVolume*>();
}
