// The WASP: its body's states and requests, the hover, the bounce's hops,
// its AI's waiting, choices and targets, the events a follower replays (and
// refuses) and the snapshot's sync height.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "game/actors/bosses/KyWaspAiComponent.h"
#include "game/actors/bosses/KyWaspStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

namespace
{
using WaspBossAi = KyWaspAiComponent;
using WaspBossMachine = KyWaspStateMachineComponent;
// One step of a sixtieth of a second, passed to the machine's tick, its "PostTick" and the AI's
// update alike.
constexpr float kWaspBossDt = 1.0f / 60.0f;

// Builds a boss from XML and drives its parts by hand: a test calls Frame() to let the state
// machine act on a pending request, and calls the AI's methods itself. Between those calls nothing
// in this fixture moves the boss, so a test can look at a request before any state has taken it.
class WaspBossTest : public KyBossTest::BossFixture
{
protected:
    KyEntity* MakeWasp(const std::string& settings = "", const std::string& tunables = "",
                       const Math::KyVector2& at = {0.0f, -10.0f})
    {
        // The two strings are pasted in as raw XML, so they must be whole elements: tunables go
        // under the tunable variables, settings under the state machine. The serials differ
        // between the three components; the machine has 5 and the AI 6.
        KyEntity* boss = MakeBoss("<tunablevars serial='3'>" + tunables +
                                      "</tunablevars><waspstatemachine serial='5'>" + settings +
                                      "</waspstatemachine><waspai serial='6'/>",
                                  at);
        return boss;
    }
    static WaspBossMachine* MachineOf(KyEntity* boss) { return boss->GetComponent<WaspBossMachine>(); }
    static WaspBossAi* AiOf(KyEntity* boss) { return boss->GetComponent<WaspBossAi>(); }
    static std::string Top(KyEntity* boss)
    {
        // The name can be null, and a std::string must not be built from null, so that case
        // becomes an empty string and comparisons stay valid.
        const char* name = MachineOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    void Frame(KyEntity* boss)
    {
        // The order is the physics step, the machine's tick, then "PostTick" with the step time as
        // argument and false as result. The message goes straight to the machine, not through the
        // entity, so the AI gets neither the tick nor the message.
        Step();
        MachineOf(boss)->Tick(kWaspBossDt);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kWaspBossDt);
        tick.SetResult(false);
        MachineOf(boss)->HandleMessage(tick);
    }
    // The boss-common answers: the attack chosen and whether minions live.
    void Choose(KyEntity* boss, const char* attack, const bool* minionsAlive)
    {
        // Both pointers are captured as pointers, not as what they point to: a test may flip its
        // bool later and the next answer changes. The bool and the attack name must therefore
        // outlive the messages the boss sends.
        Hear(boss, [attack, minionsAlive](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("BossCommon.ChooseAttack"))
            {
                m.SetResult(KyHash(attack));
                return int32_t(kMsgResultHandled);
            }
            // This answer lies in the return code alone: handled means minions live, no match
            // means none do. No result is set on the message.
            if (m.GetId() == KyHash::Compute("areMinionsActive"))
                return int32_t(*minionsAlive ? kMsgResultHandled : kMsgResultNoMatch);
            return int32_t(kMsgResultNotHandled);
        });
    }
};

TEST_F(WaspBossTest, TheBodyRegistersItsElevenStatesInOrderAndSpawnPassesToIdle)
{
    KyEntity* boss = MakeWasp();
    // The order counts as well as the names, because entry i is compared with the machine's own
    // name table at i.
    const char* const expected[] = {"spawn",          "idle",         "bounceattack", "spinattack",
                                    "lowgunattack",   "machinegunattack", "missilegunattack", "dashattack",
                                    "death",          "spawnminiwasps", "bossretreat"};
    // Fatal on purpose: the loop below indexes the machine's table by this array's size, so a
    // longer list here would read past its end.
    ASSERT_EQ(std::size(expected), size_t(WaspBossMachine::kStateCount));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_STREQ(WaspBossMachine::kStateNames[i], expected[i]);
        EXPECT_NE(MachineOf(boss)->GetStateStack().FindState(expected[i]), nullptr) << expected[i];
    }
    // Spawn queued idle when it was entered; it is on top by the first frame.
    Frame(boss);
    EXPECT_EQ(Top(boss), "idle");
    EXPECT_TRUE(MachineOf(boss)->IsHoverOn());
    EXPECT_FALSE(MachineOf(boss)->IsAttackBusy());
}

