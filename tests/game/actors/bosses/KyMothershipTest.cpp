// The mothership: its body's life-cycle states, the despawn, body attacks
// only from "idle", its brain's story requests and the updates it refuses
// from another machine, the shield cap, and the tractor beam's pull, chase
// and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/bosses/KyTractorBeamComponent.h"
#include "game/actors/bosses/KyTractorBeamStateMachineComponent.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"

namespace
{
using Mothership = KyBossMothershipMainStateMachineComponent;
using MothershipAi = KyBossMothershipMainAiComponent;
constexpr float kMothershipDt = 1.0f / 60.0f;

class MothershipTest : public KyBossTest::BossFixture
{
protected:
    KyEntity* MakeMothership(const std::string& tunables = "")
    {
        return MakeBoss("<tunablevars serial='3'>" + tunables +
                        "</tunablevars><bossmothershipmainstatemachine serial='5'><idledistfromground>4</idledistfromground>"
                        "</bossmothershipmainstatemachine><mothershipmainai serial='6'/>");
    }
    static Mothership* BodyOf(KyEntity* boss) { return boss->GetComponent<Mothership>(); }
    static MothershipAi* AiOf(KyEntity* boss) { return boss->GetComponent<MothershipAi>(); }
    static std::string Top(KyEntity* boss)
    {
        const char* name = BodyOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    static int32_t Send(KyEntity* boss, const char* name, float value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        return boss->HandleMessage(message);
    }
    static int32_t SendPostTick(KyEntity* boss)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kMothershipDt);
        tick.SetResult(false);
        return boss->HandleMessage(tick);
    }
    // Ticks the body until it idles; the states seen on the way, in order.
    static std::vector<std::string> RunToIdle(KyEntity* boss)
    {
        std::vector<std::string> seen{Top(boss)};
        for (int i = 0; i < 10 && seen.back() != "idle"; ++i)
        {
            BodyOf(boss)->Tick(kMothershipDt);
            if (Top(boss) != seen.back())
                seen.push_back(Top(boss));
        }
        return seen;
    }
};

TEST_F(MothershipTest, TheBodyRegistersItsElevenStatesAndGoesFromSpawnThroughArrivalToIdle)
{
    KyEntity* boss = MakeMothership();
    for (const char* name : Mothership::kStateNames)
        EXPECT_NE(BodyOf(boss)->GetStateStack().FindState(name), nullptr) << name;
    // "spawn" hands over to "arrival" as it is entered; the arrival clip's
    // end (here: no clip) leads to "idle".
    EXPECT_EQ(RunToIdle(boss), (std::vector<std::string>{"arrival", "idle"}));
    // Over the level's missing ground the boss hangs its idle distance above 0.
    EXPECT_FLOAT_EQ(boss->GetPosition().y, -4.0f);
}

TEST_F(MothershipTest, TheOrbitalSlamDropsEasedLandsOnceAndRisesBackToItsIdleHeightAboveTheFloor)
{
    // Floor at 10, idle 4 above it (y grows downward), the slam stops 1 short of the floor.
    Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><type>edge</type>"
          "<v0><x>-21</x><y>0</y></v0><v1><x>-20</x><y>0</y></v1><v2><x>20</x><y>0</y></v2>"
          "<v3><x>21</x><y>0</y></v3></shape></shapes></collision>",
          Math::KyVector2(0.0f, 10.0f));
    KyFakeNetChannel channel;
    KyEntity* boss = MakeMothership();
    RunToIdle(boss);
    boss->Teleport(Math::KyVector2(0.0f, 6.0f), true);
    // The lid, named as the host's spawn names it, waits far off.
    KyEntity* lid = Build("", {50.0f, -50.0f});
    lid->SetNetworkId(44);
    KyEntityNetworkReferenceMap::GetInstance()->Add(44, lid);
    const uint8_t named[] = {Mothership::kSyncSafetyLid, 44, 0, 0, 0, 0, 0, 0x48, 0x42, 0};
    ASSERT_TRUE(BodyOf(boss)->ApplySync(named, sizeof(named)));
    lid->Teleport(Math::KyVector2(50.0f, -50.0f), true);
    auto lidUpdates = [&channel] {
        int n = 0;
        for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
            n += sent.kind == 5 && !sent.body.empty() && sent.body[0] == Mothership::kSyncSafetyLid ? 1 : 0;
        return n;
    };
    const int updatesBefore = lidUpdates();
    std::vector<std::pair<float, float>> shakes;
    Listen("ShakeCamera", [&shakes](KyEntityMessage& m) {
        shakes.emplace_back(m.GetArgument<float>(), m.GetResult<float>());
        return int32_t(kMsgResultHandled);
    });
    Hear(boss);
    BodyOf(boss)->GetStateStack().ChangeState("orbitalslam", 0.0f, true);
    SendPostTick(boss);  // the tell (no clip) is over: the drop starts from 6
    const float travel = 9.0f - 6.0f, duration = travel / 13.0f;
    float placedAt = -1.0f;  // the eased progress of the step that placed the lid
    float progressBefore = 0.0f;
    for (int k = 1; k * kMothershipDt < duration - 1e-4f; ++k)
    {
        SendPostTick(boss);
        const float s = (k - 1) * kMothershipDt / duration;
        const float p = 0.2f * s + 0.8f * s * s * s * s;
        EXPECT_NEAR(boss->GetPosition().y, 6.0f + travel * p, 1e-3f) << k;
        if (placedAt < 0.0f && lid->GetPosition().x != 50.0f)
        {
            placedAt = p;
            EXPECT_LT(progressBefore, 0.5f);
        }
        progressBefore = p;
    }
    // Placed once, on the floor below the boss, in the first step at half the drop.
    EXPECT_GE(placedAt, 0.5f);
    EXPECT_FLOAT_EQ(lid->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(lid->GetPosition().y, 10.0f);
    EXPECT_EQ(lidUpdates() - updatesBefore, 1);
    for (int k = 0; k < 200 && Top(boss) == "orbitalslam"; ++k)
    {
        SendPostTick(boss);
        BodyOf(boss)->Tick(kMothershipDt);
    }
    EXPECT_EQ(Top(boss), "idle");
    // One landing: one shake of 0.6 x the touching time, one shot, one contact.
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_FLOAT_EQ(shakes[0].first, 0.6f * 0.25f);
    EXPECT_FLOAT_EQ(shakes[0].second, 0.5f);
    EXPECT_EQ(Heard("EnemyControlShoot"), 1);
    EXPECT_EQ(Heard("OrbitalSlamMadeGroundContact"), 1);
    EXPECT_EQ(Heard("AppendageFinishedAttacking"), 1);
    // Back at the idle height above the floor it hit, not at -4.
    EXPECT_FLOAT_EQ(boss->GetPosition().y, 6.0f);
    EXPECT_EQ(lidUpdates() - updatesBefore, 2) << "and once more as the slam ends";
    KyEntityNetworkReferenceMap::GetInstance()->Remove(44);
}

