// The screen-edge step of the player control component: the character stays
// inside the shared view and beside the push walls.
#include <cmath>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/actors/KyPlayerLaunchPod.h"
#include "game/mission/camera/KyCameraUtils.h"

namespace KyScreenEdgeLocal
{
Math::KyVector2 EdgePos(const KyEntity* entity) { return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y); }

constexpr uint32_t kEdgeMsgPushX = KyHash::Compute("PushByXScreenEdge");
constexpr uint32_t kEdgeMsgPushY = KyHash::Compute("PushByYScreenEdge");
constexpr uint32_t kEdgeMsgQueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t kEdgeMsgNoRevive = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kEdgeMsgInDeath = KyHash::Compute("QueryInDeathState");
constexpr uint32_t kEdgeMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
// The area a copy offers the walls: as wide as a float counts whole units.
constexpr float kEdgeOpenArea = 8388608.0f;
// A player this far beyond a side still counts as in view.
constexpr float kEdgeSideGrace = 0.5f;

// The argument is preset to false, so an owner that leaves the query unanswered counts as "no";
// the return code of HandleMessage is not looked at.
bool AnswersTrue(KyEntity* owner, uint32_t id)
{
    KyEntityMessage query(id);
    query.SetArgument(false);
    owner->HandleMessage(query);
    return query.GetArgument<bool>();
}

// Looks at the lowest mount under the character. While that mount is under local authority, both
// step functions leave the rider unpushed.
bool RidesLocalMount(const KyEntityHandle& owner)
{
    const KyEntity* mount = KyCharacterUtils::GetBottomMount(owner).Get();
    return mount != nullptr && mount->GetAuthorityState() == kEntityAuthorityLocal;
}

void Push(KyEntity* owner, uint32_t id, float low, float high, float dt, bool screenEdge)
{
    // The info lives on this stack frame and the message carries just a pointer to it, so a
    // receiver must read the values during the call and not keep the pointer.
    KyControlCharacterMessage::tPushByScreenEdgeInfo info{low, high, dt, uint8_t(screenEdge ? 1 : 0)};
    KyEntityMessage push(id);
    push.SetArgument<KyControlCharacterMessage::tPushByScreenEdgeInfo*>(&info);
    owner->HandleMessage(push);
}

void NarrowByWalls(Math::KyAABB& area)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kEdgeMsgQueryPushWalls);
        // The subscribers are handed the same area by pointer, so their limits add up in place.
        // Without an entity manager the area stays as it came in.
        query.SetArgument<Math::KyAABB*>(&area);
        entities->SendMsgToSubscribers(query);
    }
}
}  // namespace KyScreenEdgeLocal

using namespace KyScreenEdgeLocal;

void KyPlayerScreenEdge::RemoteStep(KyPlayerControlComponent& control, float dt)
{
    KyEntity* owner = control.GetEntity();
    if (owner == nullptr || KyEntityMgr::PeekInstance() == nullptr)
        return;
    Math::KyAABB area(-kEdgeOpenArea, 0.0f, kEdgeOpenArea, 0.0f);
    NarrowByWalls(area);
    // A side that no wall touched still holds 8388608, while a wall at x = 120 brings it far below
    // the 8388607.5 tested here. With both sides untouched the character gets no push.
    const bool walled = area.m_minX >= -(kEdgeOpenArea - 0.5f) || area.m_maxX <= kEdgeOpenArea - 0.5f;
    if (!walled || AnswersTrue(owner, kEdgeMsgNoRevive) || RidesLocalMount(control.GetEntityHandle()))
        return;
    const float x = EdgePos(owner).x;
    if (x > area.m_maxX)
        Push(owner, kEdgeMsgPushX, 0.0f, x - area.m_maxX, dt, false);
    else if (area.m_minX > x)
        Push(owner, kEdgeMsgPushX, area.m_minX - x, 0.0f, dt, false);
}