TEST_F(WaspBossTest, ARequestForTheTopStateIsDroppedAndAnUnknownIndexIsLogged)
{
    KyCapturingLogListener log;
    KyEntity* boss = MakeWasp();
    Frame(boss);
    WaspBossMachine* machine = MachineOf(boss);
    // Index 4 is the spin: taken from idle, then entered by the idle state.
    machine->DetermineAttackRequestFromName(4);
    EXPECT_EQ(machine->GetPendingRequest(), WaspBossMachine::kRequestSpin);
    Frame(boss);
    ASSERT_EQ(Top(boss), "spinattack");
    EXPECT_TRUE(machine->IsAttackBusy());
    // A retreat waits; the spin asked for again clears it.
    machine->RequestBossRetreat();
    EXPECT_EQ(machine->GetPendingRequest(), WaspBossMachine::kRequestBossRetreat);
    machine->DetermineAttackRequestFromName(4);
    EXPECT_EQ(machine->GetPendingRequest(), WaspBossMachine::kRequestNone);
    // Index 6 or more: logged, nothing requested.
    machine->RequestBossRetreat();
    machine->DetermineAttackRequestFromName(6);
    EXPECT_EQ(machine->GetPendingRequest(), WaspBossMachine::kRequestNone);
    EXPECT_EQ(log.Count("Unhandled Wasp Attack Request 6"), 1);
    // The retreat is taken while the retreat is not on top, dropped once it is.
    machine->RequestBossRetreat();
    // Applied directly instead of through a frame, so the change of state is complete when the
    // call returns and the next request already meets the retreat on top.
    machine->ApplyPendingRequest();
    ASSERT_EQ(Top(boss), "bossretreat");
    machine->RequestBossRetreat();
    EXPECT_EQ(machine->GetPendingRequest(), WaspBossMachine::kRequestNone);
}

TEST_F(WaspBossTest, TheHoverChasesOnlyAHoverPointFartherThanSevenUnits)
{
    // Without the figure's swing the hover point is 5 units right of a target
    // to the boss's left, at the target's height.
    KyEntity* boss = MakeWasp("<idlespeed>1</idlespeed><chasespeed>2</chasespeed><idleareax>0</idleareax>"
                              "<idleareay>0</idleareay>");
    // The boss stands at x = 0, so a target at -5 - distance puts the hover point at -distance.
    // The expected speed is the smaller of that gap and the clamp: a gap of 7 gives 3 x 1 = 3, 7.1
    // switches to the chase speed and gives 3 x 2 = 6, and a gap of 2 stays below the clamp and
    // gives 2.
    struct Case
    {
        float distance;
        float speed;  // the hover's clamp: 3 x the speed used
    };
    for (const Case& c : {Case{7.0f, 3.0f}, Case{7.1f, 6.0f}, Case{2.0f, 2.0f}})
    {
        MachineOf(boss)->SetTargetInfo({-5.0f - c.distance, -10.0f}, {0.0f, 0.0f}, true);
        // The same boss serves all the cases, so the knock is zeroed to keep it out of the
        // measured velocity.
        MachineOf(boss)->KnockVelocity() = {0.0f, 0.0f};
        MachineOf(boss)->UpdateHoverMovement(kWaspBossDt);
        const Math::KyVector2 v = MachineOf(boss)->GetMoveVelocity();
        EXPECT_NEAR(v.x, -c.speed, 1e-3f) << c.distance;
        EXPECT_NEAR(v.y, 0.0f, 1e-3f) << c.distance;
    }
}

