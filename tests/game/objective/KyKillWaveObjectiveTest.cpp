// The kill-wave objective: wave choice and timing, counting, replacements,
// the target trigger, the HUD record and the snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "engine/input/KyGameUserBase.h"
#include "game/objective/KyKillWaveGameObjectiveInstance.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::Params;
using KyObjectiveTest::Props;

// Message ids in these tests are the hash of the message name, so the same helper both builds
// messages and recognises them in the listeners. Enemy type names are hashed with it too.
uint32_t WaveHash(const char* name) { return KyHash::Compute(name); }

// A host, a director that answers the objective's questions and records its
// requests, and wave enemies that answer as AI characters.
class KillWaveObjectiveTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    // The base set-up runs first because the listener made here relies on the fixture. The answers
    // read the fixture's members when a question arrives, so a test sets m_perWave, m_slotAmount
    // or m_accept before the call that asks.
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_users.m_host = true;
        m_director = std::make_unique<Listener>();
        // RequestSpawnEnemyCategory and RequestRemoveObjectiveEntity get no branch in the callback
        // below: they are just answered as handled, and the tests read their number through Count.
        for (const char* name : {"CalculateSpawnRuleNumEnemies", "GetKillWaveSlotAmountForSpawnRuleEnemyCategory",
                                 "RequestTriggerEnemySpawnRule", "RequestSpawnEnemyCategory",
                                 "RequestRemoveObjectiveEntity", "AddBonusLevelBankedProgress"})
            m_director->Listen(name);
        m_director->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == WaveHash("CalculateSpawnRuleNumEnemies"))
                message.SetResult<int32_t>(m_perWave);
            else if (message.GetId() == WaveHash("GetKillWaveSlotAmountForSpawnRuleEnemyCategory"))
                message.SetResult(m_slotAmount);
            else if (message.GetId() == WaveHash("RequestTriggerEnemySpawnRule"))
            {
                // The rule name is copied into a string before the answer is given, and it is
                // recorded for a refused request as well. The size of m_requested therefore counts
                // attempts, while GetWavesTriggered counts accepted waves.
                const auto* info = message.GetPointerArgument<KyAiDirectorComponent::RequestSpawnInfo>();
                m_requested.push_back(info->ruleName.CStr());
                message.SetResult(m_accept);
            }
            else if (message.GetId() == WaveHash("AddBonusLevelBankedProgress"))
                m_banked.push_back(message.GetArgument<float>());
            return int32_t(kMsgResultHandled);
        };
    }
    // Undoes SetUp in reverse: the listeners go before the base fixture. The manager pointer is
    // cleared here too because one test points it at a manager on its own stack, and a failed
    // ASSERT there returns before the test clears it itself.
    void TearDown() override
    {
        m_enemies.clear();
        m_director.reset();
        KyGameServices::Get().m_objectiveManager = nullptr;
        ObjectiveFixture::TearDown();
    }
    // Drives the wave logic by one frame: the wave requests in these tests come from this message,
    // while the time limit is run down through Tick. The step may be 0, which lets due work happen
    // without moving the timers.
    static void PostTick(KyGameObjectiveInstance& objective, float dt)
    {
        KyEntityMessage message(WaveHash("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        objective.HandleMessage(message);
    }
    // An AI enemy worth the given kill-wave slots, reported as the director's spawn.
    KyEntityHandle Spawn(KyKillWaveGameObjectiveInstance& wave, float slots = 1.0f, bool report = true)
    {
        auto enemy = std::make_unique<Listener>();
        // The slot and name questions are answered by writing into the message's argument, not its
        // result. Both return statements cast to int32_t, since a lambda with a deduced return
        // type needs the same type from each.
        enemy->m_onMessage = [slots](KyEntityMessage& message) {
            if (message.GetId() == WaveHash("GetKillWaveSlotsTaken"))
                message.SetArgument(slots);
            else if (message.GetId() == WaveHash("GetEnemyName"))
                message.SetArgument<const char*>("grunt");
            else if (message.GetId() == WaveHash("HealthIsAlive"))
                return int32_t(kMsgResultNotHandled);  // killed
            return int32_t(kMsgResultHandled);
        };
        // The handle must be read before the move below, which leaves the local pointer null.
        // m_enemies then keeps the entity in existence until TearDown, so the returned handle can
        // still be resolved later in the test.
        const KyEntityHandle handle = enemy->m_entity->GetHandle();
        m_enemies.push_back(std::move(enemy));
        if (report)
        {
            // With report set to false this step is left out and the objective knows nothing of
            // the enemy. Tests use that for ordinary enemies, for replacements, and where network
            // ids have to be set before the report.
            std::vector<KyEntityHandle> spawned{handle};
            KyEntityMessage message(WaveHash("InformTriggeredRequestedSpawnRule"));
            message.SetArgument(&spawned);
            EXPECT_EQ(wave.HandleMessage(message), kMsgResultHandled);
        }
        return handle;
    }
    // Hands the death straight to the given objective, so no other instance in the same test hears
    // of it through this call. Just the dying entity is filled in.
    static void Kill(KyGameObjectiveInstance& wave, const KyEntityHandle& dead)
    {
        KyUpdateStatsMessage::tDeathInfo death;
        death.dying = dead;
        KyEntityMessage message(WaveHash("UpdateStatsDeath"));
        // As the health component sends it (KyUpdateStatsMessage::Death).
        message.SetArgument(&death);
        wave.HandleMessage(message);
    }
    // The 0.0f leaves the template's time unscaled. The user manager is set before activation so
    // that the objective can tell from the start whether it runs on the host. The answers for wave
    // size and slot amount must be in place before this call.
    std::unique_ptr<KyKillWaveGameObjectiveInstance> Start(const KyKillWaveGameObjectiveTemplate& t)
    {
        auto wave = std::make_unique<KyKillWaveGameObjectiveInstance>(t, 0.0f);
        wave->SetUserManager(&m_users);
        wave->BeginAndActivate();
        return wave;
    }
    // A snapshot from the host: the base part, then a kill-wave tail.
    static void Receive(KyGameObjectiveInstance& wave, KyGameObjectiveInstance& host)
    {
        // The result does not come out of the stream: it is read from the host and passed to
        // FromSnapshot as its own argument. The output stream stays in scope while the input
        // stream reads its data.
        KyMemoryOutputStream out;
        host.ToSnapshot(out, 0);
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        wave.FromSnapshot(uint8_t(host.GetResult()), in);
    }

    // Shared by all instances started in a test, so changing m_host midway also changes it for
    // those already running.
    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_director;
    std::vector<std::unique_ptr<Listener>> m_enemies;
    std::vector<std::string> m_requested;
    std::vector<float> m_banked;
    // Enemies the director promises for one wave. With three waves of 2 the objective starts with
    // 6 enemies remaining.
    int32_t m_perWave = 1;
    // The director's answer for slots per enemy. A test that sets 5 with 64 enemies in one wave
    // gets a total of 320.
    float m_slotAmount = -1.0f;
    // False makes the director refuse a wave request, which still shows up in m_requested.
    bool m_accept = true;
};

TEST_F(KillWaveObjectiveTest, RandomModeNeverRepeatsTheLastRule)
{
    // With a single rule there is nothing else to pick, so the ban on repeats has to give way:
    // five draws all yield index 0.
    const KyKillWaveGameObjectiveTemplate one(
        Params("w", "killwave"), Props({{"spawnrulesetaction", "random"}, {"relevantspawnrule", "a"}, {"count", "5"}}));
    // The instance is never begun here, so the expectation shows that the rules are drawn in the
    // constructor, one for each wave of the count.
    KyKillWaveGameObjectiveInstance single(one, 0.0f);
    EXPECT_EQ(single.GetChosenRules(), std::vector<int32_t>(5, 0));
    const KyKillWaveGameObjectiveTemplate two(Params("w", "killwave"),
                                              Props({{"spawnrulesetaction", "random"}, {"relevantspawnrule", "a"},
                                                         {"relevantspawnrule", "b"}, {"count", "40"}}));
    KyKillWaveGameObjectiveInstance both(two, 0.0f);
    ASSERT_EQ(both.GetChosenRules().size(), 40u);
    // With two rules, no repeats means strict alternation. Forty draws make the check strong: a
    // plain coin toss would pass the 39 comparisons with a chance of one in 2 to the power 39.
    for (size_t i = 1; i < 40; ++i)
        EXPECT_NE(both.GetChosenRules()[i], both.GetChosenRules()[i - 1]) << i;
    // Without rules nothing is drawn and a wave is never requested.
    const KyKillWaveGameObjectiveTemplate none(Params("w", "killwave"), Props({{"spawnrulesetaction", "random"}}));
    auto empty = Start(none);
    EXPECT_EQ(m_log.Count("had no relevant spawn rules defined"), 2);
    PostTick(*empty, 0.1f);
    EXPECT_TRUE(m_requested.empty());
    EXPECT_EQ(empty->GetWavesTriggered(), 0u);
}

TEST_F(KillWaveObjectiveTest, WavesComeOnTheTimerOrWhenClearedAndARefusalIsRetried)
{
    m_perWave = 2;
    const KyKillWaveGameObjectiveTemplate t(
        Params("w", "killwave"), Props({{"relevantspawnrule", "a"}, {"count", "3"}, {"spawnruletriggerinterval", "5"}}));
    auto wave = Start(t);
    // Three waves of 2 enemies are counted from the start, before any wave has been requested.
    EXPECT_FLOAT_EQ(wave->GetEnemiesRemaining(), 6.0f);
    // A refused wave must not use up one of the three: the attempt is recorded, the number of
    // triggered waves stays 0 and the timer is set to the short retry delay instead of the 5
    // second interval.
    m_accept = false;
    PostTick(*wave, 0.1f);
    EXPECT_EQ(m_requested.size(), 1u);
    EXPECT_EQ(wave->GetWavesTriggered(), 0u);
    EXPECT_FLOAT_EQ(wave->GetWaveTimer(), KyKillWaveGameObjectiveInstance::kRetryDelay);
    m_accept = true;
    // 0.2 seconds are not enough to end the retry delay, so no second request may have been made
    // yet.
    PostTick(*wave, 0.2f);
    EXPECT_EQ(m_requested.size(), 1u);
    PostTick(*wave, 0.1f);  // the timer falls below 0: due at once
    PostTick(*wave, 0.0f);
    EXPECT_EQ(wave->GetWavesTriggered(), 1u);
    // The second wave after the interval.
    PostTick(*wave, 4.0f);
    EXPECT_EQ(wave->GetWavesTriggered(), 1u);
    PostTick(*wave, 1.5f);
    PostTick(*wave, 0.0f);
    EXPECT_EQ(wave->GetWavesTriggered(), 2u);
    // Killing all that was sent brings the third wave at the next frame.
    const KyEntityHandle a = Spawn(*wave), b = Spawn(*wave), c = Spawn(*wave), d = Spawn(*wave);
    for (const KyEntityHandle& h : {a, b, c})
        Kill(*wave, h);
    // Three of four dead is not enough: one living enemy from the waves sent so far holds back the
    // early wave.
    PostTick(*wave, 0.0f);
    EXPECT_EQ(wave->GetWavesTriggered(), 2u);
    Kill(*wave, d);
    PostTick(*wave, 0.0f);
    EXPECT_EQ(wave->GetWavesTriggered(), 3u);
    EXPECT_FLOAT_EQ(wave->GetKillCount(), 4.0f);
    // The last two kills end it.
    const KyEntityHandle e = Spawn(*wave), f = Spawn(*wave);
    // The fifth of 6 kills leaves the objective active; just the sixth may end it.
    Kill(*wave, e);
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultActive);
    Kill(*wave, f);
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

TEST_F(KillWaveObjectiveTest, SlotsCountByTheManagersFactorAndOrdinaryEnemiesByOne)
{
    KyGameObjectiveManager manager(nullptr, nullptr);
    // The factor divides the slots of a dead enemy: 3 slots at a factor of 2 count as 1.5 kills,
    // and the same 1.5 is banked as bonus progress.
    KyEntityMessage factor(WaveHash("SetBonusLevelDeltaEnemySlotRequirementMessage"));
    factor.SetArgument(2.0f);
    manager.HandleMessage(factor);
    KyGameServices::Get().m_objectiveManager = &manager;
    m_perWave = 4;
    const KyKillWaveGameObjectiveTemplate random(
        Params("w", "killwave"), Props({{"spawnrulesetaction", "random"}, {"relevantspawnrule", "a"}, {"count", "2"}}));
    auto wave = Start(random);
    PostTick(*wave, 0.1f);
    Kill(*wave, Spawn(*wave, 3.0f));
    EXPECT_FLOAT_EQ(wave->GetKillCount(), 1.5f);
    ASSERT_EQ(m_banked.size(), 1u);
    EXPECT_FLOAT_EQ(m_banked[0], 1.5f);

    // Outside random mode an ordinary dead enemy counts 1 and banks 0.
    KyGameServices::Get().m_objectiveManager = nullptr;
    // Emptied so that the size check below covers the next kill alone.
    m_banked.clear();
    const KyKillWaveGameObjectiveTemplate normal(
        Params("w", "killwave"), Props({{"relevantspawnrule", "a"}, {"countnormalenemies", "true"}}));
    auto all = Start(normal);
    PostTick(*all, 0.1f);
    // The enemy is not reported as a spawn, so the objective meets it for the first time in its
    // death message. It counts just because the template has countnormalenemies set. The bank
    // message is still sent, with 0.
    Kill(*all, Spawn(*all, 1.0f, false));
    EXPECT_FLOAT_EQ(all->GetKillCount(), 1.0f);
    ASSERT_EQ(m_banked.size(), 1u);
    EXPECT_FLOAT_EQ(m_banked[0], 0.0f);
}

TEST_F(KillWaveObjectiveTest, ADespawnedEnemyIsReplacedWithoutLoweringTheKills)
{
    // One wave of three enemies: a is killed, b despawns, and its replacement has to be killed
    // along with c to reach 3.
    m_perWave = 3;
    const KyKillWaveGameObjectiveTemplate t(Params("w", "killwave"), Props({{"relevantspawnrule", "a"}}));
    auto wave = Start(t);
    PostTick(*wave, 0.1f);
    const KyEntityHandle a = Spawn(*wave), b = Spawn(*wave), c = Spawn(*wave);
    Kill(*wave, a);
    // This message carries the handle itself as its argument, whereas the spawn report carries a
    // pointer to a vector of handles.
    KyEntityMessage despawned(WaveHash("EnemyDespawned"));
    despawned.SetArgument(b);
    EXPECT_EQ(wave->HandleMessage(despawned), kMsgResultHandled);
    // The name comes from the enemy's answer to GetEnemyName. The searched text stops before the
    // id, so the check does not depend on which network id the entity has.
    EXPECT_EQ(m_log.Count("Replacing spawned entity grunt (netid"), 1);
    EXPECT_EQ(m_director->Count("RequestSpawnEnemyCategory"), 1);
    // A replacement joins through AddEntityToObjective and not through the spawn report, so Spawn
    // must stay silent here; otherwise the enemy would be announced by both messages.
    const KyEntityHandle replacement = Spawn(*wave, 1.0f, false);
    KyEntityMessage add(WaveHash("AddEntityToObjective"));
    add.SetArgument(replacement);
    wave->HandleMessage(add);
    // Still the one kill of a: the despawn neither adds a kill nor takes one back, and adding the
    // replacement leaves the count alone.
    EXPECT_FLOAT_EQ(wave->GetKillCount(), 1.0f);
    Kill(*wave, c);
    Kill(*wave, replacement);
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultSucceeded);
}

