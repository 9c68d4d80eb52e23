// The sky van on its shipped drawing (anim/fbi_units): its body's tilt,
// drops and death blast, and its pilot's choices, hover, fly-away and
// relocation, and what a copy on another peer takes from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using SkyVan = KyFbiSkyVanStateMachineComponent;
using SkyVanAi = KyFbiSkyVanAiComponent;

namespace
{
// Seconds per tick, so sixty ticks make a second; loops below state their lengths as seconds times
// 60.
constexpr float kSkyDt = 1.0f / 60.0f;

// Puts a van in a physics world where nothing but the van is real. One recorder plays the
// director, another the van's health; both write what they hear into the fixture's members, and a
// test steers the van by changing m_group, m_allowed or m_alive between ticks.
class FbiSkyVanTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // Must come before the first Build with component XML, since the elements there name the
        // types registered here.
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi_units", "fbi_units");
        MakeDirector();
    }
    void TearDown() override
    {
        // The list of player characters lives outside the fixture, so a player registered by one
        // test would still be there in the next if it were not emptied.
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }

    // What the director answers and hears: the players' group, whether it
    // allows spawning, the rules it is asked to trigger, the vans' deaths.
    void MakeDirector()
    {
        KyEntity* director = Build("", {0.0f, 0.0f});
        auto* recorder = new KyEntityTest::RecordingComponent("director", 10);
        // The handler reads m_group and m_allowed when a message arrives, not when the director is
        // made, so a test can change the answers halfway through.
        recorder->m_onMessage = [this](KyEntityMessage& message) {
            const uint32_t id = message.GetId();
            if (id == KyHash::Compute("AiDirector.GetPlayerGroupPosition"))
            {
                // The asker passes the address of its own variable and the answer is written
                // through it; a missing pointer is skipped, yet the message still counts as
                // handled.
                if (auto* group = message.GetArgument<Math::KyVector2*>())
                    *group = m_group;
                return int32_t(kMsgResultHandled);
            }
            if (id == KyHash::Compute("AiDirector.IsSpawningAllowed"))
            {
                if (bool* allowed = message.GetArgument<bool*>())
                    *allowed = m_allowed;
                return int32_t(kMsgResultHandled);
            }
            if (id == KyHash::Compute("RequestTriggerEnemySpawnRule"))
            {
                // The request is counted and accepted, but no enemy appears, so a test can compare
                // the count with what the van believes it has asked for.
                ++m_requests;
                return int32_t(kMsgResultHandled);
            }
            if (id == KyHash::Compute("InformSpawnerEntityDeath"))
            {
                // The dead van travels in the message's argument and its killer in the result
                // slot, so the pair reads victim first, killer second.
                m_deaths.push_back({message.GetArgument<KyEntityHandle>(), message.GetResult<KyEntityHandle>()});
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        director->AddComponent(recorder);
        // These names must match the ones the handler compares: a request missing from this list
        // would not be delivered to the director by subscription.
        for (const char* name : {"AiDirector.GetPlayerGroupPosition", "AiDirector.IsSpawningAllowed",
                                 "RequestTriggerEnemySpawnRule", "InformSpawnerEntityDeath"})
            KyEntityMgr::GetInstance()->SubscribeToMsg(director->GetHandle(), KyHash::Compute(name));
    }
    // Solid ground whose top is at y.
    void BuildFloor(float y)
    {
        // y grows downwards, so a box of half height 1 centred at y + 1 has its top at y: for y =
        // 0 it spans 0 to 2. It reaches 200 units to either side of x = 0.
        Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
              "<mask>enemycollide</mask><type>box</type><halfextent><x>200</x><y>1</y></halfextent>"
              "</shape></shapes></collision>",
              Math::KyVector2(0.0f, y + 1.0f));
    }
    // A sky van: its body, and its pilot unless asked without; alive unless told.
    KyEntity* MakeVan(const Math::KyVector2& at, bool pilot = true, const std::string& tunables = "")
    {
        // The body collides with terrain alone. With a half height of 0.6, a van lying on ground
        // at y = 0 has its middle near -0.6. The cooldown of 4 seconds sets how long the drop test
        // has to wait.
        KyEntity* van =
            Build("<graphic><asset>fbi_skyvan</asset></graphic>"
                  "<collision serial='1'><body><dynamic>true</dynamic><allowsleep>false</allowsleep></body>"
                  "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain</mask>"
                  "<type>box</type><halfextent><x>1.5</x><y>0.6</y></halfextent></shape></shapes></collision>"
                  "<fbiskyvanstatemachine serial='6'><spawncooldown>4</spawncooldown><spawnsound>sb_skyvan_drop"
                  "</spawnsound></fbiskyvanstatemachine>" +
                      std::string(pilot ? "<fbiskyvanai serial='7'/>" : "") + "<tunablevars>" + tunables +
                      "</tunablevars>",
                  at);
        // Life is told by whether "HealthIsAlive" is handled, following m_alive. Other messages
        // are counted and left unhandled, so they can go on to the van's own components. All vans
        // of a test share these members.
        auto* health = new KyEntityTest::RecordingComponent("health", 100);
        health->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(m_alive ? kMsgResultHandled : kMsgResultNotHandled);
            ++m_counts[message.GetId()];
            return int32_t(kMsgResultNotHandled);
        };
        van->AddComponent(health);
        // "SetSpawnInfo" with no spawn data sets the van flying as it does with some.
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        van->HandleMessage(spawn);
        return van;
    }
    static SkyVan* Body(KyEntity* van) { return van->GetComponent<SkyVan>(); }
    static SkyVanAi* Pilot(KyEntity* van) { return van->GetComponent<SkyVanAi>(); }
    // Hands the message to the components one by one, in their order on the van, with the tick's
    // length as argument and a result of false to begin with.
    static void PostTick(KyEntity* van)
    {
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kSkyDt);
        post.SetResult(false);
        for (KyComponentBase* component : van->GetComponents())
            component->HandleMessage(post);
    }
    // Keeps the order of a running frame: physics first, then every component's Tick, then
    // PostTick, where the van sends its drop requests and a copy replays the channel.
    void Tick(KyEntity* van, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            Step();
            for (KyComponentBase* component : van->GetComponents())
                component->Tick(kSkyDt);
            PostTick(van);
        }
    }
    // Looks up without inserting, so a message that never came gives 0 and leaves the map as it
    // was.
    int Count(const char* name) const
    {
        const auto found = m_counts.find(KyHash::Compute(name));
        return found != m_counts.end() ? found->second : 0;
    }

    KyClipTestBuilder m_clips;
    Math::KyVector2 m_group;
    bool m_allowed = true;
    bool m_alive = true;
    int m_requests = 0;
    // One entry per death reported to the director: the dead entity, then its killer.
    std::vector<std::pair<KyEntityHandle, KyEntityHandle>> m_deaths;
    std::map<uint32_t, int> m_counts;
};