TEST_F(WaspBossTest, AHopReachesTowardTheTargetAndShortensAfterAHit)
{
    struct Case
    {
        float dx;
        bool hit;
        float length;
    };
    // The sign follows the side the target is on. The shortening after a hit is a factor of 0.8
    // applied after the length is capped: 8 is capped to 5 and becomes 4, while 3 is under the cap
    // and becomes 2.4.
    const Case cases[] = {{3.0f, false, 3.0f}, {8.0f, false, 5.0f}, {-8.0f, false, -5.0f},
                          {8.0f, true, 4.0f},  {3.0f, true, 2.4f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(KyWaspStates::NextHopLength(c.dx, 5.0f, 5.0f, c.hit), c.length) << c.dx << " " << c.hit;
    // A chase length above the normal one: a target between them gets the normal length.
    EXPECT_FLOAT_EQ(KyWaspStates::NextHopLength(6.0f, 3.0f, 7.0f, false), 3.0f);
    // Past the chase length the hop is the chase length itself: 7.5 away gives 7, not 7.5 and not
    // the normal 3.
    EXPECT_FLOAT_EQ(KyWaspStates::NextHopLength(7.5f, 3.0f, 7.0f, false), 7.0f);
}

TEST_F(WaspBossTest, WithoutAnIdleTimeTheBossWaitsOneSecondAndChoosesANewTargetEverySecondAttack)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeWasp();
    WaspBossAi* ai = AiOf(boss);
    KyEntity* player = new KyEntity();
    const KyEntityHandle target = player->GetHandle();
    ai->SetTarget(target);
    std::vector<bool> kept;
    for (int attack = 0; attack < 4; ++attack)
    {
        // The event's kind, then the attack's index; 4 is the spin. No frame is run afterwards, so
        // the request stays pending and the machine does not become busy.
        const uint8_t spin[] = {WaspBossAi::kEventGeneric, 4};
        ASSERT_TRUE(ai->ApplyEvent(spin, sizeof(spin)));
        ASSERT_EQ(ai->GetAiState(), WaspBossAi::kAttacking);
        // The machine never took the request into a state: not busy, so the attack is over.
        ai->UpdateBehaviour(kWaspBossDt);
        EXPECT_EQ(ai->GetAiState(), WaspBossAi::kWaiting);
        EXPECT_FLOAT_EQ(ai->GetTimer(), 1.0f);
        kept.push_back(ai->GetTarget() == target);
        // The target is put back whether or not it was dropped, so each round's entry in the list
        // tells only what that round's attack did.
        ai->SetTarget(target);
    }
    // The target goes with the first and third attack and stays through the second and fourth.
    EXPECT_EQ(kept, (std::vector<bool>{false, true, false, true}));
    // The test made this entity with a plain new, so it also has to dispose of it.
    player->Destroy();
}

TEST_F(WaspBossTest, AMiniWaspChoiceWhileMinionsLiveSendsNothing)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeWasp();
    bool minionsAlive = true;
    Choose(boss, "miniwasp", &minionsAlive);
    WaspBossAi* ai = AiOf(boss);
    ai->ChooseAttack();
    EXPECT_TRUE(channel.m_sent.empty());
    EXPECT_EQ(Heard("BossCommon.NotifyAttackSelected"), 0);
    EXPECT_EQ(ai->GetAiState(), WaspBossAi::kWaiting);
    EXPECT_EQ(MachineOf(boss)->GetPendingRequest(), WaspBossMachine::kRequestNone);
    // Once they are gone the same choice calls them.
    minionsAlive = false;
    ai->ChooseAttack();
    ASSERT_EQ(channel.m_sent.size(), 1u);
    // Index 5 is the mini wasps' attack, as the pending request below confirms. The event is sent
    // and the host's own machine gets the request in the same call.
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{WaspBossAi::kEventGeneric, 5}));
    EXPECT_EQ(Heard("BossCommon.NotifyAttackSelected"), 1);
    EXPECT_EQ(MachineOf(boss)->GetPendingRequest(), WaspBossMachine::kRequestSpawnMiniWasps);
}