TEST_F(KillWaveObjectiveTest, AWaveEnemyInTheTargetTriggerFailsAndRemovesTheWaves)
{
    const KyKillWaveGameObjectiveTemplate t(
        Params("w", "killwave"), Props({{"relevantspawnrule", "a"}, {"mintargetdist", "20"}, {"maxtargetdist", "30"}}));
    auto wave = Start(t);
    PostTick(*wave, 0.1f);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    // The ids 20, 21 and 12 given out below belong to this range. The snapshot names entities by
    // network id, so each entity it mentions needs one before it is read.
    entities->AddNetworkIdRange("Objectives", 1, 100);
    const KyEntityHandle enemy = Spawn(*wave, 1.0f, false), other = Spawn(*wave, 1.0f, false);
    Listener target, stranger;
    ASSERT_TRUE(entities->SetEntityNetworkIdInRange("Objectives", enemy.Get(), 20));
    ASSERT_TRUE(entities->SetEntityNetworkIdInRange("Objectives", other.Get(), 21));
    ASSERT_TRUE(entities->SetEntityNetworkIdInRange("Objectives", target.m_entity.Get(), 12));
    // The handles are read from the entities again after the ids are set, and only then is the
    // spawn reported, so the objective learns of enemies that already have their network ids.
    std::vector<KyEntityHandle> spawned{enemy.Get()->GetHandle(), other.Get()->GetHandle()};
    KyEntityMessage report(WaveHash("InformTriggeredRequestedSpawnRule"));
    report.SetArgument(&spawned);
    wave->HandleMessage(report);
    // The host's snapshot names the target object.
    KyMemoryOutputStream out;
    // Written by hand so that the target can be a listener of this test. Values carry no names in
    // the stream, so widths and order must match what FromSnapshot reads; a change to the snapshot
    // format has to be repeated here.
    out.WriteU8(0);
    out.WriteU32(0xFFFFFFFFu);
    out.WriteU32(0xFFFFFFFFu);
    out.WriteU8(0x01 | 0x04);
    out.WriteU32(0);
    out.WriteU32(0);
    out.WriteU32(0);
    out.WriteU8(1);
    out.WriteU8(0);
    // The number of wave enemies, followed by that many network ids, 20 and 21. The last value,
    // 12, is the target object.
    out.WriteU8(2);
    out.WriteU32(20);
    out.WriteU32(21);
    out.WriteU32(12);
    KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
    wave->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
    // An ASSERT because the trigger messages below are built from this handle; without a target
    // the later expectations would mean nothing.
    ASSERT_EQ(wave->GetTargetObject().Get(), target.m_entity.Get());
    // Sends a trigger event of the target object for the given entity. The argument type is
    // spelled out because plain &data would be deduced as a pointer to non-const, a different type
    // from the pointer to const wanted here.
    auto trigger = [&](const KyEntityHandle& who, uint8_t flag) {
        KyTriggerMessageDefs::MessageData data{wave->GetTargetObject(), who, flag};
        KyEntityMessage message(WaveHash("Trigger"));
        message.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        return wave->HandleMessage(message);
    };
    // Two near misses come first: a wave enemy that leaves the trigger, and an entity that enters
    // but belongs to no wave. Both must be refused as not handled and leave the objective active,
    // so that the failure afterwards is due to entering by a wave enemy.
    EXPECT_EQ(trigger(enemy, KyTriggerMessage::kFlagLeft), int32_t(kMsgResultNotHandled));
    EXPECT_EQ(trigger(stranger.m_entity->GetHandle(), KyTriggerMessage::kFlagEntered), int32_t(kMsgResultNotHandled));
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultActive);
    EXPECT_EQ(trigger(enemy, KyTriggerMessage::kFlagEntered), int32_t(kMsgResultHandled));
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultFailed);
    // Both wave enemies and, at the end, the target object.
    EXPECT_EQ(m_director->Count("RequestRemoveObjectiveEntity"), 3);
}

