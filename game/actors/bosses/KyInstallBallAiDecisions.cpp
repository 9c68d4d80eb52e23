// The install ball's decisions: where the ground near its target lies, where
// to leap over a wall or onto a platform, how it reacts to where its target
// stands, which attack it picks, and what follows each behaviour.
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyInstallBallStates_local.h"

namespace
{
constexpr uint32_t kInstallBallIsOnGround = KyHash::Compute("RequestIsOnGround");
constexpr uint32_t kInstallBallChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t kInstallBallNotifyAttack = KyHash::Compute("BossCommon.NotifyAttackSelected");
// TryChooseAttack compares the hash in the chooser's answer with this name and the four after it,
// so each must match the spelling used for the attack there.
constexpr uint32_t kInstallBallUpperCut = KyHash::Compute("uppercut");
constexpr uint32_t kInstallBallSlam = KyHash::Compute("slam");
constexpr uint32_t kInstallBallSumoSlam = KyHash::Compute("sumoslam");
constexpr uint32_t kInstallBallMegaFlight = KyHash::Compute("megaflight");
constexpr uint32_t kInstallBallShoot = KyHash::Compute("shootprojectile");

// The answer is the message's return code itself: handled means on the ground, and no result value
// is read. A null entity counts as not on the ground, so callers may pass a missing boss or
// target.
bool InstallBallOnGround(const KyEntity* entity)
{
    if (entity == nullptr)
        return false;
    KyEntityMessage query(kInstallBallIsOnGround);
    return const_cast<KyEntity*>(entity)->HandleMessage(query) == kMsgResultHandled;
}
}  // namespace

// Starts from the target's position, shifts it sideways if asked, then snaps it to the ground
// height found there. Without both a boss and a target it works from the boss's position instead.
Math::KyVector2 KyInstallBallAiComponent::GetGroundPointNearTarget(bool applyOffset, bool nearSide,
                                                                   bool checkTargetGround, const TargetInfo& info)
{
    Math::KyVector2 p = info.bossPosition;
    if (info.boss != nullptr && info.target != nullptr)
    {
        p = info.targetPosition;
        // nearSide picks the boss's side of the target. With the boss at x 10 and the target at
        // 15, dx is 5, so nearSide gives 13 and its opposite 17. An explicitly set target is taken
        // as it stands, without the shift.
        if (applyOffset && !m_explicitTargetSet)
            p.x += (info.dx < 0.0f) == nearSide ? 2.0f : -2.0f;
        // y grows downward, so this ray runs from half a unit above the target's feet to one unit
        // below them, at the shifted x. If it meets nothing, the shifted point has no footing at
        // that level and the target's own position is returned, unsnapped.
        if (checkTargetGround &&
            !Cast(Math::KyVector2(p.x, info.targetFeetY - 0.5f), Math::KyVector2(p.x, info.targetFeetY + 1.0f),
                  kCastBackFace, Math::KyVector2(0.0f, 1.0f), true, 0))
            return info.targetPosition;
    }
    const float ground = KyGameCollisionUtil::FindGroundHeightNear(p.x, p.y);
    return ground == KyGameCollisionUtil::kNoHeight ? p : Math::KyVector2(p.x, ground);
}