TEST_F(WaspBossTest, ABounceEventCarriesEveryHopTheFollowerUsesAndItsCountIsClamped)
{
    KyFakeNetChannel channel;
    // A count far beyond what one update holds, and hops of random length.
    KyEntity* host = MakeWasp("<bouncesperattack>500</bouncesperattack>"
                              "<bouncexrandvariance><min>-1</min><max>2</max></bouncexrandvariance>");
    bool minions = false;
    Choose(host, "bounce", &minions);
    // Both shared generators' draw counts are noted just before the choice; a random hop drawn
    // from either would raise its count and put later users of that generator out of step.
    const uint32_t shared = KyRandNumManager::GetInstance()->GetDrawCount();
    const uint32_t nonDet = KyRandNonDetNumManager::GetInstance()->GetDrawCount();
    AiOf(host)->ChooseAttack();
    // The draws come from the boss's own stream, not the shared generators.
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), shared);
    EXPECT_EQ(KyRandNonDetNumManager::GetInstance()->GetDrawCount(), nonDet);
    ASSERT_EQ(channel.m_sent.size(), 1u);
    const std::vector<uint8_t>& body = channel.m_sent[0].body;
    // SendNetUpdate refuses a body above this limit outright, so without the clamp on the hops the
    // follower would get no bounce at all.
    ASSERT_LE(body.size(), KyStateMachineUtils::kMaxNetUpdatePayload);
    // Byte 10 is the hop count: one byte of kind, two floats of four bytes and the direction byte
    // come before it. The hops follow at two bytes each.
    EXPECT_EQ(body[10], uint8_t(WaspBossMachine::kMaxBounceOffsets));
    const KyWaspBounceAttackData& sent = MachineOf(host)->GetStoredBounce();
    ASSERT_EQ(sent.xOffsets.size(), size_t(WaspBossMachine::kMaxBounceOffsets));

    KyEntity* client = MakeWasp();
    client->SetAuthorityState(kEntityAuthorityRemote);
    ASSERT_TRUE(AiOf(client)->ApplyEvent(body.data(), body.size()));
    const KyWaspBounceAttackData& got = MachineOf(client)->GetStoredBounce();
    // An exact comparison although a hop travels in two bytes: the host has to store its hops as
    // they come out of the packing, not as they were drawn, or the two bosses would drift apart.
    EXPECT_EQ(got.xOffsets, sent.xOffsets) << "the follower hops exactly as the host";
    EXPECT_EQ(got.startX, sent.startX);
    EXPECT_EQ(got.goesLeft, sent.goesLeft);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest(), WaspBossMachine::kRequestBounce);
}

TEST_F(WaspBossTest, APeersEventsAreTakenOnlyInRange)
{
    KyEntity* client = MakeWasp();
    client->SetAuthorityState(kEntityAuthorityRemote);
    // Writes a float's bits lowest byte first, whatever the machine's own byte order: 1.0 is
    // 0x3F800000 and goes out as 00 00 80 3F.
    auto f32 = [](float value, std::vector<uint8_t>& out) {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(bits >> (8 * i)));
    };
    // The announced count and the bytes carried are separate parameters so that a case can make
    // them disagree. The hops' bytes are all zero.
    auto bounce = [&](float x, uint8_t left, uint8_t count, size_t offsetBytes) {
        std::vector<uint8_t> e = {WaspBossAi::kEventBounce};
        f32(x, e);
        f32(-2.0f, e);
        e.push_back(left);
        e.push_back(count);
        e.resize(e.size() + offsetBytes, 0);
        return e;
    };
    // Bodies that are empty or too short, an index, flag or value out of range, an unknown kind, a
    // start that is not a number or absurdly far, and a count larger than the hops that follow.
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        {WaspBossAi::kEventGeneric},
        {WaspBossAi::kEventGeneric, 7},
        {WaspBossAi::kEventDash, 2},
        {WaspBossAi::kEventSync, 3, 0, 0},
        {WaspBossAi::kEventSync, 1, 0},
        {9},
        bounce(std::nanf(""), 0, 0, 0),
        bounce(1.0e30f, 0, 0, 0),
        bounce(1.0f, 2, 0, 0),
        bounce(1.0f, 0, 3, 4),  // three hops announced, two carried
    };
    for (const std::vector<uint8_t>& e : refused)
    {
        // An empty body has no first byte to print, so it is shown as -1.
        EXPECT_FALSE(AiOf(client)->ApplyEvent(e.data(), e.size())) << (e.empty() ? -1 : int(e[0])) << " " << e.size();
        // A refusal must leave nothing behind: no request and the AI still waiting. The one client
        // takes all the bodies in turn, so a partly applied event would show here.
        EXPECT_EQ(MachineOf(client)->GetPendingRequest(), WaspBossMachine::kRequestNone);
        EXPECT_EQ(AiOf(client)->GetAiState(), WaspBossAi::kWaiting);
    }
    // The counterpart that must pass: two hops announced and four bytes carried. It shows that the
    // builder's layout is right and the refusals above come from the changed fields.
    const std::vector<uint8_t> fine = bounce(1.0f, 1, 2, 4);
    EXPECT_TRUE(AiOf(client)->ApplyEvent(fine.data(), fine.size()));
    EXPECT_EQ(MachineOf(client)->GetStoredBounce().xOffsets.size(), 2u);
}