TEST_F(KillWaveObjectiveTest, DisplayAndSnapshotCarryLargeCountsAndLongTimers)
{
    // 64 enemies worth 5 each: 300 killed, 20 left.
    m_perWave = 64;
    // Set before Start, like the wave size, since the total of 64 * 5 = 320 is worked out from
    // both answers.
    m_slotAmount = 5.0f;
    const KyKillWaveGameObjectiveTemplate t(
        Params("w", "killwave"),
        Props({{"spawnrulesetaction", "random"}, {"relevantspawnrule", "a"}, {"time", "200"}, {"count", "1"}}));
    auto host = Start(t);
    PostTick(*host, 0.1f);
    // 60 kills of 5 slots give 300, beyond what one byte can hold, and leave 20 of the 320.
    for (int i = 0; i < 60; ++i)
        Kill(*host, Spawn(*host, 5.0f));
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    host->FillDisplayData(display);
    // The HUD counts stop at 255, so 300 and 320 both show as 255. Progress has to come from the
    // full values: 300 / 320 is 0.9375, while the capped counts would give 1.
    EXPECT_EQ(display.killDone, 255);
    EXPECT_EQ(display.killTarget, 255);
    EXPECT_FLOAT_EQ(display.progress, 300.0f / 320.0f);

    // Changed before the peer starts, so that it starts as a client and takes its numbers from the
    // snapshot. The values chosen, 300 kills and 200 seconds, would show a count squeezed into one
    // byte or a time into a signed one.
    m_users.m_host = false;
    auto peer = Start(t);
    Receive(*peer, *host);
    EXPECT_FLOAT_EQ(peer->GetKillCount(), 300.0f);
    EXPECT_FLOAT_EQ(peer->GetEnemiesRemaining(), 20.0f);
    EXPECT_FLOAT_EQ(peer->GetRemainingTime(), 200.0f);
    EXPECT_EQ(peer->GetWavesTriggered(), 1u);

    // A short or cut tail changes nothing and is logged.
    KyMemoryOutputStream out;
    host->ToSnapshot(out, 0);
    // The cuts fall at different depths. The last one lacks just two bytes, so nearly everything
    // could be read, yet the kill count must stay 0: values may be taken over only once the whole
    // tail has been read.
    for (uint32_t cut : {1u, 6u, 14u, uint32_t(out.GetSize()) - 2u})
    {
        // A new instance for each cut, so that nothing taken over from an earlier one can hide or
        // cause a failure.
        auto fresh = Start(t);
        KyMemoryInputStream in(out.GetData(), cut);
        fresh->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        EXPECT_FLOAT_EQ(fresh->GetKillCount(), 0.0f) << cut;
    }
    EXPECT_GE(m_log.Count("kill wave snapshot cut short; dropped"), 3);
}