// Looks for a landing point in the direction the boss faces: first past the walls ahead, then,
// with no wall, on a platform overhead. Start, apex and flag are filled in before the search, so
// on false the request is half written and must not be used.
bool KyInstallBallAiComponent::FindLeapTarget(KyJumpRequest& request)
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return false;
    const float x = boss->GetPosition().x;
    const float y = boss->GetPosition().y;
    const float s = BossScaleSign();
    request.startX = x;
    request.startY = y;
    request.apexHeight = m_leapHeight;
    request.flag = 1;
    // Walls ahead at three heights; the first ray that meets two ends the scan.
    WallHit remembered[2];
    int32_t rememberedCount = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        // The count is read straight after each cast, so it has to start from zero for every ray.
        // The rays lie at the boss's height and 0.4 and 0.8 above it.
        m_wallCount = 0;
        const float h = y - 0.4f * float(i);
        Cast(Math::KyVector2(x, h), Math::KyVector2(x + 10.0f * s, h), kCastWall, Math::KyVector2(), true, 0);
        // Keeps the walls of the first ray that met any, because a higher ray may pass over them
        // and leave the count at zero.
        if (m_wallCount > 0 && rememberedCount == 0)
        {
            remembered[0] = m_walls[0];
            remembered[1] = m_walls[1];
            rememberedCount = m_wallCount;
        }
        if (m_wallCount == 2)
            break;
    }
    // Applies when the last ray found nothing. Counts of 1, 0, 0 bring back the first ray's wall,
    // while 1, 1, 1 keep the third ray's.
    if (m_wallCount == 0 && rememberedCount > 0)
    {
        m_walls[0] = remembered[0];
        m_walls[1] = remembered[1];
        m_wallCount = rememberedCount;
    }
    if (m_wallCount > 0)
    {
        // The upward cast below can replace the last ray hit, and the fallback at the end of this
        // block still needs the earlier point.
        const Math::KyVector2 before = m_hitPoint;
        bool hit = false;
        // Two walls leave a gap, so the search for a ledge goes straight up from its middle: walls
        // at x 4 and 6 give a ray from x 5.
        if (m_wallCount == 2)
        {
            const Math::KyVector2 m(0.5f * (m_walls[0].point.x + m_walls[1].point.x),
                                    0.5f * (m_walls[0].point.y + m_walls[1].point.y));
            hit = Cast(m, Math::KyVector2(m.x, m.y - 10.0f), kCastBackFace, Math::KyVector2(0.0f, -1.0f), true, 0);
        }
        else
        {
            // A single wall is searched behind: the ray starts one unit past it and slants to 3.5
            // units past it while climbing 10.
            const Math::KyVector2 h = m_walls[0].point;
            hit = Cast(Math::KyVector2(h.x + s, h.y), Math::KyVector2(h.x + 3.5f * s, h.y - 10.0f), kCastBackFace,
                       Math::KyVector2(0.0f, -1.0f), true, 0);
        }
        if (hit)
        {
            // The surface must face up within 45 degrees of vertical and lie above the boss
            // (smaller y). Any other hit ends the search with false and does not fall through to
            // the guess below.
            if (!(m_hitDirection.y < -0.7071f && y > m_hitPoint.y))
                return false;
            request.targetX = m_hitPoint.x;
            request.targetY = m_hitPoint.y;
            return true;
        }
        // Nothing was met above, so the leap aims 3 units past the earlier hit, at that hit's
        // height.
        request.targetX = before.x + 3.0f * s;
        request.targetY = before.y;
        return true;
    }
    // No wall: a platform above one of three points ahead.
    for (int32_t i = 0; i < 3; ++i)
    {
        // Nearest point first: a boss at x 10 facing left (s is -1) tries 8, 7.5 and 7.
        const float px = x + (2.0f + 0.5f * float(i)) * s;
        if (Cast(Math::KyVector2(px, y), Math::KyVector2(px, y - 10.0f), kCastBackFace, Math::KyVector2(0.0f, -1.0f),
                 true, 0))
        {
            request.targetX = m_hitPoint.x;
            request.targetY = m_hitPoint.y;
            return true;
        }
    }
    return false;
}

// The height test comes first because it is cheap; the ground query and the ray run for a target
// at least 1.5 above the boss. The ray goes through Cast, so a call can change the last ray hit.
bool KyInstallBallAiComponent::IsTargetOnHigherPlatform(const TargetInfo& info)
{
    if (info.boss == nullptr || info.target == nullptr || info.dy > -1.5f)
        return false;
    if (!InstallBallOnGround(info.target))
        return false;
    // Measured at the target's feet, where the platform it stands on lies.
    const Math::KyVector2 t(info.targetPosition.x, info.targetFeetY);
    return Cast(Math::KyVector2(t.x, t.y - 0.25f), Math::KyVector2(t.x, t.y + 0.25f), kCastFrontFace,
                Math::KyVector2(0.0f, 1.0f), true, 0);
}

