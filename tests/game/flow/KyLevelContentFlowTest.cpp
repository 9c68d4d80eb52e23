// What the shipped city puts in the running level besides its characters:
// its weather, its breakable props and trigger zones, and the gore pieces of
// the agents blown apart in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/online/KyDamageMessage.h"
#include "game/level/KyAttachToCameraComponent.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/level/KyParallaxComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevel.h"
#include "game/level/KyPropComponent.h"
#include "game/level/KyWeatherManagerComponent.h"
#include "game/level/KyWeatherSystem.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
class KyLevelContentFlowTest : public KyCityAgentFlowTest
{
protected:
    KyEntity* Utility() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        return mission->GetLevelManager()->GetUtilEntity();
    }
    // The live effects whose particles show that clip.
    static int LiveEffects(const char* clip)
    {
        KyGameParticles* particles = KyGameManager::GetInstance()->GetParticles();
        KyParticleManager* manager = particles != nullptr ? particles->GetManager() : nullptr;
        int count = 0;
        for (KyParticleEffect* effect = manager != nullptr ? manager->GetEffectPool().GetActiveHead() : nullptr;
             effect != nullptr; effect = effect->m_next)
        {
            const KyParticleEffectTemplate& kind = effect->GetTemplate();
            if (!kind.particles.empty() && std::strcmp(kind.particles[0].asset.CStr(), clip) == 0)
                ++count;
        }
        return count;
    }
    // The city from that seed with its first player landed and the
    // director's enemies and faux aliens sent away; null without a player.
    KyEntity* StartCityAndLand(uint32_t seed)
    {
        StartCity(seed);
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        if (player != nullptr)
            LandAndClear();
        return player;
    }
    KyLevel* Level() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        return mission->GetLevelManager()->GetCurrentLevel();
    }
    // The live entities whose graphic shows that clip.
    static std::vector<KyEntity*> EntitiesShowing(const char* asset)
    {
        std::vector<KyEntity*> found;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
            if (KyEntity* entity = table->Resolve(index); entity != nullptr && entity->IsAlive())
                if (const auto* graphic = entity->GetComponent<KyGraphicComponent>();
                    graphic != nullptr && std::strcmp(graphic->GetGraphicName().CStr(), asset) == 0)
                    found.push_back(entity);
        return found;
    }
    // The frame the entity's graphic shows; -1 without a clip.
    static int32_t GraphicFrame(KyEntity* entity)
    {
        const auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
        const KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
        return clip != nullptr ? int32_t(clip->GetCurrentFrame()) : -1;
    }
    // The frame of the prop's damage clip, as the prop answers it.
    static int32_t DamageFrame(KyEntity* prop)
    {
        uint16_t frame = 0;
        KyEntityMessage query(KyHash::Compute("QueryDamageFrameNumber"));
        query.SetArgument<uint16_t*>(&frame);
        prop->HandleMessage(query);
        return frame;
    }
    // Places the player at x on the street, standing.
    void PutPlayerAt(KyEntity* player, float x)
    {
        player->Teleport(Math::KyVector2(x, player->GetPosition().y - 0.5f), true);
        m_start.RunTicksUntil([] { return false; }, 30);
    }
    // Whether the node hangs (directly or through a sub-layer) in that layer of the game.
    bool InLayer(const KyDisplayNodeObject* node, int32_t layer) const
    {
        const KyLayer* target = m_game->GetLayerManager()->GetLayer(layer);
        for (const KyDisplayNodeObject* at = node; at != nullptr; at = at->GetParent())
            if (at == target)
                return true;
        return false;
    }
};