// The extract and smack holds at least a second, the face laughing, even
// when no beam came down (no machine hosts here, so none does), then idles.
TEST_F(MothershipTest, TheExtractAndSmackHoldsASecondEvenWithoutBeamsWhileTheFaceLaughs)
{
    KyCapturingLogListener log;
    KyEntity* boss = MakeBoss("<bossmothershipmainstatemachine serial='5'><idledistfromground>4</idledistfromground>"
                              "<expressionevents><event><id>tractorbeam</id><time>1.5</time><anim>laugh</anim></event>"
                              "</expressionevents></bossmothershipmainstatemachine>");
    RunToIdle(boss);
    BodyOf(boss)->GetStateStack().ChangeState("extractsmack", 0.0f, true);
    EXPECT_FLOAT_EQ(BodyOf(boss)->GetExpressionTimer(), 1.5f);
    int ticks = 0;
    for (; ticks < 200 && Top(boss) == "extractsmack"; ++ticks)
    {
        SendPostTick(boss);
        BodyOf(boss)->Tick(kMothershipDt);
    }
    EXPECT_EQ(Top(boss), "idle");
    EXPECT_GE(ticks, 60);
    EXPECT_LE(ticks, 62);
    EXPECT_EQ(log.Count("[ GMA ] Attempting to spawn Tractor beams"), 1);
    EXPECT_EQ(log.Count("[ GMA ] tractor beams no longer present, exiting to idle!"), 1);
}

TEST_F(MothershipTest, ASlamWithoutAFloorIsSkippedAndAMoveOfNoLengthEndsAtOnce)
{
    struct Case
    {
        bool floor;
        float startY;
        const char* slam;
        int ticksToIdle;  // at most
        float endY;
    };
    const Case cases[] = {
        {false, 6.0f, "", 3, 6.0f},
        // Already at the slam height: the drop lands on its first step, no NaN.
        {true, 9.0f, "", 40, 6.0f},
        // A speed of 0 counts as 1 unit a second: 3 units take 3 s down.
        {true, 6.0f, "<orbitalslam><movedownspeed>0</movedownspeed></orbitalslam>", 400, 6.0f},
    };
    bool floorBuilt = false;
    for (const Case& c : cases)
    {
        if (c.floor && !floorBuilt)
            floorBuilt = Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><type>edge</type>"
                  "<v0><x>-21</x><y>0</y></v0><v1><x>-20</x><y>0</y></v1><v2><x>20</x><y>0</y></v2>"
                  "<v3><x>21</x><y>0</y></v3></shape></shapes></collision>",
                  Math::KyVector2(0.0f, 10.0f)) != nullptr;
        KyEntity* boss = MakeBoss("<bossmothershipmainstatemachine serial='5'><idledistfromground>4</idledistfromground>" +
                                  std::string(c.slam) + "</bossmothershipmainstatemachine>");
        RunToIdle(boss);
        boss->Teleport(Math::KyVector2(0.0f, c.startY), true);
        BodyOf(boss)->GetStateStack().ChangeState("orbitalslam", 0.0f, true);
        int ticks = 0;
        for (; ticks < 1000 && Top(boss) == "orbitalslam"; ++ticks)
        {
            SendPostTick(boss);
            BodyOf(boss)->Tick(kMothershipDt);
            ASSERT_TRUE(std::isfinite(boss->GetPosition().y));
        }
        EXPECT_EQ(Top(boss), "idle") << c.slam;
        EXPECT_LE(ticks, c.ticksToIdle) << c.slam;
        if (c.ticksToIdle == 400)
        {
            EXPECT_GE(ticks, 180) << "3 s down at 1 unit a second";
        }
        EXPECT_FLOAT_EQ(boss->GetPosition().y, c.endY) << c.slam;
    }
}