// Tries drop down, tantrum, turn and boast in that order and starts at most one. On true a
// behaviour has begun and the caller must not start another. Each test excludes the behaviour now
// running, so none follows itself directly from here.
bool KyInstallBallAiComponent::TryReact(const TargetInfo& info)
{
    const bool both = info.boss != nullptr && info.target != nullptr;
    // Needs a target at least 1.5 below and floor in at least half of the front probe's 60
    // results.
    if (m_behavior != kDropDown && both && info.dy >= 1.5f && FloorAhead() >= 0.5f &&
        KyGameEntityUtils::IsOnDropDownEdge(m_owner))
    {
        BeginDropDown();
        return true;
    }
    // Walls() adds the fractions of two rings: 6 wall results of 60 in each make 0.1 + 0.1, which
    // already rules the tantrum out.
    if (m_behavior != kTantrumMelee && IsTargetInBattleRadius(info) && Walls() < 0.2f &&
        m_tantrumCount < m_tantrumLimit)
    {
        // Compares squared distance with 3 squared, saving a root: offsets of 2 and 2 give 8 and
        // pass, 3 and 1 give 10 and fail.
        if (info.boss == nullptr || (info.target != nullptr && info.dx * info.dx + info.dy * info.dy <= 9.0f))
        {
            BeginTantrumMelee();
            return true;
        }
    }
    if (m_behavior != kTurn && both && IsTargetToTheRear(info))
    {
        BeginTurn(DirectionTo(info, info.targetPosition.x));
        return true;
    }
    if (m_behavior != kBoast && m_authoritative && m_tauntCooldown <= 0.0f && InstallBallOnGround(info.boss))
    {
        BeginBoast();
        return true;
    }
    return false;
}

// True means the chooser answered, and callers then stop deciding, even for a name not handled
// here, which starts nothing and sends no notice. False (no boss, a busy machine or no answer)
// leaves the caller free to do something else.
bool KyInstallBallAiComponent::TryChooseAttack(const TargetInfo& info)
{
    if (info.boss == nullptr || (m_machine != nullptr && m_machine->IsBusy()))
        return false;
    KyBossAttackSelectionStruct selection;
    selection.distance = 0.0f;
    selection.targetInFront = !IsTargetToTheRear(info);
    selection.targetOnHigherPlatform = IsTargetOnHigherPlatform(info);
    selection.desperationAllowed = m_machine != nullptr && m_machine->IsBuffed();
    KyEntityMessage choose(kInstallBallChooseAttack);
    // Both messages carry a pointer to this local, so it must stay alive until the notice has been
    // sent.
    choose.SetArgument(&selection);
    choose.SetResult(KyHash());
    if (SendMsgToEntity(choose) != kMsgResultHandled)
        return false;
    const uint32_t name = choose.GetResult<KyHash>().GetValue();
    const bool both = info.boss != nullptr && info.target != nullptr;
    if (name == kInstallBallUpperCut)
        BeginChargingUpperCut(info);
    else if (name == kInstallBallSlam)
    {
        // For a target at least 1.5 below, the slam aims at the far side of it; otherwise it aims
        // 2 units short, on the boss's side.
        const bool targetBelow = both && info.dy >= 1.5f;
        BeginSlam(GetGroundPointNearTarget(true, !targetBelow, false, info));
    }
    else if (name == kInstallBallSumoSlam)
    {
        Math::KyVector2 p = both ? info.targetPosition : info.bossPosition;
        // Moves the point 3 units along the boss's facing, if the target handle still resolves to
        // an entity.
        if (m_target.IsValid() && m_target.Get() != nullptr)
            p.x += 3.0f * BossScaleSign();
        BeginGroundSumoSlam(p);
    }
    else if (name == kInstallBallMegaFlight)
    {
        const Math::KyVector2 p = GetGroundPointNearTarget(true, true, false, info);
        // Direction 1 is towards smaller x and 2 towards larger; a difference of zero counts as 2.
        BeginMegaFlight(p.x - info.bossPosition.x < 0.0f ? 1 : 2, info.bossPosition.y);
    }
    else if (name == kInstallBallShoot)
        BeginShootBullet();
    else
        return true;
    KyEntityMessage notify(kInstallBallNotifyAttack);
    notify.SetArgument(&selection);
    notify.SetResult(KyHash::FromValue(name));
    SendMsgToEntity(notify);
    return true;
}

