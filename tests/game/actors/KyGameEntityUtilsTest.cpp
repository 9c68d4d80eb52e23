#include "game/actors/KyGameEntityUtils.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/KyRandNumManager.h"
#include "game/actors/KyGameServices.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;

namespace
{
// Player characters that put themselves forward as FBI targets.
class FbiTargetTest : public EntityFixture
{
protected:
    void TearDown() override
    {
        KyRandNumManager::DestroyInstance();
        EntityFixture::TearDown();
    }

    KyEntityHandle AddCandidate(uint32_t weight)
    {
        auto* player = new KyEntity();
        auto* control = new RecordingComponent("control", 0);
        control->m_onMessage = [player, weight](KyEntityMessage& m) {
            m.GetArgument<KyFbiTargetCandidateList*>()->push_back({player->GetHandle(), weight});
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(control);
        Mgr()->SubscribeToMsg(player->GetHandle(), KyHash::Compute("FindFbiTargetEntities"));
        return player->GetHandle();
    }

    uint32_t Draws() { return KyRandNumManager::GetInstance()->GetDrawCount(); }
};
}  // namespace

TEST_F(FbiTargetTest, NoneOrOneCandidateDrawsNothing)
{
    EXPECT_TRUE(KyGameEntityUtils::ChooseFbiTarget().IsNull());
    const KyEntityHandle only = AddCandidate(100);
    const uint32_t before = Draws();
    EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget(), only);
    EXPECT_EQ(Draws(), before);
}

TEST_F(FbiTargetTest, OnlyTheFirstEightTakePartAndEveryPeerChoosesAlike)
{
    std::vector<KyEntityHandle> players;
    for (int i = 0; i < 9; ++i)
        players.push_back(AddCandidate(100));
    std::set<int32_t> chosen;
    for (int round = 0; round < 400; ++round)
    {
        const uint32_t before = Draws();
        const KyEntityHandle target = KyGameEntityUtils::ChooseFbiTarget();
        EXPECT_EQ(Draws(), before + 1);
        chosen.insert(target.GetIndex());
    }
    EXPECT_EQ(chosen.count(players[8].GetIndex()), 0u);
    EXPECT_EQ(chosen.size(), 8u);

    // Two machines with the same seed make the same choices in the same order.
    auto sequence = [&]() {
        KyRandNumManager::GetInstance()->Reseed(4242);
        std::vector<int32_t> picks;
        for (int i = 0; i < 16; ++i)
            picks.push_back(KyGameEntityUtils::ChooseFbiTarget().GetIndex());
        return picks;
    };
    EXPECT_EQ(sequence(), sequence());
}

TEST_F(FbiTargetTest, ZeroWeightsAreNeverChosenUnlessAllAreZero)
{
    AddCandidate(0);
    const KyEntityHandle weighted = AddCandidate(5);
    for (int round = 0; round < 50; ++round)
        EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget(), weighted);
}

TEST_F(FbiTargetTest, SmallQueriesAndAdjustments)
{
    EXPECT_FALSE(KyGameEntityUtils::QueryEnableInsertBeam());
    auto* beam = new KyEntity();
    auto* component = new RecordingComponent("beam", 0);
    component->m_onMessage = [](KyEntityMessage& m) {
        m.SetArgument(true);
        return int32_t(kMsgResultHandled);
    };
    beam->AddComponent(component);
    Mgr()->SubscribeToMsg(beam->GetHandle(), KyHash::Compute("QueryEnableInsertBeam"));
    EXPECT_TRUE(KyGameEntityUtils::QueryEnableInsertBeam());
    EXPECT_TRUE(KyGameEntityUtils::QueryEnableDamageNumber(beam->GetHandle()));
    EXPECT_TRUE(KyGameEntityUtils::HasNoLivesModifier(beam->GetHandle()));
    beam->Destroy();
    EXPECT_FALSE(KyGameEntityUtils::QueryEnableDamageNumber(beam->GetHandle()));

    auto* entity = new KyEntity();
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(entity), 1u);
    for (uint32_t serial : {0u, 3u, 1u})
    {
        auto* c = new RecordingComponent("c", 0);
        entity->AddComponent(c);
        c->SetSerial(serial);
    }
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(entity), 4u);
    EXPECT_EQ(KyGameEntityUtils::GetNextComponentSerial(nullptr), 0u);

    struct Case
    {
        float scaleX;
        uint8_t direction;
        float expected;
    };
    for (const Case& c : {Case{2.0f, 1, -2.0f}, Case{-2.0f, 1, -2.0f}, Case{-2.0f, 2, 2.0f}, Case{2.0f, 2, 2.0f},
                          Case{2.0f, 0, 2.0f}, Case{-2.0f, 3, -2.0f}})
    {
        entity->SetScaleX(c.scaleX);
        KyGameEntityUtils::SetEntityFacingDirection(entity, c.direction);
        EXPECT_FLOAT_EQ(entity->GetScale().x, c.expected) << c.scaleX << " " << int(c.direction);
    }
    KyGameEntityUtils::SetEntityFacingDirection(nullptr, 1);

    EXPECT_FALSE(KyGameEntityUtils::IsHost());
    KyGameUserManagerBase users;
    KyGameServices::Get().m_userManager = &users;
    EXPECT_TRUE(KyGameEntityUtils::IsHost());
    users.m_host = false;
    EXPECT_FALSE(KyGameEntityUtils::IsHost());
    KyGameServices::Get().m_userManager = nullptr;
}