TEST_F(MothershipTest, TurretsFireOnlyWhenTheBrainAllowsThemStepByStepWithABreakBetweenSequences)
{
    KyEntity* boss = MakeBoss(
        "<bossmothershipmainstatemachine serial='5'><turrets><breakbetweensequences>2</breakbetweensequences><phase1>"
        "<sequence><firerate>0.5</firerate><gunid>a</gunid><gungroup><gunid>b</gunid><gunid>c</gunid></gungroup>"
        "<gunid>d</gunid></sequence></phase1></turrets></bossmothershipmainstatemachine><mothershipmainai serial='6'/>");
    std::vector<int> shotsAt;
    int tick = 0;
    Hear(boss, [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("EnemyControlShoot"))
            shotsAt.push_back(tick);
        return int32_t(kMsgResultNotHandled);
    });
    // The brain's angry phase forbids turrets; its desperation idle allows them and turns them on.
    const uint8_t postAngry[] = {2, uint8_t(MothershipAi::kPostAngry)};
    const uint8_t desperationIdle[] = {2, uint8_t(MothershipAi::kDesperationIdle)};
    ASSERT_TRUE(AiOf(boss)->ApplySync(postAngry, sizeof(postAngry)));
    // The brain's own answer (the entity reports a 0 as nobody answering).
    auto allowed = [boss] {
        KyEntityMessage ask(KyHash::Compute("TurretsAllowedToFire"));
        return AiOf(boss)->HandleMessage(ask);
    };
    auto enable = [&] {
        const int asked = Heard("TurretsAllowedToFire");
        KyEntityMessage message(KyHash::Compute("EnableTurrets"));
        message.SetArgument(true);
        boss->HandleMessage(message);
        EXPECT_EQ(Heard("TurretsAllowedToFire"), asked + 1) << "the body asks the brain by name";
    };
    EXPECT_EQ(allowed(), kMsgResultNoMatch);
    enable();
    EXPECT_FALSE(BodyOf(boss)->AreTurretsEnabled()) << "refused while the brain answers 0";
    // Without a brain nobody answers (2): refused as well.
    KyEntity* brainless = MakeBoss("<bossmothershipmainstatemachine serial='5'><turrets><phase1><sequence><firerate>0.5"
                                   "</firerate><gunid>a</gunid></sequence></phase1></turrets></bossmothershipmainstatemachine>");
    KyEntityMessage ask(KyHash::Compute("TurretsAllowedToFire"));
    EXPECT_EQ(brainless->HandleMessage(ask), kMsgResultNotHandled);
    KyEntityMessage on(KyHash::Compute("EnableTurrets"));
    on.SetArgument(true);
    brainless->HandleMessage(on);
    EXPECT_FALSE(brainless->GetComponent<Mothership>()->AreTurretsEnabled());
    ASSERT_TRUE(AiOf(boss)->ApplySync(desperationIdle, sizeof(desperationIdle)));
    EXPECT_EQ(allowed(), kMsgResultHandled);
    ASSERT_TRUE(BodyOf(boss)->AreTurretsEnabled()) << "the brain's own enable, answered 1";
    for (tick = 0; tick < 16; ++tick)
    {
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(0.25f);
        post.SetResult(false);
        boss->HandleMessage(post);
    }
    // Steps at 0, 0.5 and 1.0 s (the group's two guns together), a 2 s break,
    // then the sequence again.
    EXPECT_EQ(shotsAt, (std::vector<int>{0, 2, 2, 4, 13, 15, 15}));
}