// With walls near, the landing point comes from the wall search, which also sets the apex.
// Otherwise it is the ground near the target, and the apex is left at the request's default for
// the caller to set.
bool KyInstallBallAiComponent::PlatformLeap(KyJumpRequest& request, const TargetInfo& info)
{
    request = KyJumpRequest();
    if (Walls() >= 0.2f)
        return FindLeapTarget(request);
    const Math::KyVector2 end = GetGroundPointNearTarget(true, true, true, info);
    request.startX = info.bossPosition.x;
    request.startY = info.bossPosition.y;
    request.targetX = end.x;
    request.targetY = end.y;
    return true;
}

// Retreat outranks everything else, and info is then left unfilled. On false, info describes the
// current target and the caller has to pick the next behaviour.
bool KyInstallBallAiComponent::RetreatOrReact(TargetInfo& info, bool keepTarget)
{
    if (IsRetreatEnabled())
    {
        BeginBossRetreat();
        return true;
    }
    // An invalid handle forces a new choice even with keepTarget, so that the info below is not
    // built on a lost target.
    if (!keepTarget || !m_target.IsValid())
        ChooseTarget();
    info = GetTargetInfo();
    return TryReact(info);
}

bool KyInstallBallAiComponent::LeapOntoPlatform(const TargetInfo& info)
{
    KyJumpRequest request;
    if (!PlatformLeap(request, info))
        return false;
    request.apexHeight = m_leapHeight;
    BeginLeap(request);
    return true;
}

// Splits on a horizontal distance of 2 units: farther away the boss closes in by leaping or
// running, nearer it may attack. If a leap search fails, nothing is started and the current
// behaviour stays.
void KyInstallBallAiComponent::DecideAfterIdle()
{
    TargetInfo info;
    if (RetreatOrReact(info, true))
        return;
    const bool lowCeiling = Ceiling() >= 0.5f;
    const bool walled = Walls() >= 0.2f;
    if (info.boss != nullptr && info.target != nullptr && std::fabs(info.dx) >= 2.0f)
    {
        if (IsTargetOnHigherPlatform(info) && !IsTargetFar(info) && !lowCeiling)
        {
            LeapOntoPlatform(info);
            return;
        }
        if (walled)
        {
            KyJumpRequest request;
            if (FindLeapTarget(request))
                BeginLeap(request);
            return;
        }
    }
    else
    {
        if (IsTargetOnHigherPlatform(info) && !lowCeiling)
        {
            LeapOntoPlatform(info);
            return;
        }
        if (TryChooseAttack(info))
            return;
    }
    // Reached with the way clear to a distant target, or close by when no attack was chosen.
    BeginRun(GetGroundPointNearTarget(true, true, false, info));
}

void KyInstallBallAiComponent::DecideAfterRun()
{
    TargetInfo info;
    if (RetreatOrReact(info, true))
        return;
    const bool lowCeiling = Ceiling() >= 0.5f;
    const bool walled = Walls() >= 0.2f;
    if (IsTargetInBattleRadius(info) && !walled && TryChooseAttack(info))
        return;
    // A leap goes the way the boss faces, so a landing point behind it calls for a turn first and
    // this request is dropped.
    auto leapOrTurn = [this, &info](const KyJumpRequest& request) {
        if (IsPointToTheRear(request.targetX))
            BeginTurn(DirectionTo(info, request.targetX));
        else
            BeginLeap(request);
    };
    if (info.boss != nullptr && info.target != nullptr && std::fabs(info.dx) >= 2.0f)
    {
        if (IsTargetOnHigherPlatform(info) && !IsTargetFar(info) && lowCeiling)
        {
            KyJumpRequest request;
            if (!PlatformLeap(request, info))
            {
                BeginIdle();
                return;
            }
            if (!walled)
                request.apexHeight = 0.0f;
            leapOrTurn(request);
        }
        else if (!walled)
            BeginRun(GetGroundPointNearTarget(true, true, false, info));
        else if (lowCeiling)
            BeginIdle();
        else
        {
            KyJumpRequest request;
            if (FindLeapTarget(request))
                leapOrTurn(request);
        }
        return;
    }
    // Within 2 units, or without a boss or target. The slam passes no offset, so it aims at the
    // target's own x.
    if (IsTargetOnHigherPlatform(info) && !lowCeiling)
        BeginSlam(GetGroundPointNearTarget(false, true, true, info));
    else
        BeginChargingUpperCut(info);
}

