/*
 * Tests the AI director by sending it entity messages and reading back the result code, the answer
 * written into the message and the director's own state. Messages travel two ways:
 * SendMsgToSubscribers reaches only entities subscribed to the id, while SendToDirector addresses
 * the director itself, and several tests depend on that difference. Some requests take effect at
 * once and others wait for the next PostTick. Settings such as categories and helpful characters
 * are filled in before NewDirector, so the director starts with them.
 */
#include "game/actors/KyAiDirectorComponent.h"

#include <gtest/gtest.h>

#include "game/data/KyGameSessionIdRegistry.h"
#include "game/camera/KyGameplayCameraSettings.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"

using namespace KyAiDirectorTest;

namespace
{
// Names are hashed into message ids by Id. The length is compared with the component's own count
// at compile time, so a subscription added there without a name here stops the build.
constexpr const char* kSubscribed[] = {
    "LevelStart", "PostTick", "EnemyRemoved", "InformDeltaEnemyHp", "RequestTriggerEnemySpawnRule",
    "RequestTriggerSpecialEnemySpawnRule", "RequestTriggerSpawnRuleTimer", "RequestSpawnEnemyCategory",
    "RemoveSpawnRuleInstance", "InformScore", "ApplyLevelModifier", "RequestSpawnEnemy",
    "RequestSpreadOutFromOtherEnemiesDestination", "NotifyOfAiMoving", "RequestStartTaggingObjectiveTargetEnemies",
    "RequestStopTaggingObjectiveTargetEnemies", "RequestKillAllEnemies", "RequestDisableSpawnEnemies",
    "InformEnemyCharacterCreated", "SetEnemyCategoryBlacklist", "RequestEnemiesUseLocalCreateRemoveNetworkIdRange",
    "SetMultiplayerEnemyHealthPercentage", "SetMultiplayerEnemyPerfLevelRangesHealthPercent",
    "SetGangedUpOnHealthMultiplierMessage", "SetMultiplayerDeltaEnemyCap", "SetMultiplayerEnemySpawnRateAcceleration",
    "SetMultiplayerBossHealthPercentage", "SetMultiplayerBossDeltaDamagePercentage",
    "SetMultiplayerEnemyDeltaDamagePercentage", "GameModeChanged", "AllIntelPapersGathered",
    "GetAllRegisteredEnemyHandles", "ObjectiveCompleteImmediate", "QueryLifeformTypeFromAICategory",
    "PlayerStatsRequestAggressionLevel", "CalculateSpawnRuleNumEnemies",
    "GetKillWaveSlotAmountForSpawnRuleEnemyCategory", "AiDirector.GetPlayerGroupPosition",
    "AiDirector.GetPlayerGroupVelocity", "AiDirector.SpawnHelpfulAI", "AiDirector.EnableAggression",
    "AiDirector.RemoveEnemiesFromStaggerList", "Ai.EngageLull", "RequestStorySpawnEnemyCategory",
    "RequestAllEnemiesRetreat", "ClearOutSpawnCooldownTimer", "QueryFlyerFromAiCategory",
    "DoesSpawnRuleInvolveTheGeneral", "InformGameplayCameraSettingsChanged", "CleanSpawnQueue",
    "AiDirector.IsSpawningAllowed", "AiDirector.RemoteHostActivateSpawnRule"};

class AiDirectorTest : public DirectorFixture
{
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // Two categories that differ on purpose: grunt carries a lifeform and jumper is a flyer,
        // so each query has one entry with a distinctive answer.
        KyAiEnemyCategory grunt;
        grunt.name = "grunt";
        grunt.lifeform = "robotic";
        KyAiEnemyCategory jumper;
        jumper.name = "jumper";
        jumper.isflyer = true;
        m_settings.categories = {grunt, jumper};
    }

    uint32_t Id(const char* name) { return KyHash::Compute(name); }
};
}  // namespace