// TiltRate gives radians per second. The rate is the gap divided by dt, held to pi/8 (0.3926991):
// from 0 to 1 in a sixtieth of a second would need 60, so the cap applies. A quarter degree is
// about 0.00436 radians, hence 0.004 rests while 0.005 still turns. Cases with dt = 1 make the
// rate equal to the gap.
TEST_F(FbiSkyVanTest, TheTiltTurnsAtMostAnEighthOfPiASecondAndRestsWithinAQuarterDegree)
{
    struct Case
    {
        float angle, target, dt, rate;
    };
    const Case cases[] = {
        {0.0f, 1.0f, kSkyDt, 0.3926991f},   // far: the cap
        {0.0f, -1.0f, kSkyDt, -0.3926991f},
        {0.0f, 0.004f, kSkyDt, 0.0f},       // inside the dead zone
        {0.0f, 0.005f, 1.0f, 0.005f},       // just outside, closed in one tick
        {0.2f, 0.1f, 1.0f, -0.1f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SkyVan::TiltRate(c.angle, c.target, c.dt), c.rate, 1e-6f) << c.angle << " " << c.target;
}

TEST_F(FbiSkyVanTest, ADropAskedWhileTheHatchIsShutGoesOutOnceItOpensAheadAndBelowTheVan)
{
    // Without a pilot nothing but the test's own messages opens or shuts the hatch.
    KyEntity* van = MakeVan({10.0f, -5.0f}, false);
    SkyVan* body = Body(van);
    ASSERT_EQ(std::string(body->GetTopStateName()), "fly");
    KyEntityMessage shut(KyHash::Compute("EnableEnemySpawning"));
    shut.SetArgument(false);
    van->HandleMessage(shut);
    // 242 ticks are a little over 4 seconds, just past the spawn cooldown. The world is not
    // stepped, so the van does not fall meanwhile.
    for (int i = 0; i < 60 * 4 + 2; ++i)
    {
        for (KyComponentBase* component : van->GetComponents())
            component->Tick(kSkyDt);
        PostTick(van);
    }
    // The cooldown has raised the request, and the shut hatch keeps it waiting instead of
    // discarding it.
    EXPECT_TRUE(body->IsSpawnRequested());
    EXPECT_EQ(m_requests, 0) << "the hatch is shut";
    KyEntityMessage open(KyHash::Compute("EnableEnemySpawning"));
    open.SetArgument(true);
    van->HandleMessage(open);
    // A single PostTick sends the waiting request; no further Tick or cooldown is needed once the
    // hatch is open.
    PostTick(van);
    EXPECT_EQ(m_requests, 1);
    EXPECT_EQ(body->GetSpawnRequestCount(), 1);
    EXPECT_FALSE(body->IsSpawnRequested());
    // Ahead of the middle and below it, on the side the van faces.
    const Math::KyVector2 drop = SkyVan::DropPoint({10.0f, -5.0f}, van->GetScale().x);
    // The offset is 0.75 ahead and 1.25 down: 10 + 0.75 = 10.75 and -5 + 1.25 = -3.75. The sign of
    // the scale's x picks the side, so facing left gives 10 - 0.75 = 9.25.
    EXPECT_FLOAT_EQ(drop.x, 10.75f);
    EXPECT_FLOAT_EQ(drop.y, -3.75f);
    KyEntityMessage face(KyHash::Compute("SetFacingDirection"));
    face.SetArgument(false);
    van->HandleMessage(face);
    EXPECT_LT(van->GetScale().x, 0.0f);
    EXPECT_FLOAT_EQ(SkyVan::DropPoint({10.0f, -5.0f}, van->GetScale().x).x, 9.25f);
    // A director that refuses: the request is dropped, not kept.
    m_allowed = false;
    body->RequestSpawn();
    PostTick(van);
    EXPECT_FALSE(body->IsSpawnRequested());
    EXPECT_EQ(m_requests, 1);
}

TEST_F(FbiSkyVanTest, AShotDownVanKeepsItsKillerFallsAndBlowsUpOnceThenDespawns)
{
    BuildFloor(0.0f);
    // The lower side of the box starts at -2.4, which leaves a fall of 2.4 units to the floor.
    KyEntity* van = MakeVan({0.0f, -3.0f}, false);
    SkyVan* body = Body(van);
    KyEntity* killer = Build("", {5.0f, 0.0f});
    // The change to "death", the killer and the report to the director all come from handling this
    // one message, before any tick.
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetArgument(killer->GetHandle());
    van->HandleMessage(death);
    EXPECT_EQ(std::string(body->GetTopStateName()), "death");
    EXPECT_EQ(body->GetKiller(), killer->GetHandle()) << "the blast goes on the killer's account";
    ASSERT_EQ(m_deaths.size(), 1u);
    EXPECT_EQ(m_deaths[0].first, van->GetHandle());
    EXPECT_EQ(m_deaths[0].second, killer->GetHandle());
    m_alive = false;
    int ticks = 0;
    // The limit of five seconds turns a van that never lands into a failed check instead of an
    // endless loop.
    while (!body->IsBlastFired() && ticks < 60 * 5)
    {
        Tick(van);
        ++ticks;
    }
    EXPECT_TRUE(body->IsBlastFired()) << "it fell to the ground and blew up";
    // It started at -3, so a position below -2 shows that the blast waited for the fall.
    EXPECT_GT(van->GetPosition().y, -2.0f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 0) << "not before the blast has gone out";
    // The blast and the request to despawn fall in different ticks. The request may be repeated,
    // so the check asks for at least one.
    Tick(van);
    EXPECT_GE(Count("RequestDespawnDueToDeath"), 1);
}

TEST_F(FbiSkyVanTest, PlayersTenUnitsOrMoreAboveTheGroundGetAZoomByElseTheVanSwoopsIn)
{
    BuildFloor(0.0f);
    struct Case
    {
        float groupY;
        int32_t state;
    };
    // No ground within 50 below the players counts as none: a swoop.
    const Case cases[] = {{-10.0f, SkyVanAi::kStateZoomBy}, {-9.99f, SkyVanAi::kStateSwoopIn},
                          {-12.0f, SkyVanAi::kStateZoomBy}, {-60.0f, SkyVanAi::kStateSwoopIn}};
    // The van is never ticked here: ChooseEntryState is asked directly, and m_group is all that
    // differs between cases. With the ground at 0, a group at y = -10 is exactly 10 units up,
    // which already counts as high.
    KyEntity* van = MakeVan({30.0f, -8.0f});
    for (const Case& c : cases)
    {
        m_group = Math::KyVector2(0.0f, c.groupY);
        EXPECT_EQ(Pilot(van)->ChooseEntryState(), c.state) << c.groupY;
    }
}

TEST_F(FbiSkyVanTest, TheVanSwoopsInHoversAtItsHeightOverThePlayersAndFliesAwaySlowerAfterThreeSeconds)
{
    BuildFloor(0.0f);
    m_group = Math::KyVector2(0.0f, -0.5f);
    KyEntity* van = MakeVan({-30.0f, -12.0f});
    SkyVanAi* pilot = Pilot(van);
    // The group is half a unit above the ground, far less than 10, so the pilot's choice must be
    // the swoop.
    Tick(van, 2);
    ASSERT_EQ(pilot->GetAiState(), SkyVanAi::kStateSwoopIn);
    EXPECT_TRUE(pilot->IsFacingRight()) << "towards the view's middle";
    EXPECT_GT(pilot->GetSpeed().x, 0.0f);
    EXPECT_GT(pilot->GetSpeed().y, 0.0f) << "down towards the players";
    int ticks = 0;
    // The counter runs on through the later loops, so their limits of 20 and 30 seconds include
    // the ticks spent here.
    while (pilot->GetAiState() == SkyVanAi::kStateSwoopIn && ticks++ < 60 * 10)
        Tick(van);
    ASSERT_EQ(pilot->GetAiState(), SkyVanAi::kStateHover);
    // Up is negative, so "no lower" means a smaller y. The hover height of -3.7 is 3.2 above the
    // players at -0.5.
    EXPECT_LE(van->GetPosition().y, -3.7f + 0.25f) << "no lower than its hover height";
    // The players have moved on: the hover follows them at the swoop's speed,
    // and its timer waits until it is over them.
    m_group.x = 40.0f;
    while (!pilot->IsInRange() && ticks++ < 60 * 20)
    {
        // The hover's 5 seconds stay whole while the van is still catching up, however long that
        // takes.
        EXPECT_FLOAT_EQ(pilot->GetStateTimer(), 5.0f);
        Tick(van);
    }
    ASSERT_TRUE(pilot->IsInRange());
    EXPECT_TRUE(Body(van)->IsSpawningEnabled());
    // A second over the players lets the height settle, and still leaves part of the 5 seconds to
    // run.
    Tick(van, 60);
    EXPECT_NEAR(van->GetPosition().y, -3.7f, 0.1f);
    EXPECT_FLOAT_EQ(pilot->GetSpeed().x, 6.5f);
    while (pilot->GetAiState() == SkyVanAi::kStateHover && ticks++ < 60 * 30)
        Tick(van);
    ASSERT_EQ(pilot->GetAiState(), SkyVanAi::kStateFlyAway);
    EXPECT_FALSE(Body(van)->IsSpawningEnabled());
    Tick(van);
    // Climbing splits the speed between x and y, so its length is compared and not one part of it.
    const float before = std::hypot(pilot->GetSpeed().x, pilot->GetSpeed().y);
    EXPECT_NEAR(before, 6.5f, 1e-4f);
    EXPECT_LT(pilot->GetSpeed().y, 0.0f) << "climbing";
    Tick(van, 3 * 60);
    EXPECT_NEAR(std::hypot(pilot->GetSpeed().x, pilot->GetSpeed().y), 3.0f, 1e-4f);
}

TEST_F(FbiSkyVanTest, AVanTooFarFromThePlayersComesBackFiveSixthsOfTheDistanceAwayAndACopyFollows)
{
    // m_sent collects what goes out; Store files a body under a frame and a serial's low byte, and
    // m_playback tells the copy how far it may read.
    KyFakeNetChannel channel;
    BuildFloor(0.0f);
    m_group = Math::KyVector2(0.0f, -0.5f);
    // A player for the distance to be measured from.
    KyGameEntityUtils::RegisterPlayerCharacter(Build("", m_group)->GetHandle());
    // The van is about 51 units from the player, well past the limit of 30. Five sixths of 30 is
    // 25, so it comes back at x = -25, on the side it was on.
    KyEntity* van = MakeVan({-50.0f, -12.0f}, true, "<toofardistance>30</toofardistance>");
    KyEntity* copyEntity = MakeVan({-50.0f, -12.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    SkyVanAi* copy = Pilot(copyEntity);
    const size_t before = channel.m_sent.size();
    Tick(van);
    // The host relocates it beside the players, facing them, and tells the peers.
    EXPECT_NEAR(van->GetPosition().x, -25.0f, 1e-3f);
    EXPECT_TRUE(Pilot(van)->IsFacingRight());
    std::vector<uint8_t> relocation;
    // A relocation is 9 bytes long: the event's byte, then x and y as 4-byte floats.
    for (size_t i = before; i < channel.m_sent.size(); ++i)
        if (channel.m_sent[i].body.size() == 9 && channel.m_sent[i].body[0] == SkyVanAi::kEventRelocation)
            relocation = channel.m_sent[i].body;
    ASSERT_FALSE(relocation.empty());
    uint32_t frame = 1;
    // Everything sent in the host's tick is filed, not just the relocation, because the copy must
    // also end up in the host's state.
    for (size_t i = before; i < channel.m_sent.size(); ++i)
        channel.Store(frame, uint8_t(copy->GetSerial() & 0xFF), channel.m_sent[i].body);
    channel.m_playback = frame;
    // The copy gets no Tick, so its new position and state can come only from what it replays.
    PostTick(copyEntity);
    EXPECT_NEAR(copyEntity->GetPosition().x, van->GetPosition().x, 1e-3f);
    EXPECT_EQ(copy->GetAiState(), Pilot(van)->GetAiState()) << "the copy follows the host's state";

    // Points from a peer that are not numbers or lie far outside the level are dropped.
    const uint32_t bad[][2] = {{0x7FC00000u, 0}, {0, 0x7F800000u}, {0x4E6E6B28u /* 1e9 */, 0}};
    // The bit patterns are a NaN for x, an infinity for y and a finite but huge x, so each
    // coordinate is tested on its own.
    for (const auto& b : bad)
    {
        uint8_t body[9] = {SkyVanAi::kEventRelocation};
        // The floats start at offsets 1 and 5, which are not aligned for a float, so their bits
        // are copied.
        std::memcpy(body + 1, &b[0], 4);
        std::memcpy(body + 5, &b[1], 4);
        // Each bad point gets a frame of its own; in a frame already played back it might never be
        // read, and the check would prove nothing.
        channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), std::vector<uint8_t>(body, body + 9));
        channel.m_playback = frame;
        PostTick(copyEntity);
        EXPECT_NEAR(copyEntity->GetPosition().x, van->GetPosition().x, 1e-3f);
        EXPECT_TRUE(std::isfinite(copyEntity->GetPosition().y));
    }
}
}  // namespace