void KyInstallBallAiComponent::DecideAfterUpperCut()
{
    if (IsRetreatEnabled())
    {
        BeginBossRetreat();
        return;
    }
    if (m_upperCutFrontHit)
    {
        // Hit from the front: slam as far beyond the target as it stands away.
        m_upperCutFrontHit = false;
        const KyEntity* boss = GetEntity();
        const KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr;
        Math::KyVector2 p = boss != nullptr ? Math::KyVector2(boss->GetPosition().x, boss->GetPosition().y)
                                            : Math::KyVector2();
        // Doubles the offset: a boss at x 10 with its target at 13 slams at 16. Without a target
        // the point lies 2 units ahead of the boss.
        if (target != nullptr)
            p.x = p.x + 2.0f * (target->GetPosition().x - p.x);
        else
            p.x += BossScaleSign() < 0.0f ? -2.0f : 2.0f;
        BeginSlam(p);
        return;
    }
    ChooseTarget();
    const TargetInfo info = GetTargetInfo();
    if (TryReact(info))
        return;
    // Fewer than 18 floor results in the front probe's 60 count as no floor.
    const bool noFloor = FloorAhead() < 0.3f;
    const bool walled = Walls() >= 0.2f;
    const bool lowCeiling = Ceiling() >= 0.5f;
    if (info.boss != nullptr && info.target != nullptr && std::fabs(info.dx) >= 2.0f)
    {
        if (noFloor)
        {
            BeginIdle();
            return;
        }
        if (!IsTargetOnHigherPlatform(info))
        {
            if (walled)
                BeginIdle();
            else
                BeginRun(GetGroundPointNearTarget(true, true, false, info));
            return;
        }
        if (lowCeiling)
        {
            BeginIdle();
            return;
        }
        if (IsTargetToTheRear(info))
        {
            BeginTurn(DirectionTo(info, info.targetPosition.x));
            return;
        }
    }
    else if (!(IsTargetOnHigherPlatform(info) && !noFloor && !lowCeiling))
    {
        BeginIdle();
        return;
    }
    // What gets here is a target on a higher platform with floor ahead and no low ceiling, and, if
    // it is 2 or more units away, one that is not behind the boss.
    BeginSlam(GetGroundPointNearTarget(false, true, false, info));
}

void KyInstallBallAiComponent::DecideAfterBoost()
{
    if (Walls() >= 0.2f)
    {
        BeginUpperCut();
        return;
    }
    if (const KyEntity* boss = GetEntity())
    {
        float d = WrappedDelta(boss->GetPosition().x, m_runTarget.x);
        // Flips the sign for a boss facing left, so that positive means the run target is still
        // ahead. One already passed gives a negative distance and also satisfies the test below.
        if (BossScaleSign() < 0.0f)
            d = -d;
        if (d < 2.0f)
            BeginUpperCut();
    }
    if (m_machine != nullptr && m_machine->IsBusy())
        return;
    if (IsRetreatEnabled())
    {
        BeginBossRetreat();
        return;
    }
    ChooseTarget();
    BeginIdle();
}

// Chooses the target afresh after each attack unless a retreat comes first. Here the boss either
// runs or idles; leaping to a platform, getting over a wall and picking the next attack are left
// to the decision after idling.
void KyInstallBallAiComponent::DecideAfterAttack()
{
    TargetInfo info;
    if (RetreatOrReact(info, false))
        return;
    if (info.boss != nullptr && info.target != nullptr && std::fabs(info.dx) >= 2.0f &&
        (!IsTargetOnHigherPlatform(info) || IsTargetFar(info)) && Walls() < 0.2f)
        BeginRun(GetGroundPointNearTarget(true, true, false, info));
    else
        BeginIdle();
}