// The host's component updates as a peer's boss reads them.
TEST_F(MothershipTest, APeerTakesTheHostsUpdatesAndRefusesThoseItCannotTrust)
{
    KyEntity* boss = MakeMothership();
    Mothership* body = BodyOf(boss);
    auto f32 = [](std::vector<uint8_t>& out, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(u >> (8 * i)));
    };
    // A throw-hands request: data 4..7 travel after the positions as 6, 7, 4, 5.
    std::vector<uint8_t> request{Mothership::kSyncStateRequest, Mothership::kRequestThrowHands};
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 0.7f, 0.0f, 0.5f, 0.25f})
        f32(request, v);
    ASSERT_EQ(request.size(), 34u);
    EXPECT_TRUE(body->ApplySync(request.data(), request.size()));
    EXPECT_EQ(body->StateRequest().type, Mothership::kRequestThrowHands);
    const float expected[8] = {1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 0.25f, 0.7f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(body->StateRequest().data[i], expected[i]) << i;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> body;
        bool taken;
    };
    const Case cases[] = {
        {"an orbital slam request is not the host's to send", {3, 2}, false},
        {"a short request", {3, 5, 1, 2}, false},
        {"an appendage slot nobody configured", {1, 255, 0, 1, 0, 0, 0}, false},
        // No turret sequences here: only "no sequence" (255) passes.
        {"turrets off, no sequence", {0, 0, 0, 255, 0, 0, 0, 0}, true},
        {"a turret sequence the phase does not have", {0, 1, 0, 0, 0, 0, 0, 0}, false},
        {"an unknown kind", {10}, false},
        {"no tractor beams", {6, 0, 0}, true},
        // Three beams claimed, one sent: only the one is read.
        {"more beams claimed than sent", {6, 3, 0, 7, 0, 0, 0, 0, 0, 0x80, 0x3F, 1}, true},
        {"a lid that does not exist here yet waits for it", {9, 42, 0, 0, 0, 0, 0, 0x80, 0x3F, 1}, true},
        {"walls", {8, 1, 0, 0, 0, 2, 0, 0, 0}, true},
    };
    KyCapturingLogListener log;
    for (const Case& c : cases)
        EXPECT_EQ(body->ApplySync(c.body.data(), c.body.size()), c.taken) << c.what;
    EXPECT_EQ(log.Count("tried syncing appendage, but index was invalid!"), 1);
    ASSERT_EQ(body->GetTractorBeams().size(), 1u);
    EXPECT_FLOAT_EQ(body->GetTractorBeams()[0].offset, 1.0f);
    EXPECT_TRUE(body->GetTractorBeams()[0].allowDestinationUpdates);
    EXPECT_EQ(body->GetSafetyLid().GetNetworkId(), 42);
    EXPECT_EQ(body->GetRightWall().GetNetworkId(), 2);
    // The beam and the wall are not here yet; the wall is looked up again
    // every post-tick, the beam once a beam has been spawned here.
    KyEntity* beam = Build("");
    KyEntity* wall = Build("");
    KyEntityNetworkReferenceMap::GetInstance()->Add(7, beam);
    KyEntityNetworkReferenceMap::GetInstance()->Add(2, wall);
    body->ResolvePendingPieces();
    EXPECT_EQ(body->GetRightWall().Get(), wall);
    EXPECT_EQ(body->GetTractorBeams()[0].entity.Get(), nullptr);
    KyEntityMessage spawned(KyHash::Compute("GrandMothershipTractorBeamSpawned"));
    boss->HandleMessage(spawned);
    body->ResolvePendingPieces();
    EXPECT_EQ(body->GetTractorBeams()[0].entity.Get(), beam);
    KyEntityNetworkReferenceMap::GetInstance()->Remove(7);
    KyEntityNetworkReferenceMap::GetInstance()->Remove(2);
    // The host's fullest beam update fits a body: at most 14 beams.
    std::vector<Mothership::tTractorBeam> beams(20);
    uint8_t out[Mothership::kMaxSyncBody];
    EXPECT_EQ(Mothership::EncodeTractorBeams(beams, out), 3u + 9u * 14u);
    EXPECT_TRUE(body->ApplySync(out, 3 + 9 * 14));
    EXPECT_EQ(body->GetTractorBeams().size(), 14u);
}