// The city's level file names the rain, which its seed chooses: the level's
// weather manager runs it with the shipped clips, the drizzle and the rain
// streaks among the particles, the clouds tiled in the layer behind the level.
TEST_F(KyLevelContentFlowTest, TheCityRunsItsRainWithTheShippedClips)
{
    StartCity(20261220u);
    KyEntity* utility = Utility();
    ASSERT_NE(utility, nullptr);
    auto* weather = utility->GetComponent<KyWeatherManagerComponent>();
    ASSERT_NE(weather, nullptr);
    ASSERT_EQ(weather->GetSystemCount(), 1u) << "the city chose no weather";
    EXPECT_STREQ(weather->GetSystemName(0).CStr(), "rain");
    for (const char* clip : {"fx_raindrop", "fx_drizzle", "weather.clouds"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(clip)) << clip;

    m_start.RunTicksUntil([] { return LiveEffects("fx_drizzle") > 0 && LiveEffects("fx_raindrop") > 0; }, 300);
    EXPECT_TRUE(weather->IsRunning());
    EXPECT_GT(LiveEffects("fx_drizzle"), 0) << "no drizzle in the view";
    EXPECT_GT(LiveEffects("fx_raindrop"), 0) << "no rain streaks";

    KyWeatherSystem* rain = weather->GetSystem(0);
    ASSERT_NE(rain, nullptr);
    ASSERT_EQ(rain->m_screenGraphics.size(), 1u);
    const KyWeatherElementScreenGraphic& clouds = *rain->m_screenGraphics[0];
    ASSERT_EQ(clouds.GetTileCount(), 2u) << "clouds scroll sideways on two tiles";
    for (uint32_t i = 0; i < clouds.GetTileCount(); ++i)
    {
        KyMovieClipObject* tile = clouds.GetTile(i).clip.GetId() != 0 ? clouds.GetTile(i).clip.Get() : nullptr;
        ASSERT_NE(tile, nullptr) << "tile " << i << " has no clip";
        EXPECT_TRUE(InLayer(tile, 1)) << "tile " << i;
    }

    // Behind it the city's own backdrop, made once the level's templates have
    // loaded: the sky kept at the camera and the skyline shifted against it.
    const std::vector<KyEntity*> sky = EntitiesShowing("city.sky");
    ASSERT_EQ(sky.size(), 1u);
    EXPECT_NE(sky[0]->GetComponent<KyAttachToCameraComponent>(), nullptr);
    EXPECT_TRUE(InLayer(sky[0], 0));
    const std::vector<KyEntity*> skyline = EntitiesShowing("city.skyline");
    ASSERT_EQ(skyline.size(), 1u);
    EXPECT_NE(skyline[0]->GetComponent<KyParallaxComponent>(), nullptr);
}

// The street's two stacked crates: the player's shots chip the lower one
// (dust where they hit, its frame showing the damage) until it breaks into the
// shipped boards and nails of the destructible manager, and its fall breaks
// the crate on top of it.
TEST_F(KyLevelContentFlowTest, ShootingTheStreetsCrateBreaksItIntoDebrisAndBringsDownTheCrateOnTop)
{
    KyEntity* player = StartCityAndLand(20261221u);
    ASSERT_NE(player, nullptr);
    std::vector<KyEntityHandle> crates;
    ASSERT_TRUE(Level()->FindPrefabEntitiesByName("crate", &crates));
    ASSERT_GE(crates.size(), 2u);
    // The stacks at the first crate's x (the level's back plane repeats the
    // street, so a stack may stand behind another): the crates on the ground
    // and those standing on them.
    float x = crates[0].Get()->GetPosition().x;
    for (const KyEntityHandle& handle : crates)
        if (std::fabs(handle.Get()->GetPosition().x - player->GetPosition().x) < std::fabs(x - player->GetPosition().x))
            x = handle.Get()->GetPosition().x;
    float ground = -1.0e9f;
    for (const KyEntityHandle& handle : crates)
        if (std::fabs(handle.Get()->GetPosition().x - x) < 0.01f)
            ground = std::max(ground, handle.Get()->GetPosition().y);
    std::vector<KyEntity*> lower, upper;
    for (const KyEntityHandle& handle : crates)
    {
        KyEntity* crate = handle.Get();
        if (std::fabs(crate->GetPosition().x - x) >= 0.01f)
            continue;
        ASSERT_NE(crate->GetComponent<KyPropComponent>(), nullptr);
        const KyMovieClipObject* clip = crate->GetComponent<KyGraphicComponent>()->GetClip();
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->GetFrameCount(), 4) << "whole, cracked, split, broken";
        EXPECT_EQ(DamageFrame(crate), 1);
        (std::fabs(crate->GetPosition().y - ground) < 0.01f ? lower : upper).push_back(crate);
    }
    ASSERT_FALSE(lower.empty());
    ASSERT_FALSE(upper.empty()) << "no crate stands on another";
    EXPECT_TRUE(EntitiesShowing("plank").empty());

    // The player three units from the nearest stack, facing it.
    const float side = player->GetScale().x < 0.0f ? 3.0f : -3.0f;
    PutPlayerAt(player, x + side);
    auto brokenOf = [](const std::vector<KyEntity*>& props) -> KyEntity* {
        for (KyEntity* prop : props)
            if (DamageFrame(prop) == 4)
                return prop;
        return nullptr;
    };
    // A hit of the player's chips it: the hit shows dust where it struck and
    // the crate's clip moves on to a damaged frame.
    int dust = 0;
    for (KyEntity* crate : lower)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = crate->GetHandle();
        hit.attacker = player->GetHandle();
        hit.sourceType = kDamageSourceBasicShot;
        hit.damage = 10.0f;
        hit.hitPoint = Math::KyVector2(x, crate->GetPosition().y - 0.5f);
        KyDamageMessage::ApplyDamage(hit);
        const int32_t frame = DamageFrame(crate);
        EXPECT_TRUE(frame == 2 || frame == 3) << "frame " << frame << " after a third of its health";
    }
    m_start.RunTicksUntil([&] { return (dust = LiveEffects("fx_dust")) > 0; }, 5);
    EXPECT_GT(dust, 0) << "no dust where the hit struck";

    // The player's shots break it.
    TapShootUntil([&] { return brokenOf(lower) != nullptr; }, 12);
    ASSERT_NE(brokenOf(lower), nullptr) << "the crate did not break";

    // Its debris: the destructible's two required boards and more, with the shipped clips.
    m_start.RunTicksUntil([] { return false; }, 2);
    const size_t boards = EntitiesShowing("plank").size();
    EXPECT_GE(boards, 2u);
    EXPECT_GE(boards + EntitiesShowing("nail").size(), 4u);
    for (const char* clip : {"plank", "nail", "fx_dust", "crate"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(clip)) << clip;

    // The crate on top got the fall's damage and broke too.
    EXPECT_NE(brokenOf(upper), nullptr);
    // The debris goes when its lifetime is over.
    m_start.RunTicksUntil([&] { return EntitiesShowing("plank").empty(); }, 400);
    EXPECT_TRUE(EntitiesShowing("plank").empty());
}