TEST_F(WaspBossTest, TheSyncHeightTravelsForHeightsOfFourHundred)
{
    // The height travels in steps of 1/64, cut towards zero and clamped to a signed 16-bit count.
    // 3.01 x 64 = 192.64 becomes 192, which reads back as 3.0; 400 becomes 25600 and fits; 1e9
    // stops at 32767, just under 512.
    struct Case
    {
        float height;
        float arrives;
    };
    for (const Case& c : {Case{200.0f, 200.0f}, Case{-400.0f, -400.0f}, Case{400.0f, 400.0f},
                          Case{127.0f, 127.0f}, Case{3.01f, 3.0f}, Case{1.0e9f, 32767.0f / 64.0f}})
        EXPECT_FLOAT_EQ(WaspBossMachine::UnpackSyncHeight(WaspBossMachine::PackSyncHeight(c.height)), c.arrives)
            << c.height;

    // Through the snapshot: the host's sync state and target reach the follower.
    KyEntity* host = MakeWasp();
    // -350 x 64 = -22400 is a whole number of steps within range, so the height can be compared
    // without loss at the far end.
    MachineOf(host)->SetSyncState(2, true, -350.0f);
    AiOf(host)->SetSerial(6);
    KyMemoryOutputStream out;
    ASSERT_TRUE(AiOf(host)->ToSnapshot(out, 0));
    KyEntity* client = MakeWasp();
    client->SetAuthorityState(kEntityAuthorityRemote);
    // The first byte is the component's serial, which is not part of what FromSnapshot reads, so
    // the stream starts one byte in.
    KyMemoryInputStream in(out.GetData() + 1, uint32_t(out.GetSize() - 1));
    EXPECT_TRUE(AiOf(client)->FromSnapshot(in));
    const WaspBossMachine::SyncState sync = MachineOf(client)->GetSyncState();
    EXPECT_EQ(sync.value, 2);
    EXPECT_TRUE(sync.flag);
    EXPECT_FLOAT_EQ(sync.height, -350.0f);
}

// The dash's sync goes to its listeners in the order they came; adding one
// again changes its callback, not its place.
std::vector<const KyWaspAiComponent*>& HeardSyncs()
{
    // The callback captures nothing, so it needs a place outside the test to write to. The list
    // outlives a single call and has to be cleared before each one that is measured.
    static std::vector<const KyWaspAiComponent*> heard;
    return heard;
}

TEST_F(WaspBossTest, TheDashSyncReachesItsListenersInTheOrderTheyCame)
{
    KyEntity* host = MakeWasp();
    WaspBossMachine* machine = MachineOf(host);
    const auto hear = [](KyWaspAiComponent* listener, uint8_t, float) { HeardSyncs().push_back(listener); };
    // Stand-ins that are only ever compared: the later one lies at the lower address.
    alignas(KyWaspAiComponent) unsigned char slots[2][sizeof(KyWaspAiComponent)];
    // No component is ever constructed in these slots, so nothing may be called or read through
    // the two pointers. The higher address is added first: a list sorted by address would put the
    // lower one ahead and fail the check.
    KyWaspAiComponent* const higher = reinterpret_cast<KyWaspAiComponent*>(slots[1]);
    KyWaspAiComponent* const lower = reinterpret_cast<KyWaspAiComponent*>(slots[0]);
    machine->AddSyncListener(higher, hear);
    machine->AddSyncListener(lower, hear);
    machine->AddSyncListener(AiOf(host), hear);  // the boss's own AI, added when it was made
    // Drops anything heard while the listeners were being added, so the list holds just the next
    // call's order.
    HeardSyncs().clear();
    machine->SetDashSyncState(true, 5.0f);
    EXPECT_EQ(HeardSyncs(), (std::vector<const KyWaspAiComponent*>{AiOf(host), higher, lower}));

    machine->RemoveSyncListener(higher);
    HeardSyncs().clear();
    machine->SetDashSyncState(false, 5.0f);
    EXPECT_EQ(HeardSyncs(), (std::vector<const KyWaspAiComponent*>{AiOf(host), lower}));
    machine->RemoveSyncListener(lower);
}
}  // namespace
