// Small physical and visual adjustments of an entity.
#include "game/actors/KyGameEntityUtils.h"

#include <cmath>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyGameSessionManagerBase.h"

namespace
{
// How far above the terrain a raised entity is put.
constexpr float kRaiseHeight = 2.0f;

constexpr uint32_t kMsgGetPlayerGroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");

// Where the AI director places the players' group; (0, 0) when nobody answers.
Math::KyVector2 GetPlayerGroupPosition()
{
    // Preset because the answer is written through the pointer. A caller cannot tell an unanswered
    // request from a group that really stands at the origin.
    Math::KyVector2 group(0.0f, 0.0f);
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kMsgGetPlayerGroupPosition);
        message.SetArgument(&group);
        manager->SendMsgToSubscribers(message);
    }
    return group;
}
}  // namespace

namespace KyGameEntityUtils
{
// The normal points away from the wall, so a wall on the right has a normal such as (-1, 0). With
// sign +1 the product is -1 and the entity is blocked; with sign -1 it is 1 and it is not. A
// purely vertical normal gives 0 and blocks neither side.
bool IsBlockedInDirection(const KyEntityHandle& handle, float sign)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    const auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return false;
    const Math::KyVector2& normal = collision->GetContacts().m_wallNormal;
    return (normal.x != 0.0f || normal.y != 0.0f) && normal.x * sign < 0.0f;
}

// Checks the entity itself first, then one mount further down per pass, and stops at the first
// that is on the ground.
bool HasGroundContact(const KyEntityHandle& handle)
{
    constexpr int32_t kMountChainLimit = 8;  // a chain that comes back on itself ends here
    KyEntityHandle current = handle;
    for (int32_t step = 0; step < kMountChainLimit; ++step)
    {
        const KyEntity* entity = current.IsValid() ? current.Get() : nullptr;
        if (entity == nullptr)
            return false;
        const auto* collision = entity->GetComponent<KyComponentCollision>();
        if (collision != nullptr && collision->IsOnGround())
            return true;
        // If this handle is not valid, the next pass ends the search with false.
        current = KyCharacterUtils::GetMount(current);
    }
    return false;
}

bool ForceDismountIfFarFromGroup(const KyEntityHandle& handle, float distance)
{
    KyEntity* entity = handle.Get();
    if (entity == nullptr)
        return false;
    const KyEntityAuthorityState authority = entity->GetAuthorityState();
    // A requested authority counts as owned here, the same as a local one.
    if (authority != kEntityAuthorityLocal && authority != kEntityAuthorityRequested)
        return false;
    KyPlayerHandleArray players;
    GetPlayerCharacters(players);
    // Must come before the distance is measured: without players the group position could be the
    // (0, 0) default, which would pass for a real place.
    if (players.count == 0)
        return false;

    const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
    if (session != nullptr && session->IsNetworkSessionActive())
    {
        const KyLevelRange* range = KyLevelUtils::GetLevelRange();
        if (range == nullptr)
            return false;
        entity->UpdateTransform();
        const float x = entity->GetWorldPosition().x;
        const Math::KyVector2 group = GetPlayerGroupPosition();
        // Measured across the level's seam: in a range from 0 to 1000, x = 950 and a group at 50
        // are 100 apart, not 900, so a distance of 200 gives false.
        return distance <= KyMathUtils::WrappedDistance(x, group.x, range->m_left, range->m_right);
    }

    const float x = entity->GetPosition().x;
    const Math::KyVector2 group = GetPlayerGroupPosition();
    // A gap exactly equal to the distance counts as far, as in the session branch.
    if (distance > std::fabs(group.x - x))
        return false;
    KyDuvevRideMessage::ForceDismount(handle, true, Math::KyVector2(0.0f, 0.0f));
    return true;
}

void SnapEntityToGround(KyEntity* entity, bool raise)
{
    KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    if (collision == nullptr)
        return;
    Math::KyVector2 cached;
    KyEntityMessage request(0);
    KyCollisionMessage::MakeRequestCachedPhysicsVelocity(request, &cached, false);
    collision->HandleMessage(request);
    // A resting entity has a y of 0 and carries on to be placed.
    if (cached.y < 0.0f)  // rising: y points down
        return;

    entity->UpdateTransform();
    const float x = entity->GetWorldPosition().x;
    const float ground = KyGameCollisionUtil::CastVerticalRayFromBottom(x);
    // kNoHeight is a marker and not a height, so it must be caught before it reaches Teleport.
    if (ground == KyGameCollisionUtil::kNoHeight)
        return;
    // With y pointing down, raising means subtracting: ground at 100 puts a raised entity at 98.
    entity->Teleport(Math::KyVector2(x, raise ? ground - kRaiseHeight : ground), true);

    // Character motion has its own vertical speed to clear. Other bodies have one velocity vector,
    // which is read and written back so that the horizontal part survives.
    if (collision->m_characterMotion)
    {
        collision->SetVerticalSpeed(0.0f);
    }
    else
    {
        Math::KyVector2 velocity = collision->GetLinearVelocity();
        velocity.y = 0.0f;
        collision->SetLinearVelocity(velocity);
    }
}

bool PlayRandomAnimFrame(KyEntity* entity)
{
    if (entity == nullptr)
        return false;
    KyMovieClipObject* node = GetEntityMovieClipObject(entity->GetHandle());
    KyFlashMovieClip* anim = node != nullptr ? node->GetChildByName("anim").GetClip() : nullptr;
    if (anim == nullptr)
        return false;
    const int32_t frames = anim->GetFrameCount();
    const int32_t frame = KyRandNonDetNumManager::GetInstance()->RandIndex(frames);
    // The drawn index counts from 0 and clip frames count from 1, so index 0 starts at frame 1.
    anim->gotoAndPlay(uint16_t(frame + 1));
    anim->SetPlaying(true);
    return true;
}
}  // namespace KyGameEntityUtils