TEST_F(KillWaveObjectiveTest, TheSingularLabelShowsForOneEnemyLeftAndTheTimeScales)
{
    m_perWave = 2;
    const KyKillWaveGameObjectiveTemplate t(
        Params("w", "killwave"),
        Props({{"relevantspawnrule", "a"}, {"time", "60"}, {"singularlabel", "one"}, {"plurallabel", "many"}}));
    // The second argument is a percentage added to the time: 60 seconds with 50 become 60 * 1.5 =
    // 90. It is applied in the constructor, as this instance is never begun.
    KyKillWaveGameObjectiveInstance scaled(t, 50.0f);
    EXPECT_FLOAT_EQ(scaled.GetTime(), 90.0f);
    auto wave = Start(t);
    PostTick(*wave, 0.1f);
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    wave->FillDisplayData(display);
    EXPECT_STREQ(display.label.CStr(), "many");
    // One of the two enemies is dead, so one remains and the label switches to the singular. The
    // same display record is filled again, so the old label has to be overwritten.
    Kill(*wave, Spawn(*wave));
    wave->FillDisplayData(display);
    EXPECT_STREQ(display.label.CStr(), "one");
    // The time runs out: the host fails it.
    wave->Tick(60.0f);
    EXPECT_EQ(wave->GetResult(), KyGameObjectiveInstance::kResultFailed);
}

