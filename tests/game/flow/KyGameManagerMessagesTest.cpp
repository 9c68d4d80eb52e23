/*
 * Puts questions to the game manager's message receiver by three routes: the static
 * KyRewardMessage queries, the entity manager's broadcast to subscribers and direct HandleMessage
 * calls. The fixture installs its own design data before it creates the receiver, so the expected
 * answers follow from the lists built there. Rewards are compared by display name, which the
 * fixture sets to the text their id is hashed from.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyRewardMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/flow/KyGameManager.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/data/KyRewardDataManager.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// The game manager's receiver over design data with three reward lists.
class GameManagerMessagesTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        for (const char* name : {"gold", "heart", "gem"})
        {
            KyRewardData reward;
            reward.id = KyHash::Compute(name);
            reward.display = name;
            m_design.GetRewardDataManager()->AddRewardData(reward);
        }
        AddList("chest", {"gold", "heart", "gem"});
        // No reward is added under "missing" or "lost", so this list has two ids but one reward
        // that resolves, and "holes" has none.
        AddList("one", {"missing", "heart"});
        AddList("holes", {"missing", "lost"});
        m_game = KyGameManager::GetInstance();
        m_game->CreateMessageReceiver();
    }
    void TearDown() override
    {
        // The order reverses SetUp: the receiver goes while the game manager still exists, and the
        // design instance is cleared before the m_design member dies. One test has already
        // destroyed the receiver by now, so a second call has to be harmless.
        m_game->DestroyMessageReceiver();
        KyGameManager::DestroyInstance();
        KyGameDesignData::SetInstance(nullptr);
        EntityFixture::TearDown();
    }
    void AddList(const char* name, std::vector<const char*> ids)
    {
        KyRewardListData list;
        list.id = KyHash::Compute(name);
        list.name = name;
        for (const char* id : ids)
            list.rewardIds.emplace_back(id);
        m_design.GetRewardDataManager()->AddRewardList(list);
    }
    // A keepAll of 1 gives every reward that resolves, in list order; 0 gives one, picked by the
    // seed.
    static std::vector<std::string> Dispense(const char* list, uint32_t keepAll, uint32_t seed)
    {
        std::vector<KyRewardData> rewards;
        KyRewardMessage::PopulateRewardDispenser(KyHash(list), keepAll, seed, rewards);
        std::vector<std::string> names;
        for (const KyRewardData& reward : rewards)
            names.emplace_back(reward.display.CStr());
        return names;
    }

    KyGameDesignData m_design;
    KyGameManager* m_game = nullptr;
};

TEST_F(GameManagerMessagesTest, TheEntityLayersRewardQueriesAreAnswered)
{
    EXPECT_EQ(KyRewardMessage::GetRewardCountFromRewardListId(KyHash("chest")), 3);
    EXPECT_EQ(KyRewardMessage::GetRewardCountFromRewardListId(KyHash("nothing")), 0);
    // Indexes start at 0, so 1 is the second entry.
    EXPECT_STREQ(KyRewardMessage::PopulateRewardSingleItem(KyHash("chest"), 1).display.CStr(), "heart");
    // An index past the list gives its last reward.
    EXPECT_STREQ(KyRewardMessage::PopulateRewardSingleItem(KyHash("chest"), 40).display.CStr(), "gem");

    EXPECT_EQ(Dispense("chest", 1, 5), (std::vector<std::string>{"gold", "heart", "gem"}));
    // Only one reward is left once the unresolved id is dropped, and any draw modulo 1 is 0, so
    // the seed has no influence.
    EXPECT_EQ(Dispense("one", 0, 5), (std::vector<std::string>{"heart"}));
    EXPECT_TRUE(Dispense("holes", 1, 5).empty());
    for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu})
    {
        // One seed, one reward: MT19937 seeded with it, masked, modulo the count.
        KyRandNumGenerator<KyRandomSeed> generator;
        generator.Reseed(seed);
        const char* names[] = {"gold", "heart", "gem"};
        // The mask clears the top bit before the modulo, and that changes the pick: a draw of
        // 0x80000004 becomes 4, and 4 % 3 = 1 gives "heart", while unmasked it would give 0,
        // "gold".
        const std::vector<std::string> expected{names[(generator.NextUInt32() & 0x7FFFFFFFu) % 3u]};
        EXPECT_EQ(Dispense("chest", 0, seed), expected) << seed;
        // Repeating the call shows that no generator state carries over from one query to the
        // next.
        EXPECT_EQ(Dispense("chest", 0, seed), expected) << seed;
    }
}

TEST_F(GameManagerMessagesTest, LevelFlagCameraAndUnknownIds)
{
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    EXPECT_EQ(m_game->HandleMessage(start), kMsgResultHandled);
    EXPECT_TRUE(m_game->IsLevelRunning());
    KyEntityMessage end(KyHash::Compute("LevelEnd"));
    // Sent as a broadcast, this also proves that the receiver is subscribed to the message.
    Mgr()->SendMsgToSubscribers(end);
    EXPECT_FALSE(m_game->IsLevelRunning());

    // No camera manager: the slot is left alone, and the query still counts as handled.
    KyCameraOrthographic* const marker = reinterpret_cast<KyCameraOrthographic*>(uintptr_t(0x40));
    // The marker address is only compared, never dereferenced. Being non-null, it would reveal a
    // handler that wrote null into the slot.
    KyCameraOrthographic* camera = marker;
    KyEntityMessage query(KyHash::Compute("QueryActiveCamera"));
    query.SetResult<KyCameraOrthographic**>(&camera);
    EXPECT_EQ(m_game->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(camera, marker);

    KyEntityMessage settings(KyHash::Compute("QueryGlobalSettings"));
    EXPECT_EQ(m_game->HandleMessage(settings), kMsgResultHandled);
    // This answer comes back in the message's own argument, whereas the camera query passes the
    // address of a slot to fill.
    EXPECT_EQ(settings.GetArgument<KyGlobalSettings*>(), m_design.GetGlobalSettings());
    KyEntityMessage other(KyHash::Compute("LevelStartish"));
    EXPECT_EQ(m_game->HandleMessage(other), kMsgResultNotHandled);
}

TEST_F(GameManagerMessagesTest, AfterShutdownBeganTheReceiverAnswersNotHandled)
{
    // This reference keeps the receiver object alive after the game manager lets go of it, so it
    // can still be called below.
    KySmartPointer<KyEntity> receiver(m_game->GetMessageReceiver());
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    EXPECT_EQ(receiver->HandleMessage(start), kMsgResultHandled);
    m_game->DestroyMessageReceiver();
    EXPECT_EQ(receiver->HandleMessage(start), kMsgResultNotHandled);
    // The design data still holds "chest", so the 0 comes from the receiver no longer answering.
    EXPECT_EQ(KyRewardMessage::GetRewardCountFromRewardListId(KyHash("chest")), 0);
}
}  // namespace
