/*
 * Drives the score, currency and enemy guide trackers through the messages the game broadcasts and
 * reads the totals back. The three components sit on one utility entity, which SetUp creates after
 * filling the score store with a few events. Most tests send a message and then compare a getter;
 * some also listen for what the HUD is told. The level-loaded message matters to several totals,
 * because it starts the score, the multiplier and the currency over while the pickup count stays.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntityMessage.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
// The player control component, through the player placeholders that carry it.
#include "game/actors/KyPlayerControlComponent.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/data/KyScoreDataManager.h"
#include "game/profile/KyInformScoreMessage.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;

// The three counting trackers on one utility entity, with the design data's
// score store holding a few events.
class LevelTrackersTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        KyScoreDataManager* store = m_design.GetScoreDataManager();
        // After the hash and the points come two flags. The first lets an event pass barriers, as
        // "unlock" does, and the second makes the multiplier apply, as for "kill".
        store->AddScoreEvent(KyHash::Compute("kill"), 100, false, true);
        store->AddScoreEvent(KyHash::Compute("plain"), 100, false, false);
        store->AddScoreEvent(KyHash::Compute("five"), 500, false, false);
        store->AddScoreEvent(KyHash::Compute("unlock"), 500, true, false);
        store->AddScoreEvent(KyHash::Compute("penalty"), -1000, false, false);
        m_util = KySmartPointer<KyEntity>(new KyEntity());
        m_score = new KyScoreTrackerComponent();
        m_currency = new KyCurrencyTrackerComponent();
        m_guide = new KyEnemyGuideExistTrackerComponent();
        m_util->AddComponent(m_score);
        m_util->AddComponent(m_currency);
        m_util->AddComponent(m_guide);
        m_util->InitializeComponents();
        // ResetBarriers leaves the entries at -1, and the loop then fills the first seven. Values
        // count in hundreds of common score, so barrier 23 stands at 2300.
        m_score->ResetBarriers();
        const int32_t barriers[] = {23, 40, 55, 62, 74, 88, 98};
        for (int32_t i = 0; i < 7; ++i)
            m_score->SetBarrier(i, barriers[i]);
    }
    // The utility entity goes before the base class tears down the design data that its components
    // were using.
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        m_util->Destroy();
        m_util = KySmartPointer<KyEntity>();
        ObjectiveFixture::TearDown();
    }
    void Broadcast(KyEntityMessage& message) { KyEntityMgr::GetInstance()->SendMsgToSubscribers(message); }
    // Sends the event with an empty entity handle, so these points belong to no particular entity.
    void AddScore(const char* event, float scale = 1.0f)
    {
        KyAddScoreMessage::Send(KyHash(event), KyEntityHandle(), scale);
    }
    // The message carries a change, not a new value. Two calls in a row add up unless a level load
    // comes between them.
    void SetMultiplier(int32_t delta)
    {
        KyEntityMessage message(KyHash::Compute("InformDeltaScoreMultiplier"));
        message.SetArgument<int32_t>(delta);
        Broadcast(message);
    }

    KySmartPointer<KyEntity> m_util;
    // These pointers are valid as long as m_util lives. The components are handed to it by
    // AddComponent, so nothing here deletes them.
    KyScoreTrackerComponent* m_score = nullptr;
    KyCurrencyTrackerComponent* m_currency = nullptr;
    KyEnemyGuideExistTrackerComponent* m_guide = nullptr;
};

TEST_F(LevelTrackersTest, TheMultiplierScalesEventsThatAskForItAndCapsAt800)
{
    // A multiplier of 300 adds three times the base: 100 points become 400, or 200 at scale 0.5.
    // 1200 is cut to 800 and gives 900. "plain" does not ask for the multiplier and stays at 100.
    struct Case
    {
        int32_t multiplier;
        const char* event;
        float scale;
        uint64_t points;
    } cases[] = {
        {300, "kill", 1.0f, 400}, {300, "kill", 0.5f, 200}, {1200, "kill", 1.0f, 900},
        {300, "plain", 1.0f, 100}, {0, "kill", 1.0f, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.multiplier);
        // Loading a level clears the score and the multiplier, so each case starts from zero.
        // Without it the 300 of the first two cases would add up to 600.
        KyEntityMessage loaded(KyHash::Compute("InformLevelLoaded"));
        Broadcast(loaded);
        SetMultiplier(c.multiplier);
        AddScore(c.event, c.scale);
        EXPECT_EQ(c.points, m_score->GetScore());
    }
}

TEST_F(LevelTrackersTest, BarriersHoldTheCommonScoreUnlessTheEventUnlocksThem)
{
    Listener hud;
    int32_t progress = -1;
    hud.m_onMessage = [&](KyEntityMessage& message) {
        if (const auto* info = KyInformProgressMessage::GetProgressInfo(message))
            progress = info->progress;
        return int32_t(kMsgResultHandled);
    };
    hud.Listen("InformProgress");
    m_score->SetCommonScore(2200);
    AddScore("five");
    // 2200 plus 500 would cross the barrier at 2300. The common score is held at 2298 instead, so
    // progress in whole hundreds stays at 22 and the barrier remains active.
    EXPECT_EQ(2298u, m_score->GetCommonScore());
    EXPECT_EQ(22, progress);
    EXPECT_EQ(1, m_score->GetBarrier(0).active);

    m_score->SetCommonScore(2200);
    // The same 500 points now pass in full, 2200 to 2700, and switch barrier 0 off.
    AddScore("unlock");
    EXPECT_EQ(2700u, m_score->GetCommonScore());
    EXPECT_EQ(27, progress);
    EXPECT_EQ(0, m_score->GetBarrier(0).active);
    // The unlocked barrier no longer stops a crossing.
    m_score->SetCommonScore(2200);
    AddScore("five");
    EXPECT_EQ(2700u, m_score->GetCommonScore());
}

TEST_F(LevelTrackersTest, BadBarrierIndicesAndUnknownEventsAreLoggedAndChangeNothing)
{
    KyCapturingLogListener log;
    // 16 is the first index past the end; 15 is the last valid one and must still hold the -1 of
    // an unset barrier.
    m_score->SetBarrier(16, 5);
    m_score->SetBarrier(-1, 5);
    EXPECT_EQ(1, log.Count("Invalid barrier index 16."));
    EXPECT_EQ(1, log.Count("Invalid barrier index -1."));
    EXPECT_EQ(-1, m_score->GetBarrier(15).value);
    // Called directly because a broadcast would not hand back the result. An unknown event is
    // reported as not handled.
    EXPECT_EQ(uint32_t(kMsgResultNotHandled), uint32_t(m_score->HandleAddScoreMessage(KyHash::Compute("nope"),
                                                                                      KyEntityHandle(), 1.0f)));
    EXPECT_EQ(1, log.Count("Trying to add score to common score but failed, with event"));
    EXPECT_EQ(0u, m_score->GetScore());
}

TEST_F(LevelTrackersTest, ANegativeEventNeverTakesTheTotalsBelowZero)
{
    // The totals are unsigned, so 100 minus 1000 has to stop at 0; a plain subtraction would wrap
    // to a huge number.
    AddScore("plain");
    AddScore("penalty");
    EXPECT_EQ(0u, m_score->GetScore());
    EXPECT_EQ(0u, m_score->GetCommonScore());
}

TEST_F(LevelTrackersTest, PlayerKillsRaiseTheMultiplierWhichDecaysAway)
{
    KyScoreMultiplierData settings;
    // Two kills start the multiplier. The decay timer begins at delay plus decay time, 1 + 4 = 5
    // seconds.
    settings.killStart = 2;
    settings.killIncrement = 3;
    settings.decayTime = 4.0f;
    settings.delayTime = 1.0f;
    settings.decayAmount = 1;
    m_design.GetScoreDataManager()->SetMultiplierData(settings);
    // A player is an entity with player control.
    KySmartPointer<KyEntity> player(new KyEntity());
    player->AddComponent(new KyPlayerControlComponent());
    KySmartPointer<KyEntity> enemy(new KyEntity());
    const auto kill = [](const KyEntityHandle& killer, const KyEntityHandle& dying) {
        KyUpdateStatsMessage::Death(killer, nullptr, 0, 0, 0, dying);
    };
    // A player's death must not count. If it did, the player's first kill would be the second in
    // the count and the multiplier would already be 100.
    kill(enemy->GetHandle(), player->GetHandle());
    kill(player->GetHandle(), enemy->GetHandle());
    EXPECT_EQ(0, m_score->GetMultiplier());
    kill(player->GetHandle(), enemy->GetHandle());
    EXPECT_EQ(100, m_score->GetMultiplier());
    EXPECT_FLOAT_EQ(5.0f, m_score->GetDecayTimer());
    // 5.5 seconds is past the 5 on the timer, and one decay step brings 100 down to 0.
    m_util->Tick(5.5f);
    EXPECT_EQ(0, m_score->GetMultiplier());
    player->Destroy();
    enemy->Destroy();
}

TEST_F(LevelTrackersTest, CurrencyCountsCurrencyPickupsAndNeverWrapsOnSpending)
{
    Listener hud;
    hud.Listen("InformCurrency");
    KyEntityMessage coin(KyHash::Compute("InformPickupTaken"));
    // The middle number is the pickup's kind. Kind 4 counts as currency with an amount of 7, while
    // kind 5 leaves both totals and the HUD alone.
    coin.SetArgument(KyPickupTakenInfo{nullptr, 4, 7});
    Broadcast(coin);
    KyEntityMessage other(KyHash::Compute("InformPickupTaken"));
    other.SetArgument(KyPickupTakenInfo{nullptr, 5, 9});
    Broadcast(other);
    EXPECT_EQ(7u, m_currency->GetCurrency());
    EXPECT_EQ(7u, m_currency->GetPickups());
    EXPECT_EQ(1, hud.Count("InformCurrency"));

    // The cases run on from each other: -5 is ignored and leaves 7, 3 leaves 4, and 10 is more
    // than the 4 left, so the amount stops at 0.
    struct Case
    {
        int64_t amount;
        uint64_t left;
    } cases[] = {{-5, 7}, {3, 4}, {10, 0}};
    for (const Case& c : cases)
    {
        KyEntityMessage subtract(KyHash::Compute("SubtractCurrentLevelCurrency"));
        subtract.SetArgument<int64_t>(c.amount);
        Broadcast(subtract);
        EXPECT_EQ(c.left, m_currency->GetCurrency()) << c.amount;
    }
    // Adds 5 to both totals. The load then clears the currency, while the pickups keep 7 + 5 = 12.
    m_currency->AddCurrency(5, 5);
    KyEntityMessage loaded(KyHash::Compute("InformLevelLoaded"));
    Broadcast(loaded);
    EXPECT_EQ(0u, m_currency->GetCurrency());
    EXPECT_EQ(12u, m_currency->GetPickups());
    // Starts at -1 so that an answer of 0 proves the tracker wrote through the pointer.
    int64_t answer = -1;
    KyEntityMessage query(KyHash::Compute("QueryCurrentLevelCurrency"));
    query.SetArgument<int64_t*>(&answer);
    Broadcast(query);
    EXPECT_EQ(0, answer);
}

TEST_F(LevelTrackersTest, CurrencySnapshotsCarryOnlyChangesAndTakeTheHostsAmount)
{
    m_currency->SetSerial(3);
    KyMemoryOutputStream first;
    ASSERT_TRUE(m_currency->ToSnapshot(first, 0));
    EXPECT_EQ(13u, first.GetSize());
    KyMemoryOutputStream unchanged;
    // Nothing changed since the first snapshot, so the call succeeds but writes no bytes. An empty
    // snapshot is not a failure.
    EXPECT_TRUE(m_currency->ToSnapshot(unchanged, 1));
    EXPECT_EQ(0u, unchanged.GetSize());

    KyMemoryOutputStream host;
    // The reader expects the amount as eight bytes and then the pickups as four. Both replace the
    // local totals, and the HUD is told once.
    host.WriteU64(42);
    host.WriteU32(6);
    KyMemoryInputStream in(host.GetData(), uint32_t(host.GetSize()));
    Listener hud;
    hud.Listen("InformCurrency");
    EXPECT_TRUE(m_currency->FromSnapshot(in));
    EXPECT_EQ(42u, m_currency->GetCurrency());
    EXPECT_EQ(6u, m_currency->GetPickups());
    EXPECT_EQ(1, hud.Count("InformCurrency"));
}

TEST_F(LevelTrackersTest, TheGuideSetKeepsEachValidIdOnceAndReplacesTheAskersSet)
{
    // The repeated 5 is stored once and 0xFFFFFFFF is not a valid id, which leaves 5 and 9.
    for (uint32_t id : {5u, 5u, 0xFFFFFFFFu, 9u})
    {
        KyEntityMessage notify(KyHash::Compute("NotifyEnemyGuideExist"));
        notify.SetArgument<uint32_t>(id);
        Broadcast(notify);
    }
    EXPECT_EQ(2u, m_guide->GetSet().size());
    // The asker's set already holds 77. Comparing for equality catches a merge, which would leave
    // 77 in it.
    KyEnemyGuideExistTrackerComponent::GuideSet asker{{77u, 1}};
    KyEntityMessage collect(KyHash::Compute("CollectEnemyGuideExistSet"));
    collect.SetArgument<KyEnemyGuideExistTrackerComponent::GuideSet*>(&asker);
    Broadcast(collect);
    EXPECT_EQ(m_guide->GetSet(), asker);
}
}  // namespace