// The full-screen reminder points the players at the waves only while no wave
// enemy stands in the camera's view: one seen there keeps it away, and it is
// asked for again once the last one on screen walks out of the view.
TEST_F(KillWaveObjectiveTest, TheReminderComesOnlyWhileNoWaveEnemyIsOnScreen)
{
    // The view is centred on x 500 and reaches 10 to either side and 5 up and down from y 0, as
    // the cases below show.
    m_services.SetView(500.0f, 10.0f, 5.0f);
    // Has to listen before the objective ticks, or its requests for the reminder would go
    // uncounted.
    Listener compass;
    compass.Listen("ShowObjectiveFullScreenCompass");
    const KyKillWaveGameObjectiveTemplate t(Params("w", "killwave"), Props({{"relevantspawnrule", "a"}}));
    auto wave = Start(t);
    PostTick(*wave, 0.1f);
    const KyEntityHandle enemy = Spawn(*wave);
    KyEntity* body = enemy.Get();
    ASSERT_NE(body, nullptr);
    // The edges belong to the view: 510 and 490 across and 5 and -5 up and down are still on
    // screen, while 511 or a height of 6 is out. One axis outside is enough to be off screen.
    const struct
    {
        float x, y;
        bool onScreen;
    } cases[] = {{500.0f, 0.0f, true}, {510.0f, 5.0f, true}, {490.0f, -5.0f, true},
                 {511.0f, 0.0f, false}, {500.0f, 6.0f, false}, {100.0f, 0.0f, false}};
    for (const auto& c : cases)
    {
        body->SetPosition(c.x, c.y);
        EXPECT_EQ(wave->IsTargetOnScreen(), c.onScreen) << c.x << "," << c.y;
    }
    body->SetPosition(500.0f, 0.0f);
    // Taken as a baseline because only the change caused by the next two ticks matters, not how
    // often the reminder was asked for earlier.
    const int32_t before = compass.Count("ShowObjectiveFullScreenCompass");
    wave->Tick(0.1f);
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), before) << "an enemy in view";
    body->SetPosition(100.0f, 0.0f);
    wave->Tick(0.1f);
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), before + 1) << "every enemy out of view";
    // The enemy is put back in the middle of the view, so the missing camera is the one reason
    // left for it not to be on screen.
    m_services.camera = false;
    body->SetPosition(500.0f, 0.0f);
    EXPECT_FALSE(wave->IsTargetOnScreen()) << "no camera sees it";
}
}  // namespace