// The body's updates by their sizes (kind: bytes, the kind byte included):
// 0: 8, 1: 7, 2: 22, 3: 34, 4: 26, 5: 1, 6: 3 + 9 a beam, 7: 5, 8: 9, and
// the lid's 9: 10 (5 without a lid). A peer takes each at its size and
// refuses it one byte short (a beam cut short is left unread); what the host
// sends keeps to them.
TEST_F(MothershipTest, EachBodyUpdateHasItsSizeOnBothSides)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeMothership("<appendages><appendage><type>grabarm_left</type></appendage></appendages>");
    Mothership* body = BodyOf(boss);
    struct Case
    {
        std::vector<uint8_t> body;  // whole, at its size
    };
    auto sized = [](uint8_t kind, size_t size, std::vector<uint8_t> start = {}) {
        start.insert(start.begin(), kind);
        start.resize(size, 0);
        return start;
    };
    const uint32_t together = Mothership::kRequestFistsTogether;
    const Case cases[] = {
        {sized(0, 8, {0, 0, 255})},
        {sized(1, 7, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {sized(2, 22, {0})},
        {sized(3, 34, {uint8_t(together)})},
        {sized(4, 26, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {sized(6, 3 + 9, {1, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {sized(7, 5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {sized(8, 9, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {sized(9, 10, {50, 0, 0, 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.body[0]));
        EXPECT_TRUE(body->ApplySync(c.body.data(), c.body.size()));
        if (c.body[0] != Mothership::kSyncTractorBeams)
        {
            EXPECT_FALSE(body->ApplySync(c.body.data(), c.body.size() - 1));
            continue;
        }
        // The beam claimed but cut short is not read.
        EXPECT_EQ(body->GetTractorBeams().size(), 1u);
        EXPECT_TRUE(body->ApplySync(c.body.data(), c.body.size() - 1));
        EXPECT_TRUE(body->GetTractorBeams().empty());
    }
    const uint8_t shudder[] = {Mothership::kSyncBodyShudder};
    EXPECT_TRUE(body->ApplySync(shudder, 1));
    // The host's own: its slots and lid two seconds in, its turrets, its beams.
    for (int i = 0; i < 122; ++i)
        SendPostTick(boss);
    KyEntityMessage enable(KyHash::Compute("EnableTurrets"));
    enable.SetArgument(false);
    boss->HandleMessage(enable);
    const size_t expected[] = {8, 7, 22, 34, 26, 1, 0, 5, 9, 10};
    std::set<int> kinds;
    for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
    {
        if (sent.kind != 5 || sent.body.empty() || sent.body[0] > 9)
            continue;
        const uint8_t kind = sent.body[0];
        kinds.insert(kind);
        if (kind == Mothership::kSyncTractorBeams)
            EXPECT_EQ((sent.body.size() - 3) % 9, 0u);
        else if (kind == Mothership::kSyncSafetyLid)
            EXPECT_TRUE(sent.body.size() == 10 || sent.body.size() == 5) << sent.body.size();
        else
            EXPECT_EQ(sent.body.size(), expected[kind]) << int(kind);
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 9}));
}

// A piece travels as its entity's own network id, also through a handle the
// host took before it replicated the piece (its fists and beams are kept so).
TEST_F(MothershipTest, APieceTravelsAsItsOwnNetworkIdThroughAHandleTakenBeforeItWasReplicated)
{
    KyEntity* piece = Build("");
    const KyEntityHandle early = piece->GetHandle();
    piece->SetNetworkId(77);
    EXPECT_EQ(Mothership::SyncSerial(early), 77u);
    piece->Destroy();
    EXPECT_EQ(Mothership::SyncSerial(KyEntityHandle::FromNetworkId(78)), 78u) << "a piece not here yet keeps its serial";
    EXPECT_EQ(Mothership::SyncSerial(KyEntityHandle()), 0xFFFFFFFFu);
}

// Two seconds after its first post-tick the host names every appendage slot
// in order (an unconfigured one as type 255) and then the lid, once.
TEST_F(MothershipTest, TwoSecondsInTheHostSendsItsFiveAppendageSlotsAndThenItsLidOnce)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeMothership();
    auto slotsAndLid = [&] {
        std::vector<std::vector<uint8_t>> bodies;
        for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
            if (!sent.body.empty() && (sent.body[0] == Mothership::kSyncAppendage || sent.body[0] == Mothership::kSyncSafetyLid))
                bodies.push_back(sent.body);
        return bodies;
    };
    for (int i = 0; i < 118; ++i)
        SendPostTick(boss);
    EXPECT_TRUE(slotsAndLid().empty()) << "not before two seconds";
    for (int i = 0; i < 4; ++i)
        SendPostTick(boss);
    const std::vector<std::vector<uint8_t>> bodies = slotsAndLid();
    ASSERT_EQ(bodies.size(), 6u);
    for (size_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(bodies[slot], (std::vector<uint8_t>{Mothership::kSyncAppendage, 255, 0, 0xFF, 0xFF, 0xFF, 0xFF})) << slot;
    EXPECT_EQ(bodies[5], (std::vector<uint8_t>{Mothership::kSyncSafetyLid, 0xFF, 0xFF, 0xFF, 0xFF})) << "no lid here";
    for (int i = 0; i < 240; ++i)
        SendPostTick(boss);
    EXPECT_EQ(slotsAndLid().size(), 6u) << "once per boss";
}

// The host's brain enters phase 0 as it starts and sends it once, as the
// kind-2 update {2, 0}.
TEST_F(MothershipTest, TheHostsBrainStartsInPhaseZeroAndSendsItOnce)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeMothership();
    EXPECT_EQ(AiOf(boss)->GetPhase(), MothershipAi::kCheckForDesperationHealthThreshold);
    // The brain's updates (its serial is 6) that switch a phase.
    std::vector<std::vector<uint8_t>> phases;
    for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
        if (sent.kind == 6 && !sent.body.empty() && sent.body[0] == 2)
            phases.push_back(sent.body);
    EXPECT_EQ(phases, (std::vector<std::vector<uint8_t>>{{2, 0}}));
}

TEST_F(MothershipTest, BodyAttacksStartOnlyFromIdleAndTheStoryRequestReachesTheBody)
{
    KyEntity* boss = MakeMothership();
    KyEntityMessage able(KyHash::Compute("IsAttackAbleToExecute"));
    able.SetArgument(KyHash("extractsmack"));
    EXPECT_NE(boss->HandleMessage(able), kMsgResultHandled) << "still arriving";
    RunToIdle(boss);
    EXPECT_EQ(boss->HandleMessage(able), kMsgResultHandled);

    KyCapturingLogListener log;
    KyEntityMessage story(KyHash::Compute("Story.RequestAttack"));
    story.SetArgument(KyStringFixed<64>("extractsmack"));
    EXPECT_EQ(boss->HandleMessage(story), kMsgResultHandled);
    EXPECT_EQ(log.Count("[ GMA AI ] attack extractsmack is being requested from story"), 1);
    EXPECT_EQ(BodyOf(boss)->StateRequest().type, Mothership::kRequestExtractSmack);
    ASSERT_EQ(AiOf(boss)->GetCurrentAttacks().size(), 1u);
    BodyOf(boss)->Tick(kMothershipDt);
    BodyOf(boss)->Tick(kMothershipDt);
    EXPECT_EQ(Top(boss), "extractsmack");
    EXPECT_EQ(BodyOf(boss)->StateRequest().type, Mothership::kRequestNone);
    // An agent toss without living arms is refused and adds nothing.
    KyEntityMessage toss(KyHash::Compute("Story.RequestAttack"));
    toss.SetArgument(KyStringFixed<64>("agenttoss"));
    boss->HandleMessage(toss);
    EXPECT_EQ(AiOf(boss)->GetCurrentAttacks().size(), 1u);
}

TEST_F(MothershipTest, ADelayedDespawnTakesTheSpawnedPiecesAtTheNextPostTickAndRegensJuiceOnce)
{
    KyEntity* boss = MakeMothership("<appendages><appendage><type>m-beam</type></appendage></appendages>");
    // An arm in its slot and a wall, named as the host's spawn names them.
    KyEntity* arm = Build("");
    KyEntity* wall = Build("");
    arm->SetNetworkId(31);
    wall->SetNetworkId(32);
    KyEntityNetworkReferenceMap::GetInstance()->Add(31, arm);
    KyEntityNetworkReferenceMap::GetInstance()->Add(32, wall);
    const uint8_t slot[] = {Mothership::kSyncAppendage, Mothership::kMBeamArm, 0, 31, 0, 0, 0};
    const uint8_t walls[] = {8, 0xFF, 0xFF, 0xFF, 0xFF, 32, 0, 0, 0};
    ASSERT_TRUE(BodyOf(boss)->ApplySync(slot, sizeof(slot)));
    ASSERT_TRUE(BodyOf(boss)->ApplySync(walls, sizeof(walls)));
    ASSERT_EQ(BodyOf(boss)->GetRightWall().Get(), wall);
    const KyEntityHandle pieces[] = {arm->GetHandle(), wall->GetHandle()};
    auto piecesAlive = [&pieces] {
        int n = 0;
        for (const KyEntityHandle& piece : pieces)
            n += piece.Get() != nullptr && piece.Get()->IsAlive() ? 1 : 0;
        return n;
    };
    Listen("Relic.EnableJuiceRegen");
    EXPECT_NE(Send(boss, "DelayedDespawnCommand", 0.0f), kMsgResultHandled);
    EXPECT_NE(Send(boss, "DelayedDespawnCommand", -1.0f), kMsgResultHandled);
    EXPECT_FALSE(BodyOf(boss)->IsDespawnRequested());
    SendPostTick(boss);
    EXPECT_EQ(Heard("Relic.EnableJuiceRegen"), 0);
    EXPECT_EQ(piecesAlive(), 2) << "refused despawns take nothing";
    EXPECT_EQ(Send(boss, "DelayedDespawnCommand", 5.0f), kMsgResultHandled);
    EXPECT_EQ(Heard("Relic.EnableJuiceRegen"), 0);
    EXPECT_EQ(piecesAlive(), 2) << "not before the next post-tick";
    SendPostTick(boss);
    EXPECT_TRUE(BodyOf(boss)->IsDespawnDone());
    EXPECT_EQ(piecesAlive(), 0);
    KyEntityNetworkReferenceMap::GetInstance()->Remove(31);
    KyEntityNetworkReferenceMap::GetInstance()->Remove(32);
    SendPostTick(boss);
    EXPECT_EQ(Heard("Relic.EnableJuiceRegen"), 1);
    EXPECT_FALSE(boss->IsVisible());
}

TEST_F(MothershipTest, TheBrainRefusesUpdatesItCannotTrust)
{
    KyEntity* boss = MakeMothership();
    MothershipAi* ai = AiOf(boss);
    const int32_t phase = ai->GetPhase();
    struct Case
    {
        std::vector<uint8_t> body;
        bool taken;
        int32_t phaseAfter;
    };
    const uint32_t mbeam = KyHash::Compute("mbeam");
    const uint8_t h0 = uint8_t(mbeam), h1 = uint8_t(mbeam >> 8), h2 = uint8_t(mbeam >> 16), h3 = uint8_t(mbeam >> 24);
    const Case cases[] = {
        {{2, 20}, false, phase},
        {{2, uint8_t(-2)}, false, phase},
        {{2, 14}, false, phase},
        {{2, 5}, true, 5},
        {{2}, false, 5},
        {{4, 0, 0, 0x80, 0x7F}, false, 5},
        {{5, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}, false, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ai->ApplySync(c.body.data(), c.body.size()), c.taken) << int(c.body[0]);
        EXPECT_EQ(ai->GetPhase(), c.phaseAfter);
    }
    // An appendage attack claims 200 current attacks but carries two.
    const std::vector<uint8_t> attack{1, h0, h1, h2, h3, 200, h0, h1, h2, h3, h0, h1, h2, h3};
    EXPECT_TRUE(ai->ApplySync(attack.data(), attack.size()));
    EXPECT_EQ(ai->GetCurrentAttacks().size(), 2u);
}

// The brain brings the players up to the final space and starts the final
// phase once the huge beam has settled every one of them; a player the beam
// never settles holds it only until the wait runs out.
// Once its dome has come away the boss loses the dome's strong deflection:
// the buff's effect, which the buff put on it, comes off with it.
TEST_F(MothershipTest, TheDomesStrongDeflectionComesOffAfterTheAngryTransformation)
{
    KyEntity* boss = MakeMothership();
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyBuffTemplate deflect;
    deflect.name = "deflect_strong";
    deflect.particleEffect = "domeshimmer";
    design.GetBuffLibrary()->SetBuffs({deflect});
    // The buff's emitter, found by its type name.
    auto emitters = [boss] {
        int count = 0;
        for (const KyComponentBase* component : boss->GetComponents())
            count += component != nullptr && std::strcmp(component->GetTypeName(), "particleemitter") == 0;
        return count;
    };
    design.GetBuffLibrary()->FindBuff("deflect_strong")->ApplyBuff(boss->GetHandle(), false);
    ASSERT_EQ(emitters(), 1);
    AiOf(boss)->SwitchPhase(MothershipAi::kPostAngry);
    EXPECT_EQ(emitters(), 0);
    KyGameDesignData::SetInstance(nullptr);
}

TEST_F(MothershipTest, TheFinalPhaseBeginsWhenEveryPlayerSettledOrTheWaitRunsOut)
{
    KyEntity* boss = MakeMothership();
    MothershipAi* ai = AiOf(boss);
    KyGameEntityUtils::ClearPlayerCharacters();
    const KyEntityHandle players[] = {Build("", {1.0f, 0.0f})->GetHandle(), Build("", {-1.0f, 0.0f})->GetHandle()};
    for (const KyEntityHandle& player : players)
        KyGameEntityUtils::RegisterPlayerCharacter(player);
    auto settle = [&](const KyEntityHandle& player) {
        KyEntityMessage settled(KyHash::Compute("OnSettledInfluencedEntity"));
        settled.SetArgument(player);
        boss->HandleMessage(settled);
    };
    KyCapturingLogListener log;
    for (const bool bothSettle : {true, false})
    {
        ai->SwitchPhase(MothershipAi::kBringsPlayersToFinalPhaseSpace);
        settle(players[0]);
        int frames = 0;
        for (; frames < 1200 && ai->GetPhase() == MothershipAi::kBringsPlayersToFinalPhaseSpace; ++frames)
        {
            if (bothSettle && frames == 30)
                settle(players[1]);
            ai->UpdatePhase(kMothershipDt);
        }
        EXPECT_EQ(ai->GetPhase(), MothershipAi::kIsInPlayableFinalPhase) << bothSettle;
        const int expected = bothSettle ? 31 : int(std::ceil(MothershipAi::kFinalSpaceTimeout / kMothershipDt));
        EXPECT_NEAR(frames, expected, 1) << bothSettle;
    }
    EXPECT_EQ(log.Count("not every player settled in the huge tractor beam"), 1);
    KyGameEntityUtils::ClearPlayerCharacters();
}

TEST(MothershipFormulaTest, ShieldCapBeamOffsetsChaseAndPull)
{
    // The shield cap: the health above 0.99 of the last threshold, never below 0.
    EXPECT_FLOAT_EQ(MothershipAi::ShieldDamageCap(500.0f, 1000.0f, 0.25f), 500.0f - 247.5f);
    EXPECT_FLOAT_EQ(MothershipAi::ShieldDamageCap(100.0f, 1000.0f, 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(MothershipAi::ShieldDamageCap(800.0f, 1000.0f, 0.0f), 800.0f);

    const float offsets[] = {0.0f, -3.0f, 3.0f, -6.0f, 6.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(Mothership::BeamOffset(i, 3.0f), offsets[i]) << i;

    struct Chase
    {
        float difference, expected;
    };
    for (const Chase& c : {Chase{0.05f, 0.0f}, Chase{-0.05f, 0.0f}, Chase{2.0f, 2.0f}, Chase{-2.0f, -2.0f},
                           Chase{50.0f, 10.0f}, Chase{-50.0f, -10.0f}})
        EXPECT_FLOAT_EQ(KyMothershipBossTractorBeamStateMachineComponent::ChaseVelocity(c.difference, 3.0f, 10.0f),
                        c.expected)
            << c.difference;

    struct Pull
    {
        float time, ramp, jumpCancel;
        bool pulling;
        float x, y;
    };
    const Math::KyVector2 up(0.0f, -1.0f);
    const Pull pulls[] = {
        {0.0f, 0.0f, 0.0f, true, 0.0f, -4.0f},    // no ramp: full strength at once
        {0.5f, 1.0f, 0.0f, true, 0.0f, -2.0f},    // half-way up the ramp
        {0.5f, 1.0f, 8.0f, true, 0.0f, -1.0f},    // r^3 of the jump cancel against the pull
        {2.0f, 1.0f, 0.0f, true, 0.0f, -4.0f},    // the ramp stops at 1
        {0.5f, 1.0f, 8.0f, false, 0.0f, 1.0f},    // not pulled: only the jump cancel
    };
    for (const Pull& p : pulls)
    {
        const Math::KyVector2 v = KyTractorBeamComponent::ConstantPull(p.time, p.ramp, 4.0f, up, p.jumpCancel, p.pulling);
        EXPECT_FLOAT_EQ(v.x, p.x) << p.time << " " << p.jumpCancel;
        EXPECT_FLOAT_EQ(v.y, p.y) << p.time << " " << p.jumpCancel;
    }
}

TEST_F(MothershipTest, DisablingTheBeamReleasesEveryoneAndGivesGravityBack)
{
    KyEntity* beam = Build("<tractorbeam serial='1'><pullamount>4</pullamount><beamstart><method>entityoffset</method>"
                           "<dir><x>0</x><y>-1</y></dir></beamstart><beamend><method>entityoffset</method></beamend>"
                           "</tractorbeam>");
    KyEntity* player = BuildCharacter({0.0f, 0.0f});
    auto* component = beam->GetComponent<KyTractorBeamComponent>();
    KyTriggerMessage::Send(beam->GetHandle(), player->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagEntered);
    ASSERT_TRUE(component->IsInfluenced(player->GetHandle()));
    EXPECT_FALSE(CollisionOf(player)->m_gravityEnabled);
    SendPostTick(beam);
    EXPECT_EQ(component->GetInfluencedCount(), 1u);
    KyEntityMessage off(KyHash::Compute("EnableTractorBeam"));
    off.SetArgument(false);
    beam->HandleMessage(off);
    SendPostTick(beam);
    EXPECT_EQ(component->GetInfluencedCount(), 0u);
    EXPECT_TRUE(CollisionOf(player)->m_gravityEnabled);
    // While disabled, nobody new is taken in.
    KyTriggerMessage::Send(beam->GetHandle(), player->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagEntered);
    EXPECT_FALSE(component->IsInfluenced(player->GetHandle()));
}

// A beam whose end ray finds nothing says so and ends 1000 units along it;
// one that ends by its entity ends at the entity moved by its offset along
// the beam.
TEST_F(MothershipTest, ABeamsEndIsItsRaysHitOrAThousandUnitsOrItsOffsetAlongTheBeam)
{
    KyCapturingLogListener log;
    const std::string start = "<tractorbeam serial='1'><beamstart><method>entityoffset</method><dir><x>0</x><y>-1</y></dir>"
                              "</beamstart>";
    KyEntity* ray = Build(start + "<beamend><method>ray</method><mask>terrain</mask></beamend></tractorbeam>", {2.0f, 0.0f});
    const auto* rayBeam = ray->GetComponent<KyTractorBeamComponent>();
    EXPECT_EQ(log.Count("Attempted to find end of tractor beam, but raycast failed. Defaulting to arbitrary distance"), 1);
    EXPECT_FLOAT_EQ(rayBeam->GetEnd().x, 2.0f);
    EXPECT_FLOAT_EQ(rayBeam->GetEnd().y, -1000.0f);
    KyEntity* offset = Build(start + "<beamend><method>entityoffset</method><relativeoffset><x>0</x><y>6</y></relativeoffset>"
                                     "</beamend></tractorbeam>",
                             {2.0f, 0.0f});
    const auto* offsetBeam = offset->GetComponent<KyTractorBeamComponent>();
    EXPECT_FLOAT_EQ(offsetBeam->GetEnd().x, 2.0f);
    EXPECT_FLOAT_EQ(offsetBeam->GetEnd().y, -6.0f) << "6 units up the beam";
    EXPECT_EQ(log.Count("Defaulting to arbitrary distance"), 1);
}

// The shipped hum (a bank event with a "Beam" parameter) read back through
// the audio manager: 0 while a beam targets, 1 once it turns to pull, 2 as it
// locks; the huge beam on its way to the full-screen red the same. The
// switched-off beam stops its hum.
TEST_F(MothershipTest, TheBeamsHumMarksTargetingPullingAndLockingThroughItsBeamParameter)
{
    using Beam = KyMothershipBossTractorBeamStateMachineComponent;
    KyAudioManager* audio = KyLevelAudioTest::StartShippedAudio();
    ASSERT_NE(audio, nullptr);
    using Steps = std::vector<std::pair<std::string, float>>;
    struct Case
    {
        const char* huge;
        Steps steps;  // each state the beam enters, with the parameter as it stands there
    };
    const Case cases[] = {
        {"", {{"ontotargeting", 0.0f}, {"targeting", 0.0f}, {"targetingtoconstantpull", 1.0f}, {"constantpullupbeam", 1.0f},
              {"constantpulltelltolock", 1.0f}, {"constantpulltolock", 2.0f}, {"lockentitiesinbeam", 2.0f},
              {"lockentitiestooff", 2.0f}}},
        {"<ishuge>true</ishuge>", {{"ontotargeting", 0.0f}, {"targeting", 0.0f}, {"whitegrow2yellowfs", 1.0f},
                                   {"yellowfs", 1.0f}, {"yellowfs2redfs", 2.0f}, {"redfs", 2.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.huge);
        KyEntity* entity = Build("<soundemitter serial='1'/><mothershipbosstractorbeamstatemachine serial='2'>"
                                 "<sound>sb_mothership_tractorbeam</sound>" + std::string(c.huge) +
                                 "</mothershipbosstractorbeamstatemachine>");
        const KyEntityHandle handle = entity->GetHandle();
        Beam* beam = entity->GetComponent<Beam>();
        const KySoundPlayHandle sound = beam->GetSoundHandle();
        ASSERT_FALSE(sound.IsEmpty()) << "the hum plays from the first state on";
        Steps seen;
        auto alive = [&handle] { return handle.Get() != nullptr && handle.Get()->IsAlive(); };
        for (int i = 0; i < 40 && alive(); ++i)
        {
            const char* top = beam->GetTopStateName();
            if (top != nullptr && (seen.empty() || seen.back().first != top))
            {
                float value = -1.0f;
                EXPECT_TRUE(audio->GetSoundParameter(sound, "Beam", value)) << top;
                seen.emplace_back(top, value);
            }
            SendPostTick(entity);
            if (alive())
                beam->Tick(kMothershipDt);
        }
        EXPECT_EQ(seen, c.steps);
        if (c.steps.back().first == "lockentitiestooff")
        {
            EXPECT_FALSE(alive()) << "the beam is gone once it has switched off";
            KyLevelAudioTest::UpdateAudio(kMothershipDt);
            EXPECT_FALSE(audio->IsSoundPlaying(sound));
        }
        else
            EXPECT_TRUE(audio->IsSoundPlaying(sound)) << "the full-screen beam hums on";
    }
    KyLevelAudioTest::StopShippedAudio();
}
}  // namespace