TEST_F(AiDirectorTest, PostInitializeSubscribesTheListedIdsAndRemovalDropsThem)
{
    static_assert(sizeof(kSubscribed) / sizeof(kSubscribed[0]) == KyAiDirectorComponent::kSubscribedCount);
    NewDirector();
    for (const char* name : kSubscribed)
        EXPECT_TRUE(Mgr()->IsSubscribed(m_utility->GetHandle(), Id(name))) << name;
    // The director answers both of these ids when addressed directly, but it must not be
    // subscribed to them.
    for (const char* name : {"EnableRegularSpawns", "Ai.QueryLullActive"})
        EXPECT_FALSE(Mgr()->IsSubscribed(m_utility->GetHandle(), Id(name))) << name;
    EXPECT_EQ(m_director->GetSlotCap(), 4u);
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 7u);
    ASSERT_EQ(m_director->GetCategories().size(), 2u);

    // The handle is copied first, so the checks after RemoveEntity do not have to read through the
    // entity.
    const KyEntityHandle utility = m_utility->GetHandle();
    m_director->RemoveEntity();
    for (const char* name : kSubscribed)
        EXPECT_FALSE(Mgr()->IsSubscribed(utility, Id(name))) << name;
}

TEST_F(AiDirectorTest, RegularSpawnsAndLullQueryAnswerOnlyWhenSentToTheDirector)
{
    NewDirector();
    KyEntityMessage broadcast(Id("EnableRegularSpawns"));
    broadcast.SetArgument(false);
    Mgr()->SendMsgToSubscribers(broadcast);
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 7u);

    KyEntityMessage direct(Id("EnableRegularSpawns"));
    direct.SetArgument(false);
    EXPECT_EQ(SendToDirector(direct), kMsgResultHandled);
    // Switching regular spawns off clears the bit of value 2 alone: 7 becomes 5.
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 5u);

    KyEntityMessage lull(Id("Ai.QueryLullActive"));
    // The argument carries the answer as well. It starts as true, so it staying true after the
    // broadcast shows that nobody replied, and false after the direct send shows that the director
    // did.
    lull.SetArgument(true);
    Mgr()->SendMsgToSubscribers(lull);
    EXPECT_TRUE(lull.GetArgument<bool>());
    EXPECT_EQ(SendToDirector(lull), kMsgResultHandled);
    EXPECT_FALSE(lull.GetArgument<bool>());
}

TEST_F(AiDirectorTest, FirstPostTickSetsTheDepthOnce)
{
    NewDirector();
    EXPECT_TRUE(m_director->IsDepthPending());
    EXPECT_NE(m_utility->GetDepth(), 100000);
    PostTick();
    EXPECT_EQ(m_utility->GetDepth(), 100000);
    EXPECT_FALSE(m_director->IsDepthPending());
    // A depth set later by someone else must survive, so the second PostTick may not write 100000
    // again.
    m_utility->SetDepth(5);
    PostTick();
    EXPECT_EQ(m_utility->GetDepth(), 5);
}

TEST_F(AiDirectorTest, AiBrainNamesBecomeIdsOneToTwentyThreeOfCategoryOne)
{
    KyGameSessionIdRegistry registry;
    KyAiDirectorComponent::RegisterAiBrainIds(registry);
    // Numbering starts at 1, so with 23 names the last id is 23. Nothing may land in category 0.
    EXPECT_EQ(registry.GetCount(1), 23u);
    EXPECT_STREQ(registry.GetStringFromU8Id(1, 1), "fbiai");
    EXPECT_STREQ(registry.GetStringFromU8Id(1, 6), "fbivanai");
    EXPECT_STREQ(registry.GetStringFromU8Id(1, 21), "storyai");
    EXPECT_STREQ(registry.GetStringFromU8Id(1, 23), "alienai");
    EXPECT_EQ(registry.GetU8IdFromString(1, "bustletronai"), 18);
    EXPECT_EQ(registry.GetCount(0), 0u);
}

