// The shipped player's own effects in the running city: it carries a particle
// emitter, and running on the city's dirt kicks up the shipped footstep dust.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "engine/anim/KyParticleEffect.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/flow/KyGameFlow_local.h"  // the preferences manager
#include "game/flow/KyGameParticles.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/online/KyGameUser.h"
#include "game/camera/KyCameraUtils.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
using KyPlayerEffectsFlowTest = KyCityAgentFlowTest;

// The live effects of an asset that pass a check.
int CountLiveEffects(const char* asset, const std::function<bool(const KyParticleEffect&)>& passes)
{
    KyGameParticles* particles = KyGameManager::GetInstance()->GetParticles();
    KyParticleManager* manager = particles != nullptr ? particles->GetManager() : nullptr;
    int count = 0;
    for (KyParticleEffect* effect = manager != nullptr ? manager->GetEffectPool().GetActiveHead() : nullptr;
         effect != nullptr; effect = effect->m_next)
    {
        const auto& kinds = effect->GetTemplate().particles;
        if (!kinds.empty() && std::strcmp(kinds[0].asset.CStr(), asset) == 0 && passes(*effect))
            ++count;
    }
    return count;
}

// The live effects whose particles show that clip (of that owner's entity
// index, when one is given), and the first one's place.
int LiveEffectsOf(const char* asset, Math::KyVector2& at, int64_t owner = -1)
{
    bool first = true;
    return CountLiveEffects(asset, [&](const KyParticleEffect& effect) {
        if (owner >= 0 && effect.m_ownerEntity != uint32_t(owner))
            return false;
        if (first)
            at = effect.m_position;
        first = false;
        return true;
    });
}

// The live effects of an asset within 1.5 units of a point.
int LiveEffectsNear(const char* asset, const Math::KyVector2& point)
{
    return CountLiveEffects(asset, [&](const KyParticleEffect& effect) {
        return std::fabs(effect.m_position.x - point.x) < 1.5f && std::fabs(effect.m_position.y - point.y) < 1.5f;
    });
}

TEST_F(KyPlayerEffectsFlowTest, RunningOnTheCitysDirtKicksUpDustAtThePlayersFeet)
{
    StartCity(20261219u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetComponent<KyParticleEmitterComponent>(), nullptr) << "the player has no particle emitter";
    const auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    LandAndClear();  // no agents run on the dirt beside the player kicking up dust of their own
    m_start.RunTicksUntil([] { return false; }, 30);
    // Only dust at the player's feet counts: agents elsewhere in the street
    // (one a van dropped off) kick up their own.
    const auto feet = [&] { return Math::KyVector2(player->GetPosition().x, player->GetPosition().y); };
    EXPECT_EQ(LiveEffectsNear("fx_footdust", feet()), 0) << "dust while standing";

    // Run left (away from the coins on the right) for a second.
    constexpr uint8_t kKeyLeft = 0x25;
    m_machine.keyboard.m_state.SetKey(kKeyLeft, true);
    int dusty = 0;
    bool ran = false;
    m_start.RunTicksUntil(
        [&] {
            ran = ran || std::strcmp(machine->GetTopStateName(), "run") == 0;
            if (LiveEffectsNear("fx_footdust", feet()) > 0)
                ++dusty;
            return false;
        },
        60);
    m_machine.keyboard.m_state.SetKey(kKeyLeft, false);
    EXPECT_TRUE(ran);
    EXPECT_GT(dusty, 0) << "no footstep dust while running";
}
}  // namespace

namespace
{
// The effects the player's state machine spawns by name ship with the game:
// each names a clip of the player's animation file.
TEST_F(KyPlayerEffectsFlowTest, ThePlayersEffectsShipWithTheirClips)
{
    StartCity(20261220u);
    KyParticleManager* manager = KyGameManager::GetInstance()->GetParticles()->GetManager();
    ASSERT_NE(manager, nullptr);
    for (const char* name : {"dust_walk", "offscreen_trail"})
    {
        const KyParticleEffectTemplate* effect = manager->FindEffectTemplate(name);
        ASSERT_NE(effect, nullptr) << name;
        ASSERT_FALSE(effect->particles.empty()) << name;
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(effect->particles[0].asset.CStr())) << name;
    }
}
}  // namespace

