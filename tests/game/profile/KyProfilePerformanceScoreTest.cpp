/*
 * Drives the profile manager's scoring path with real entity messages: scores sent by InformScore
 * reach the manager's HandleMessage, gather as a pending score in the profiles, move into the
 * lifetime score and pay out level rewards. The fixture builds two users, each with a network
 * player, a registered player entity and a profile, so that a message naming an entity can be
 * traced to one profile. Service pointers and the player registry are global, so SetUp and
 * TearDown must stay in step. The later tests call the reward and heart functions directly and
 * need no message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entity/KyEntityMessageReceiver.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyInformScoreMessage.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyLootTestWorld.h"
#include "game/profile/KyProfileManagerTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Keeps the decay fraction of every "InformScore" it hears.
class ScoreRecorder
{
public:
    // Answers as handled whatever arrives, but records a value only when GetScoreInfo finds score
    // data in the message, so other messages leave the list unchanged.
    int32_t HandleMessage(KyEntityMessage& message)
    {
        if (const KyInformScoreMessage::tInformScoreInfo* info = KyInformScoreMessage::GetScoreInfo(message))
            m_decays.push_back(info->decayFraction);
        return kMsgResultHandled;
    }
    std::vector<float> m_decays;
};

// Runs without the fixture, because the case needs the entity manager to be gone. The check after
// both calls shows that sending a score does not create a manager on the way.
TEST(KyInformScoreMessage, NothingIsSentWithoutAnEntityManager)
{
    KyEntityMgr::DestroyInstance();
    KyInformScoreMessage::InformScore(1, 0, 5, 1, 0.5f, KyEntityHandle());
    KyInformScoreMessage::InformMultiplierIncrease(2);
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);
}

// Owns the two-player world the score tests run in. The manager, the users and the services refer
// to one another by plain pointers, so the members' order and TearDown decide whether those
// pointers stay valid.
class KyProfilePerformanceScoreTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameServices::Get().m_userManager = &m_seats.m_users;
        for (int32_t i = 0; i < 2; ++i)
        {
            m_seats.m_profiles[i]->m_uuid.Create();
            m_seats.User(i)->SetNetworkPlayer(&m_players[i]);
            m_seats.User(i)->SetSessionPlayerIndex(i);
            m_entities[i] = new KyEntity();
            auto* control = new KyPlayerControlComponent();
            control->SetPlayerIndex(i);
            m_entities[i]->AddComponent(control);
            // The registration and the slot tie the entity handle to player index i, which matches
            // the control component and the session index set above. A score message carries just
            // the handle, so these indices have to agree for the points to reach profile i.
            KyGameEntityUtils::RegisterPlayerCharacter(m_entities[i]->GetHandle());
            KyGameEntityUtils::SetPlayerCharacterSlot(m_entities[i]->GetHandle(), i);
        }
        KyPerformanceScoreData data;
        // These round figures make the expected totals easy to follow: a score of 100 yields 100 *
        // 50% = 50 pending points, and a completed objective is worth 40 before any multiplier.
        data.playerScorePercent = 50.0f;
        data.completeObjective = 40.0f;
        data.performanceLevelCaps = {100.0f, 200.0f};
        SetData(data);
        m_manager = std::make_unique<KyGameUserProfileManager>(&m_seats.m_users, nullptr, &m_storage);
    }
    void TearDown() override
    {
        // The manager goes first, since it was given pointers to the users and the storage and
        // hears messages through the entity manager. The entities are released before the base
        // fixture is torn down.
        m_manager.reset();
        KyGameEntityUtils::ClearPlayerCharacters();
        for (KySmartPointer<KyEntity>& entity : m_entities)
            entity = nullptr;
        // m_players is declared after m_seats and so is destroyed before it; clearing the pointers
        // keeps the users from holding players that no longer exist.
        for (int32_t i = 0; i < 2; ++i)
            m_seats.User(i)->SetNetworkPlayer(nullptr);
        KyGameServices::Get().m_userManager = nullptr;
        EntityFixture::TearDown();
    }
    void SetData(const KyPerformanceScoreData& data)
    {
        m_loot.Design().GetPerformanceScoreDataManager()->SetData(data);
    }
    KyGameUserProfile& Profile(int32_t i) { return *m_seats.m_profiles[i]; }
    void Send(const char* name, float value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        Mgr()->SendMsgToSubscribers(message);
    }
    // The message carries the address of a local struct, so the data is valid just for the
    // duration of the send. A receiver has to copy what it wants to keep.
    void EndObjective(int32_t result)
    {
        KyInformEndObjectiveMessageData end;
        end.result = result;
        KyEntityMessage message(KyHash::Compute("InformEndCurrentObjective"));
        message.SetArgument<const KyInformEndObjectiveMessageData*>(&end);
        Mgr()->SendMsgToSubscribers(message);
    }

    KyLootTestWorld m_loot;
    KyProfileTestUsers m_seats{2};
    // Declared before m_players because both fake players store its address; the list has to be
    // built first and destroyed last.
    std::vector<KyFakeSend> m_sent;
    KyFakeNetPlayer m_players[2] = {{&m_sent, 1, true, true, "one"}, {&m_sent, 1, true, true, "two"}};
    KySmartPointer<KyEntity> m_entities[2];
    KyProfileFakeStorage m_storage;
    std::unique_ptr<KyGameUserProfileManager> m_manager;
};

TEST_F(KyProfilePerformanceScoreTest, TheDecayFractionIsClamped)
{
    ScoreRecorder recorder;
    auto* receiver = new KyEntityMessageReceiver<ScoreRecorder>(&recorder);
    // Holds a reference so that the receiver stays alive through the three sends.
    KySmartPointer<KyEntity> hold(receiver);
    receiver->Subscribe(KyHash::Compute("InformScore"));
    for (float decay : {-0.5f, 1.7f, 0.25f})
        KyInformScoreMessage::InformScore(10, 0, 5, 2, decay, KyEntityHandle());
    // One value lies below the range, one above and one inside: -0.5 becomes 0, 1.7 becomes 1, and
    // 0.25 passes unchanged. The clamp acts on the sending side, as the recorder stores what it
    // reads.
    EXPECT_EQ(recorder.m_decays, (std::vector<float>{0.0f, 1.0f, 0.25f}));
    // The receiver was given the address of the local recorder. Clearing it cuts the link before
    // the recorder goes out of scope, should the receiver live longer.
    receiver->SetOwner(nullptr);
}

TEST_F(KyProfilePerformanceScoreTest, ScoresGoToTheScorerOrToEveryPlayer)
{
    ASSERT_TRUE(m_manager->HasMessageReceiver());
    KyInformScoreMessage::tInformScoreInfo zero;
    KyEntityMessage message(KyHash::Compute("InformScore"));
    message.SetArgument<const KyInformScoreMessage::tInformScoreInfo*>(&zero);
    EXPECT_EQ(m_manager->HandleMessage(message), 2) << "an amount of 0 is not handled";

    // The third argument is the amount that counts here. The first one differs in the three calls
    // (100, 200, 300) and yet each call scores 100.
    KyInformScoreMessage::InformScore(100, 0, 100, 1, 0.0f, m_entities[0]->GetHandle());
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore, 50.0);
    EXPECT_DOUBLE_EQ(Profile(1).m_pendingScore, 0.0);
    EXPECT_EQ(Profile(0).m_currentMissionStats.score, 100u);
    EXPECT_EQ(Profile(0).m_runMissionStats.score, 100u);

    // An empty handle names no scorer, so both profiles gain 50: profile 0 goes from 50 to 100 and
    // profile 1 from 0 to 50.
    KyInformScoreMessage::InformScore(200, 0, 100, 1, 0.0f, KyEntityHandle());
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore, 100.0);
    EXPECT_DOUBLE_EQ(Profile(1).m_pendingScore, 50.0);

    // The multiplier scales the pending points on top of the percentage: 100 * 50% * 0.5 = 25,
    // which takes profile 1 from 50 to 75. The mission score ignores both factors and goes from
    // 100 to 200.
    Send("SetMultiplayerPerformancePointMultiplier", 0.5f);
    KyInformScoreMessage::InformScore(300, 0, 100, 1, 0.0f, m_entities[1]->GetHandle());
    EXPECT_DOUBLE_EQ(Profile(1).m_pendingScore, 75.0);
    EXPECT_EQ(Profile(1).m_currentMissionStats.score, 200u) << "the mission score counts in full";

    // Result 1 adds nothing, while result 2 pays the objective to both players. Just one halving
    // applies: 40 * 0.5 = 20, giving 100 + 20 = 120 and 75 + 20 = 95.
    EndObjective(1);
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore, 100.0);
    EndObjective(2);
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore, 120.0);
    EXPECT_DOUBLE_EQ(Profile(1).m_pendingScore, 95.0);

    // Loading a level drops pending points that were not yet added to the lifetime score.
    Mgr()->SendMsgToSubscribers(*std::make_unique<KyEntityMessage>(KyHash::Compute("InformLevelLoaded")));
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore, 0.0);
}

TEST_F(KyProfilePerformanceScoreTest, LevelsGainedAtTheEndOfAMissionBecomeRewards)
{
    // Works on a copy of the data from SetUp, so the level caps stay as they were and just the
    // reward list is new.
    KyPerformanceScoreData data = m_loot.Design().GetPerformanceScoreDataManager()->GetData();
    KyPerformanceRewardItem money;
    money.type = kPerformanceRewardLunchMoney;
    money.amount = 10;
    money.instance = true;
    data.rewardLevelItems.assign(6, money);
    SetData(data);
    // 100 points to the lifetime score: levels 2.0 to 4.0 on the caps 100, 200.
    Profile(0).m_lifetimeScore = 100.0;
    Profile(0).m_pendingScore = 400.0;
    Profile(1).m_lifetimeScore = 100.0;
    Profile(1).m_pendingScore = 50.0;
    // The pending points have to be in the lifetime score before rewards are applied, since the
    // rewards depend on the levels gained. Profile 0 gains two levels and gets 2 * 10 = 20;
    // profile 1 goes from 100 to 150, short of the next whole level, and gets nothing.
    m_manager->AddPendingPerformanceScores();
    EXPECT_DOUBLE_EQ(Profile(0).m_lifetimeScore, 500.0);
    m_manager->ApplyPerformanceLevelRewards();
    EXPECT_EQ(Profile(0).GetGrantedRewards().size(), 2u);
    EXPECT_EQ(Profile(0).m_currency, 20u);
    EXPECT_TRUE(Profile(1).GetGrantedRewards().empty());
    EXPECT_EQ(Profile(1).m_currency, 0u);
}

TEST_F(KyProfilePerformanceScoreTest, AnOwnedUnlockIsNotGrantedAgain)
{
    KyPerformanceRewardItem gun;
    gun.type = kPerformanceRewardGun;
    gun.id = "popper";
    gun.idHash = KyHash::Compute("popper");
    gun.unlock = true;
    gun.instance = true;
    // Starts at a value the call is not expected to give, so the 0 read below proves that the tier
    // was written.
    uint32_t tier = 9;
    const int32_t guns = Profile(0).GetInventory().GetGunCount();
    // The return codes tell the refusals apart: 4 without a loot manager, 3 for a gun the profile
    // already has. The gun count stays the same after both.
    EXPECT_EQ(KyGameUserProfileManager::AddPerformanceReward(nullptr, gun, 1, 0, Profile(0), tier), 4);
    EXPECT_EQ(KyGameUserProfileManager::AddPerformanceReward(&m_loot.Loot(), gun, 1, 0, Profile(0), tier), 3);
    EXPECT_EQ(tier, 0u);
    EXPECT_EQ(Profile(0).GetInventory().GetGunCount(), guns);

    KyPerformanceRewardGain gain;
    gain.type = kPerformanceRewardGun;
    // A gun cannot serve as a maximum-level reward and is refused, whereas coins are paid by
    // amount: 0 + 3 = 3.
    EXPECT_FALSE(KyGameUserProfileManager::AddPerformanceMaxReward(&m_loot.Loot(), gain, 1, 0, Profile(0), tier));
    gain.type = kPerformanceRewardMothershipCoin;
    gain.amount = 3;
    EXPECT_TRUE(KyGameUserProfileManager::AddPerformanceMaxReward(&m_loot.Loot(), gain, 1, 0, Profile(0), tier));
    EXPECT_EQ(Profile(0).m_mothershipCoins, 3u);
}

TEST_F(KyProfilePerformanceScoreTest, ALootBoxItemBelongsToTheProfileLevelAndIndex)
{
    // With a single drop entry the generated item is a boost, which the lambda relies on when it
    // calls AsBoost and reads the first modifier.
    m_loot.SetDropWeights({{KyStringFixed<64>("boost"), 1.0f, KyInventoryItem::kBoost}});
    // Reduces an item to a string of name, stat and value, so that two generated items can be
    // compared as a whole.
    auto make = [&](int32_t profile, uint32_t level, uint32_t index) {
        KyInventoryItem item;
        EXPECT_TRUE(KyGameUserProfileManager::GenerateLootBoxItemReward(&m_loot.Loot(), Profile(profile), 0, level,
                                                                        level, 0, index, item));
        return std::string(KyInventoryUtils::GetItemName(item).CStr()) + " " +
               std::to_string(item.AsBoost()->modifiers[0].stat) + " " +
               std::to_string(item.AsBoost()->modifiers[0].GetFloat());
    };
    // Both profiles get the same number of completed levels, so a difference between their items
    // has to come from the profiles themselves.
    Profile(0).m_levelsCompleted = 3;
    Profile(1).m_levelsCompleted = 3;
    const auto first = make(0, 5, 0);
    EXPECT_EQ(make(0, 5, 0), first);
    EXPECT_NE(make(0, 5, 1), first);
    EXPECT_NE(make(1, 5, 0), first);
    // Generation leaves no override generator behind; one left on the stack would steer later loot
    // draws.
    EXPECT_EQ(m_loot.Loot().GetOverrideGeneratorDepth(), 0);
    KyInventoryItem item;
    EXPECT_FALSE(KyGameUserProfileManager::GenerateLootBoxItemReward(nullptr, Profile(0), 0, 5, 5, 0, 0, item));
}
}  // namespace

TEST_F(KyProfilePerformanceScoreTest, AtALevelsEndHeartsAreScoredOrThrownAwayInABonusLevel)
{
    m_seats.User(1)->SetNetworkPlayer(nullptr);  // no local network player: not settled here
    Profile(0).m_currentMissionStats.heartsPending = 3;
    Profile(1).m_currentMissionStats.heartsPending = 2;
    const double before = Profile(0).m_pendingScore;
    // Three pending hearts at 10 points give 30. The hearts then move from pending to counted, in
    // the mission and the run statistics alike, so a second settlement would not pay them again.
    KyGameUserProfileUtils::SettleLevelHeartsForLocalUsers(false, 10.0f);
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore - before, 30.0);
    EXPECT_EQ(Profile(0).m_currentMissionStats.heartsPending, 0u);
    EXPECT_EQ(Profile(0).m_currentMissionStats.heartsCounted, 3u);
    EXPECT_EQ(Profile(0).m_runMissionStats.heartsCounted, 3u);
    EXPECT_EQ(Profile(1).m_currentMissionStats.heartsPending, 2u) << "a user without a local player is skipped";

    // A bonus level throws the pending hearts away with their pickups.
    Profile(0).m_currentMissionStats.heartsPending = 4;
    ASSERT_TRUE(Profile(0).GetInventory().AddHeartPickup(KyInventoryItem()));
    // The score stays at +30 and the counted hearts at 3: the four pending ones are cleared
    // without being paid or counted.
    KyGameUserProfileUtils::SettleLevelHeartsForLocalUsers(true, 10.0f);
    EXPECT_DOUBLE_EQ(Profile(0).m_pendingScore - before, 30.0);
    EXPECT_EQ(Profile(0).m_currentMissionStats.heartsPending, 0u);
    EXPECT_EQ(Profile(0).m_currentMissionStats.heartsCounted, 3u);
    EXPECT_EQ(Profile(0).GetInventory().GetHeartPickupCount(), 0);
}