TEST_F(AiDirectorTest, CleanSpawnQueueKeepsEachEntityOnce)
{
    NewDirector();
    Enemy* enemy = NewEnemy(0.0f, 0.0f);
    KyEntityMessage first(Id("CleanSpawnQueue"));
    first.SetArgument(enemy->Handle());
    EXPECT_EQ(SendToDirector(first), kMsgResultHandled);
    KyEntityMessage second(Id("CleanSpawnQueue"));
    // The second handle shares the enemy's index and differs in its other part. It still counts as
    // the same entity, so the queue stays at one entry and the reply is kMsgResultNoMatch.
    second.SetArgument(KyEntityHandle(enemy->Handle().GetIndex(), 77));
    EXPECT_EQ(SendToDirector(second), kMsgResultNoMatch);
    EXPECT_EQ(m_director->GetCleanSpawnQueue().size(), 1u);
}

TEST_F(AiDirectorTest, OnlyTheLastDisableRequestOfAFrameApplies)
{
    NewDirector();
    for (uint32_t flags : {1u, 4u})
    {
        KyEntityMessage disable(Id("RequestDisableSpawnEnemies"));
        disable.SetArgument(flags);
        Mgr()->SendMsgToSubscribers(disable);
    }
    // Requests are held until PostTick, so the flags are unchanged here. The later request
    // replaces the earlier one: clearing 4 from 7 gives 3, whereas applying both 1 and 4 would
    // have given 2.
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 7u);
    PostTick();
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 3u);
    PostTick();
    EXPECT_EQ(m_director->GetSpawnAllowedFlags(), 3u);
}

TEST_F(AiDirectorTest, NullPayloadsAreRefusedNotReadThrough)
{
    NewDirector();
    KyEntityMessage camera(Id("InformGameplayCameraSettingsChanged"));
    camera.SetArgument<KyGameplayCameraSettings*>(nullptr);
    // A missing pointer is answered with kMsgResultNotHandled, whether it is the input in the
    // argument or the place for the answer in the result. The last query, with both present, shows
    // that the same message works otherwise.
    EXPECT_EQ(SendToDirector(camera), kMsgResultNotHandled);

    bool flyer = false;
    KyEntityMessage noName(Id("QueryFlyerFromAiCategory"));
    noName.SetArgument<const KyStringFixed<64>*>(nullptr);
    noName.SetResult<bool*>(&flyer);
    EXPECT_EQ(SendToDirector(noName), kMsgResultNotHandled);
    const KyStringFixed<64> jumper("jumper");
    KyEntityMessage noAnswer(Id("QueryFlyerFromAiCategory"));
    noAnswer.SetArgument<const KyStringFixed<64>*>(&jumper);
    noAnswer.SetResult<bool*>(nullptr);
    EXPECT_EQ(SendToDirector(noAnswer), kMsgResultNotHandled);

    KyEntityMessage query(Id("QueryFlyerFromAiCategory"));
    query.SetArgument<const KyStringFixed<64>*>(&jumper);
    query.SetResult<bool*>(&flyer);
    EXPECT_EQ(SendToDirector(query), kMsgResultHandled);
    EXPECT_TRUE(flyer);
}

TEST_F(AiDirectorTest, QueriesOfSpawningAndCategories)
{
    NewDirector();
    bool allowed = false;
    KyEntityMessage ask(Id("AiDirector.IsSpawningAllowed"));
    // Here the argument points to where the answer goes, and the result carries the flags being
    // asked about.
    ask.SetArgument<bool*>(&allowed);
    ask.SetResult(uint32_t(2));
    EXPECT_EQ(SendToDirector(ask), kMsgResultHandled);
    EXPECT_TRUE(allowed);
    // Asking about no flags matches nothing, yet the answer is still written: allowed was true
    // from the first question and becomes false.
    ask.SetResult(uint32_t(0));
    EXPECT_EQ(SendToDirector(ask), kMsgResultNoMatch);
    EXPECT_FALSE(allowed);

    const KyStringFixed<64> grunt("grunt");
    KyStringFixed<64> lifeform;
    KyEntityMessage life(Id("QueryLifeformTypeFromAICategory"));
    life.SetArgument<const KyStringFixed<64>*>(&grunt);
    life.SetResult<KyStringFixed<64>*>(&lifeform);
    EXPECT_EQ(SendToDirector(life), kMsgResultHandled);
    EXPECT_STREQ(lifeform.CStr(), "robotic");

    const std::vector<uint32_t> blacklist = {KyHash::Compute("grunt")};
    KyEntityMessage black(Id("SetEnemyCategoryBlacklist"));
    black.SetArgument<const std::vector<uint32_t>*>(&blacklist);
    // The blacklist holds hashed names and takes the matching categories out of the director's
    // list, so grunt disappears and jumper moves to index 0.
    Mgr()->SendMsgToSubscribers(black);
    ASSERT_EQ(m_director->GetCategories().size(), 1u);
    EXPECT_STREQ(m_director->GetCategories()[0].name.CStr(), "jumper");

    Math::KyVector2 untouched(3.0f, 4.0f);
    KyEntityMessage group(Id("AiDirector.GetPlayerGroupPosition"));
    // A null place for the answer is accepted here and reported as handled, unlike the flyer
    // query, which refuses one.
    group.SetArgument<Math::KyVector2*>(nullptr);
    EXPECT_EQ(SendToDirector(group), kMsgResultHandled);
    group.SetArgument<Math::KyVector2*>(&untouched);
    EXPECT_EQ(SendToDirector(group), kMsgResultHandled);
    // Despite its name, the vector is written to: its x goes from 3 to 0.
    EXPECT_EQ(untouched.x, 0.0f);
}

