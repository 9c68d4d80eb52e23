#include "game/flow/KyGameManager.h"

#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// The game's start-up as the engine drives it, without a window: the game
// manager's initialisation must leave the entity system ready for entities.
class GameManagerStartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start from nothing, as the program does.
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
    }
    void TearDown() override
    {
        KyGameManager::OnShutdown();
        EXPECT_EQ(KyCollisionMaterialLibrary::GetInstance(), nullptr);
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
    }
};

TEST_F(GameManagerStartUpTest, EntitiesBuiltAfterInitialisationReceiveMessages)
{
    ASSERT_TRUE(KyGameManager::GetInstance()->IsInitialized());
    EXPECT_EQ(KyEntityReferenceTable::GetInstance()->GetSlotCount(), 65536);
    EXPECT_NE(KyCollisionMaterialLibrary::GetInstance(), nullptr) << "the collision component reads it";

    KyEntity* entity = new KyEntity();
    auto* component = new KyEntityTest::RecordingComponent("a", 0);
    int received = 0;
    component->m_onMessage = [&received](KyEntityMessage&) {
        ++received;
        return kMsgResultHandled;
    };
    entity->AddComponent(component);
    ASSERT_TRUE(entity->IsAlive());

    KyEntityMessage message(KyHash::Compute("StartUpPing"));
    EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(entity->GetHandle(), message), kMsgResultHandled);
    KyEntityMgr::GetInstance()->PostMsg(entity->GetHandle(), message);
    KyEntityMgr::GetInstance()->ProcessPostedMsgs();
    EXPECT_EQ(received, 2);

    // Entities of the network id ranges the start-up declared get their ids.
    EXPECT_TRUE(KyEntityMgr::GetInstance()->DetermineEntityNetworkIdForEntity("DynamicEntities", entity));
    EXPECT_EQ(entity->GetNetworkId(), 5001);
}
}  // namespace

// The game manager holds two delegate sets it never fires itself: the first
// forgets the invite pair, the second stops the game's audio.
TEST(GameManagerDelegateSetsTest, TheFirstSetForgetsTheInvitePairAndTheSecondHoldsTheAudioStop)
{
    KyGameManager game;
    int32_t user = 0;
    int32_t platform = 0;
    game.SetInviteUsers(reinterpret_cast<KyGameUserBase*>(&user), &platform);
    EXPECT_EQ(game.GetFirstDelegateSet().Count(), 1u);
    game.GetFirstDelegateSet().Invoke();
    KyGameUserBase* inviteUser = nullptr;
    void* invitePlatform = &platform;
    game.GetInviteUsers(inviteUser, invitePlatform);
    EXPECT_EQ(inviteUser, nullptr);
    EXPECT_EQ(invitePlatform, nullptr);
    EXPECT_EQ(game.GetSecondDelegateSet().Count(), 1u);
    game.GetSecondDelegateSet().Invoke();  // without an audio manager: nothing to stop
    EXPECT_TRUE(game.GetSecondDelegateSet().Remove(&KyGameManager::StopGameAudioDelegate, &game));
}