void KyPlayerScreenEdge::Step(KyPlayerControlComponent& control, KyPlayerLaunchPod& pod, float dt)
{
    // Cleared ahead of the early exits, so a drop forced by one step cannot outlive the start of
    // the next one, even if that step does nothing else.
    control.SetForcedDropDown(false);
    if (dt == 0.0f || control.IsExtracted() || control.GetIgnoreMoveLimitsCount() > 0)
        return;
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(control.GetPlayerIndex()) : nullptr;
    if (user == nullptr || user->GetPeerId() == nullptr)
        return;
    if (!user->IsNetPlayerLocal())
    {
        RemoteStep(control, dt);
        return;
    }
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    KyEntity* owner = control.GetEntity();
    if (camera == nullptr || owner == nullptr || AnswersTrue(owner, kEdgeMsgNoRevive))
        return;
    const bool ridingLocalMount = RidesLocalMount(control.GetEntityHandle());

    float left, right, top, bottom;
    camera->GetBounds(left, right, top, bottom);
    const Math::KyAABB view(left - m_limits.horizontalBuffer, top - m_limits.topBuffer,
                            right + m_limits.horizontalBuffer, bottom + m_limits.bottomBuffer);
    // The view is kept beside its narrowed copy so that a push can tell what set the limit. If a
    // wall moves the right edge from 500 to 420, a character at 430 gets a right push of 10 with
    // screenEdge false.
    Math::KyAABB area = view;
    NarrowByWalls(area);
    const bool leftLimited = area.m_minX > view.m_minX;
    const bool rightLimited = area.m_maxX < view.m_maxX;
    const bool topLimited = area.m_minY > view.m_minY;
    const bool bottomLimited = area.m_maxY < view.m_maxY;

    const float x = EdgePos(owner).x;
    const float y = EdgePos(owner).y;
    float leftPush = 0.0f, rightPush = 0.0f;
    if (x > area.m_maxX)
        rightPush = x - area.m_maxX;
    else if (area.m_minX > x)
        leftPush = area.m_minX - x;
    if (leftPush > 0.0f || rightPush > 0.0f)
    {
        // Returning here also skips the off-screen timer below, so a rider held outside the area
        // is neither dropped nor relaunched by this step.
        if (ridingLocalMount)
            return;
        Push(owner, kEdgeMsgPushX, leftPush, rightPush, dt, !(leftPush > 0.0f ? leftLimited : rightLimited));
    }
    float topPush = 0.0f, bottomPush = 0.0f;
    // The y axis grows downwards: the bottom is the larger value, and the slack lets the character
    // sink a little further before it is pushed up.
    if (y > area.m_maxY + kBottomSlack)
        bottomPush = y - (area.m_maxY + kBottomSlack);
    else if (area.m_minY > y)
        topPush = area.m_minY - y;
    if (topPush > 0.0f || bottomPush > 0.0f)
    {
        if (ridingLocalMount)
            return;
        Push(owner, kEdgeMsgPushY, topPush, bottomPush, dt, !(topPush > 0.0f ? topLimited : bottomLimited));
    }

    // The area's top already lies topBuffer above the view, so adding the buffer gives the visible
    // edge back. With the view's top at 100 and a buffer of 30, the area starts at 70 and the test
    // is y < 100.
    const bool aboveView = y < area.m_minY + m_limits.topBuffer;
    if (!aboveView && !(x < area.m_minX - kEdgeSideGrace) && !(x > area.m_maxX + kEdgeSideGrace))
    {
        m_offScreenTime = 0.0f;
        return;
    }
    m_offScreenTime += dt;
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    if (m_offScreenTime > m_limits.dropDownTime && aboveView && collision != nullptr)
    {
        if (collision->GetContacts().m_onDropDownEdge)
            control.SetForcedDropDown(true);
        else if (collision->IsOnGround())
        {
            const Math::KyVector2 at = EdgePos(owner);
            // Standing on solid footing above the view, the character is moved one unit down when
            // the ray finds ground more than kDropThroughGap below it, which starts it falling
            // towards that ground.
            const float ground = KyGameCollisionUtil::CastVerticalRayFromBottom(at.x);
            if (ground != KyGameCollisionUtil::kNoHeight && ground > at.y + kDropThroughGap)
                owner->Teleport(Math::KyVector2(at.x, at.y + 1.0f), true);
        }
    }
    if (m_offScreenTime > m_limits.respawnTime)
    {
        KyEntityMessage onGround(kEdgeMsgIsOnGround);
        // The return code alone decides whether the character counts as grounded. On a refusal the
        // timer keeps its value, so the respawn is tried again in the next step that is still off
        // screen.
        if (owner->HandleMessage(onGround) != kMsgResultHandled || AnswersTrue(owner, kEdgeMsgInDeath))
            return;
        owner->Teleport(Math::KyVector2(camera->GetPositionX(), camera->GetPositionY()), true);
        pod.Relaunch(control, 0.0f);
        m_offScreenTime = 0.0f;
    }
}