// The group's place and motion, asked of every subscriber, come to the
// director alone: its neighbours on the utility entity never see them, and
// once the director leaves the entity they reach the rest again.
TEST_F(AiDirectorTest, TheGroupQuestionsComeToTheDirectorAlone)
{
    NewDirector();
    std::vector<uint32_t> heard;
    auto* neighbour = new Recording("neighbour", 0);
    // The neighbour records what it hears and reports it as not handled, so it does not claim a
    // message meant for others.
    neighbour->m_onMessage = [&heard](KyEntityMessage& m) {
        heard.push_back(m.GetId());
        return int32_t(kMsgResultNotHandled);
    };
    m_utility->AddComponent(neighbour);

    for (const char* name : {"AiDirector.GetPlayerGroupPosition", "AiDirector.GetPlayerGroupVelocity"})
    {
        // A start value other than zero lets the zeros below prove that the director wrote an
        // answer.
        Math::KyVector2 answer(3.0f, 4.0f);
        KyEntityMessage ask(Id(name));
        ask.SetArgument<Math::KyVector2*>(&answer);
        Mgr()->SendMsgToSubscribers(ask);
        EXPECT_EQ(answer.x, 0.0f) << name;
        EXPECT_EQ(answer.y, 0.0f) << name;
    }
    EXPECT_TRUE(heard.empty());
    // A different broadcast does reach the neighbour, which shows that the empty list above is due
    // to the group questions and not to a neighbour that hears nothing.
    KyEntityMessage other(Id("AiDirector.IsSpawningAllowed"));
    Mgr()->SendMsgToSubscribers(other);
    EXPECT_EQ(heard, std::vector<uint32_t>{Id("AiDirector.IsSpawningAllowed")});

    heard.clear();
    const uint32_t position = Id("AiDirector.GetPlayerGroupPosition");
    m_utility->RemoveComponent(m_director);
    // The pointer is cleared so that nothing later uses the removed component.
    m_director = nullptr;
    // The entity is subscribed by hand, so the message arrives even if the director's subscription
    // left with it.
    Mgr()->SubscribeToMsg(m_utility->GetHandle(), position);
    KyEntityMessage ask(position);
    Mgr()->SendMsgToSubscribers(ask);
    EXPECT_EQ(heard, std::vector<uint32_t>{position});
}

TEST_F(AiDirectorTest, SpecialRuleRequestsNeedTheHostAndTheFlag)
{
    NewDirector();
    KyAiDirectorComponent::RequestSpawnInfo info;
    info.ruleName = "ambush";
    KyEntityMessage request(Id("RequestTriggerSpecialEnemySpawnRule"));
    request.SetArgument<KyAiDirectorComponent::RequestSpawnInfo*>(&info);
    m_users.m_host = false;
    // The same named request is turned down or accepted depending only on whether this machine is
    // the host. As host, a request without a rule name gets a third reply, kMsgResultNoMatch.
    EXPECT_EQ(SendToDirector(request), kMsgResultNotHandled);
    m_users.m_host = true;
    EXPECT_EQ(SendToDirector(request), kMsgResultHandled);
    KyAiDirectorComponent::RequestSpawnInfo unnamed;
    request.SetArgument<KyAiDirectorComponent::RequestSpawnInfo*>(&unnamed);
    EXPECT_EQ(SendToDirector(request), kMsgResultNoMatch);
}