// The street's switch box: its zone is armed by its timer a few seconds into
// the level; a player walking into it makes the trigger response broadcast
// the enter message, which the box's router turns into the message that its
// graphic animator shows as the lit frame.
TEST_F(KyLevelContentFlowTest, WalkingPastTheSwitchBoxLightsItsLamp)
{
    KyEntity* player = StartCityAndLand(20261222u);
    ASSERT_NE(player, nullptr);
    std::vector<KyEntityHandle> boxes;
    ASSERT_TRUE(Level()->FindPrefabEntitiesByName("switchbox", &boxes));
    ASSERT_FALSE(boxes.empty());
    KyEntity* box = boxes[0].Get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GraphicFrame(box), 1);

    // Three units to its right, then walk left through the zone.
    PutPlayerAt(player, box->GetPosition().x + 3.0f);
    EXPECT_EQ(GraphicFrame(box), 1) << "lit before anybody came";
    constexpr uint8_t kKeyLeft = 0x25;
    m_machine.keyboard.m_state.SetKey(kKeyLeft, true);
    m_start.RunTicksUntil([&] { return GraphicFrame(box) == 2; }, 180);
    m_machine.keyboard.m_state.SetKey(kKeyLeft, false);
    EXPECT_EQ(GraphicFrame(box), 2) << "the lamp stayed dark with the player at x " << player->GetPosition().x;
}

// A frag grenade that kills an agent blows it apart: the "gibs" gore of its
// lifeform throws pieces made from the shipped gore piece template, which go
// when their lifetime is over.
TEST_F(KyLevelContentFlowTest, AnAgentKilledByAGrenadeThrowsGorePiecesThatExpire)
{
    KyEntity* player = StartCityAndLand(20261223u);
    ASSERT_NE(player, nullptr);
    const KyEntityHandle agent = AgentInFront(player, 2.5f);
    ASSERT_TRUE(agent.IsValid());
    m_start.RunTicksUntil([] { return false; }, 10);
    // One blast kills it.
    auto* health = agent.Get()->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    health->SetHealth(1.0f);
    const Math::KyVector2 spot(agent.Get()->GetPosition().x, agent.Get()->GetPosition().y);
    std::vector<KyEntity*> pieces;
    auto watch = [&] {
        if (agent.IsValid() && agent.Get() != nullptr && HealthOf(agent) > 0.0f)
            agent.Get()->Teleport(spot, false);
        pieces = EntitiesShowing("agent.gib");
        return !pieces.empty();
    };
    ThrowGrenadeUntil(player, watch);
    ASSERT_FALSE(pieces.empty()) << "the agent was not blown apart";
    EXPECT_LE(HealthOf(agent), 0.0f);
    EXPECT_GE(pieces.size(), 2u);
    for (KyEntity* piece : pieces)
    {
        const auto* gore = piece->GetComponent<KyGorePieceComponent>();
        ASSERT_NE(gore, nullptr);
        EXPECT_FLOAT_EQ(gore->GetLifetime(), 2.5f);
    }
    EXPECT_TRUE(KyMovieClipHandle::IsExportedClip("agent.gib"));
    // 2.5 s later they are gone.
    m_start.RunTicksUntil([&] { return EntitiesShowing("agent.gib").empty(); }, 200);
    EXPECT_TRUE(EntitiesShowing("agent.gib").empty());
}
}  // namespace