namespace
{
// A player dropped by the launch pod lands with the shipped "launchpod_boom"
// blast: an agent standing where it lands is hurt, and the blast shows.
TEST_F(KyPlayerEffectsFlowTest, ALaunchPodLandingBlastsTheAgentsAroundIt)
{
    StartCity(20261221u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    LandAndClear();
    const KyEntityHandle agent = AgentInFront(player, 1.0f);
    ASSERT_TRUE(agent.IsValid());
    m_start.RunTicksUntil([] { return false; }, 10);
    const float before = HealthOf(agent);
    ASSERT_GT(before, 0.0f);

    KyEntityMessage force(KyHash::Compute("PlayerForceLaunchPodModeActive"));
    ASSERT_EQ(player->HandleMessage(force), kMsgResultHandled);
    auto podActive = [&] {
        KyEntityMessage active(KyHash::Compute("PlayerLaunchPodModeActive"));
        return player->HandleMessage(active) == kMsgResultHandled;
    };
    ASSERT_TRUE(podActive());
    // The agent is kept beside the player (it would wander off while the
    // pod aims and travels).
    KyEntity* agentEntity = agent.Get();
    auto keepBeside = [&] {
        if (agentEntity != nullptr)
            agentEntity->Teleport(Math::KyVector2(player->GetPosition().x + 1.0f, player->GetPosition().y), false);
    };
    EXPECT_TRUE(m_start.RunTicksUntil(
        [&] {
            keepBeside();
            return !podActive();
        },
        900))
        << "the launch pod never landed";
    // The blast goes off within a few ticks of the landing.
    bool hurt = false;
    m_start.RunTicksUntil(
        [&] {
            hurt = HealthOf(agent) < before;
            return hurt;
        },
        30);
    EXPECT_TRUE(hurt) << "the landing blast did not reach the agent";
}
}  // namespace

namespace
{
// The player's glow starts with its user's "glowignoreszoom" preference, not
// only with the later change message.
TEST_F(KyPlayerEffectsFlowTest, ThePlayersGlowStartsWithItsUsersZoomPreference)
{
    KyGamePreferencesManager* preferences = KyGameManager::GetInstance()->GetPreferencesManager();
    ASSERT_NE(preferences, nullptr);
    KyGamePreferences* record = preferences->GetGameUserPreferences(0);
    ASSERT_NE(record, nullptr);
    const uint8_t kept = record->m_glowIgnoresZoom;
    record->m_glowIgnoresZoom = 1;
    StartCity(20261222u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    EXPECT_TRUE(machine->GetVisuals().glowIgnoresZoom);
    record->m_glowIgnoresZoom = kept;
}
}  // namespace

namespace
{
// The shipped player's head ("duvev.head", named under "headlook") turns to
// where the player looks: holding up turns it to the template's up angle of
// -30 degrees, and letting go turns it back to level.
TEST_F(KyPlayerEffectsFlowTest, ThePlayersHeadTurnsUpWhileUpIsHeld)
{
    StartCity(20261223u);
    auto* machine = LandedFirstPlayer();
    ASSERT_NE(machine, nullptr);
    KyMovieClipObject* clip = machine->GetClip();
    ASSERT_NE(clip, nullptr);
    KyMovieClipRef head = clip->FindDescendantBySecondName("duvev.head");
    ASSERT_TRUE(head.IsValid()) << "the player's clip has no head";
    // Degrees from level, in (-180, 180].
    const auto turn = [&] {
        return std::fmod(clip->FindDescendantBySecondName("duvev.head").GetRotation() + 540.0f, 360.0f) - 180.0f;
    };
    EXPECT_NEAR(turn(), 0.0f, 0.5f);

    constexpr uint8_t kKeyUp = 0x26;
    m_machine.keyboard.m_state.SetKey(kKeyUp, true);
    float lowest = 0.0f;
    m_start.RunTicksUntil(
        [&] {
            lowest = std::min(lowest, turn());
            return false;
        },
        60);
    EXPECT_NEAR(turn(), -30.0f, 0.5f) << "the head did not turn up";
    EXPECT_GE(lowest, -30.5f);
    m_machine.keyboard.m_state.SetKey(kKeyUp, false);
    m_start.RunTicksUntil([] { return false; }, 60);
    EXPECT_NEAR(turn(), 0.0f, 0.5f) << "the head stayed up";
}
}  // namespace

namespace
{
// Two people play at one machine. The second joins the running city with a
// pad and drops in. While it is out of view the compass shows its arrow; when
// it comes back into view it trails the shipped off-screen trail, and its
// glow shows the off-screen arrow while the trail lasts.
TEST_F(KyPlayerEffectsFlowTest, ASecondLocalPlayerBackFromOutOfViewTrails)
{
    StartCity(20261224u);
    ASSERT_NE(LandedFirstPlayer(), nullptr);
    ASSERT_EQ(SeatPadPlayer(), 1);
    KyEntity* second = nullptr;
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            second = KyGameEntityUtils::GetPlayerEntityHandle(1).Get();
            return second != nullptr;
        },
        600))
        << "the second player never got a character";
    ASSERT_TRUE(RunUntilDroppedIn(second, 1200));
    auto* machine = second->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_NE(machine, nullptr);
    const int64_t owner = int64_t(second->GetHandle().GetIndex());
    const KyEntity* first = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    // Each tick the second player is put back in place, and the camera's
    // matrices are brought up to date as drawing the frame would (the compass
    // finds out what is in view through them; a headless run draws nothing).
    const auto holdAt = [&](float dx) {
        second->Teleport(Math::KyVector2(first->GetPosition().x + dx, first->GetPosition().y - 1.0f), true);
        if (KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
            camera->UpdateMatrices();
    };

    // Held far to the side of the first player, out of the camera's view.
    Math::KyVector2 at;
    bool told = false;
    int trailsAway = 0;
    m_start.RunTicksUntil(
        [&] {
            holdAt(30.0f);
            told = told || machine->GetVisuals().offScreenTimer > 0.0f;
            trailsAway += LiveEffectsOf("fx_offscreentrail", at, owner);
            return false;
        },
        60);
    EXPECT_TRUE(told) << "the compass never showed the player out of view";
    EXPECT_EQ(trailsAway, 0) << "a trail while out of view";

    // Back beside the first player.
    bool trailed = false;
    bool arrow = false;
    m_start.RunTicksUntil(
        [&] {
            holdAt(1.0f);
            trailed = trailed || LiveEffectsOf("fx_offscreentrail", at, owner) > 0;
            arrow = arrow || machine->GetVisuals().arrow;
            return trailed && arrow;
        },
        60);
    EXPECT_TRUE(trailed) << "no off-screen trail on coming back";
    EXPECT_TRUE(arrow) << "no off-screen arrow with the trail";
}
}  // namespace