TEST_F(AiDirectorTest, NewHostCollectsEnemiesWithoutRegisteringOneTwice)
{
    NewDirector();
    Enemy* known = NewEnemy(0.0f, 0.0f);
    Enemy* other = NewEnemy(1.0f, 0.0f);
    // Set before registering, because the director takes the slot count from the enemy at that
    // moment.
    known->slots = 2.0f;
    m_director->RegisterActiveEnemy(KyHash::Compute("grunt"), known->Handle());
    ASSERT_EQ(m_director->GetActiveEnemies().size(), 1u);
    EXPECT_EQ(m_director->GetActiveEnemies()[0].slotsTaken, 2.0f);

    // Both enemies report themselves as enemy common components do.
    for (Enemy* enemy : {known, other})
    {
        Mgr()->SubscribeToMsg(enemy->Handle(), Id("AiDirector.CollectActiveEnemies"));
        // The enemy is captured by value, since the loop variable is gone by the time the message
        // arrives. The reply is pushed into the vector the message points to.
        enemy->answers->m_onMessage = [enemy](KyEntityMessage& m) {
            if (auto* list = m.GetArgument<std::vector<KyAiDirectorComponent::tCollectEnemyInfo>*>())
                list->push_back({enemy->Handle(), KyHash::Compute("grunt"), enemy == nullptr ? 0.0f : 1.5f});
            return int32_t(kMsgResultHandled);
        };
    }
    // A host that is some other machine must not make this director collect anything, so the list
    // stays at one.
    KyGameUserBase remote;
    remote.m_local = false;
    m_director->OnNewHost(&remote);
    EXPECT_EQ(m_director->GetActiveEnemies().size(), 1u);

    KyGameUserBase local;
    m_director->OnNewHost(&local);
    // Called twice so that a second collection would show up as duplicates if enemies already
    // listed were added again.
    m_director->OnNewHost(&local);
    ASSERT_EQ(m_director->GetActiveEnemies().size(), 2u);
    // The known enemy also reports 1.5, but keeps the 2 it was registered with; only the newcomer
    // takes its reported value.
    EXPECT_EQ(m_director->GetActiveEnemies()[0].slotsTaken, 2.0f);
    EXPECT_EQ(m_director->GetActiveEnemies()[1].handle.GetIndex(), other->Handle().GetIndex());
    EXPECT_EQ(m_director->GetActiveEnemies()[1].slotsTaken, 1.5f);
    EXPECT_EQ(m_director->GetRetreatCheckMode(), 1);
}

TEST_F(AiDirectorTest, HelpfulAiNeedsAKnownNameAndAnswersEvenWhenNothingIsCreated)
{
    KyAiNamedCharacter helper;
    helper.name = "medic";
    helper.character = "medic_character";
    m_settings.helpfulai = {helper};
    NewDirector();
    simpleSpawnStruct spawn;
    spawn.name = "stranger";
    KyEntityMessage message(Id("AiDirector.SpawnHelpfulAI"));
    message.SetArgument<const simpleSpawnStruct*>(&spawn);
    // A marker value that shows whether an id was written into the result.
    message.SetResult(int32_t(-5));
    EXPECT_EQ(SendToDirector(message), kMsgResultNoMatch);
    spawn.name = "";
    EXPECT_EQ(SendToDirector(message), kMsgResultNoMatch);
    // Without a level to build from, nothing is created: handled, id untouched.
    spawn.name = "Medic";
    EXPECT_EQ(SendToDirector(message), kMsgResultHandled);
    EXPECT_EQ(message.GetResult<int32_t>(), -5);
}