namespace
{
TEST_F(KillWaveObjectiveTest, TheTemplatePreloadsItsTargetAndKnowsWhatItsRulesSpawn)
{
    KyObjectiveParams params = Params("w", "killwave");
    // Arena walls add their two entity names to the preload list after the target object: one
    // target and two walls make three names.
    params.arenaWalls = true;
    params.arenaLeftWallEntity = "left";
    params.arenaRightWallEntity = "right";
    const KyKillWaveGameObjectiveTemplate t(
        params, Props({{"relevantspawnrule", "single"}, {"ambientspawnrulewithtimer", "mixed"}}));
    std::vector<KyStringFixed<64>> names;
    t.CollectPreloadTemplateNames(names);
    ASSERT_EQ(names.size(), 3u);
    // No target object is configured, yet its empty name keeps the first place, so code that walks
    // this list has to cope with empty entries.
    EXPECT_TRUE(names[0].IsEmpty());
    EXPECT_STREQ(names[2].CStr(), "right");

    KyAiDirectorSettings* settings = m_design.GetAiDirectorSettings();
    ASSERT_NE(settings, nullptr);
    // The same template answers no here and yes once the rules are filled in, so rules are looked
    // up at each call and not stored when the template is built.
    EXPECT_FALSE(t.SpawnsEnemyType(WaveHash("grunt")));
    KyAiSpawnRule single;
    single.name = "single";
    single.category = "grunt";
    KyAiSpawnRule mixed;
    mixed.name = "mixed";
    mixed.category = "ignored";
    // Once a rule has instances, their categories replace the rule's own. The check for rat, the
    // second entry, shows that the search does not stop at the first instance.
    mixed.instances.resize(2);
    mixed.instances[0].category = "bat";
    mixed.instances[1].category = "rat";
    settings->spawnrules = {single, mixed};
    EXPECT_TRUE(t.SpawnsEnemyType(WaveHash("grunt")));
    EXPECT_TRUE(t.SpawnsEnemyType(WaveHash("rat")));
    // A rule with a category list does not spawn its single category.
    EXPECT_FALSE(t.SpawnsEnemyType(WaveHash("ignored")));
}
// The enemy kinds' templates look their rules up in the design data: the
// first rule of the name decides, by its category.
TEST_F(KillWaveObjectiveTest, TheEnemyTemplatesKnowWhichEnemiesTheirRulesSpawn)
{
    KyAiSpawnRule rule;
    rule.name = "horde";
    rule.category = "jumper";
    // push_back stores a copy, so changing the category afterwards affects only the second rule:
    // the list holds horde with jumper, then horde with grunt.
    m_design.GetAiDirectorSettings()->spawnrules.push_back(rule);
    rule.category = "grunt";  // a second rule of the name is never looked at
    m_design.GetAiDirectorSettings()->spawnrules.push_back(rule);
    const auto props = Props({{"relevantspawnrule", "horde"}});
    const KySurvivalGameObjectiveTemplate survival(Params("s", "survival"), props);
    const KyKillWaveGameObjectiveTemplate wave(Params("w", "killwave"), props);
    const KyKillEnemyGroupGameObjectiveTemplate group(Params("g", "killenemygroup"), props);
    const KyKillEnemyGroupGameObjectiveTemplate ambient(Params("g", "killenemygroup"),
                                                        Props({{"ambientspawnrule", "horde"}}));
    // The casts give all four pointers one common type, which the braced list needs for its
    // element type to be deduced.
    for (const KyGameObjectiveTemplate* t : {static_cast<const KyGameObjectiveTemplate*>(&survival),
                                             static_cast<const KyGameObjectiveTemplate*>(&wave),
                                             static_cast<const KyGameObjectiveTemplate*>(&group),
                                             static_cast<const KyGameObjectiveTemplate*>(&ambient)})
    {
        // The type hash is printed on failure to tell which objective kind broke, since all of
        // them run through the same lines.
        EXPECT_TRUE(t->SpawnsEnemyType(WaveHash("jumper"))) << t->GetParams().typeHash;
        EXPECT_FALSE(t->SpawnsEnemyType(WaveHash("grunt"))) << t->GetParams().typeHash;
        std::vector<KyStringFixed<64>> names;
        t->CollectPreloadTemplateNames(names);
        EXPECT_EQ(names.size(), 1u) << "the target object, also when empty";
    }
}
}  // namespace
