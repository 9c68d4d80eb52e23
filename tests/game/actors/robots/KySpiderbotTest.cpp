// The spider bot: which way it runs, its bursts and hit penalties, its jump
// when stuck, the events the other peers replay, and data without its body.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/actors/robots/KySpiderbotComponents.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Spider = KySpiderbotStateMachineComponent;
using SpiderAi = KySpiderbotAiComponent;

namespace
{
// One tick at 60 per second. The tests below count in it: 15 ticks are 0.25 s and 61 are just over
// a second.
constexpr float kSpiderDt = 1.0f / 60.0f;

// Builds a spider from XML over a flat ground and ticks its two components by hand. The AI decides
// and the state machine carries speed and state, so a test usually ticks m_ai first and m_body
// after it to see a decision take effect.
class SpiderbotTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        BuildGround(-100.0f, 100.0f, 0.5f);
    }
    void MakeSpider(const std::string& settings = "", bool body = true)
    {
        // The settings text is spliced into the state machine's element. With body false that
        // element is left out while the AI stays, and the settings are then ignored. The AI's
        // serial of 3 is the byte the snapshot test expects to read back.
        KyEntity* entity =
            Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                  "<type>circle</type><radius>0.3</radius></shape></shapes></collision>" +
                      (body ? "<spiderbotstatemachine serial='2'>" + settings + "</spiderbotstatemachine>" : "") +
                      "<spiderbotai serial='3'/>",
                  Math::KyVector2(0.0f, 0.2f));
        m_handle = entity->GetHandle();
        m_body = entity->GetComponent<Spider>();
        m_ai = entity->GetComponent<SpiderAi>();
    }
    std::string Top() const
    {
        // A null name becomes an empty string, since a std::string must not be built from null.
        // The call goes through m_body, so it needs a spider made with its state machine.
        return m_body->GetTopStateName() != nullptr ? m_body->GetTopStateName() : "";
    }

    KyEntityHandle m_handle;
    Spider* m_body = nullptr;
    SpiderAi* m_ai = nullptr;
};
}  // namespace

TEST_F(SpiderbotTest, ItRunsTowardsTheSideWithFewerPlayersAndATieRunsTowardsPlusX)
{
    // The first count is the players on the right, the second those on the left. Side 1 runs
    // towards -x and side 2 towards +x, so (2, 1), with more players on the right, gives 1.
    EXPECT_EQ(SpiderAi::SideAwayFrom(1, 1), 2);
    EXPECT_EQ(SpiderAi::SideAwayFrom(0, 0), 2);
    EXPECT_EQ(SpiderAi::SideAwayFrom(2, 1), 1);
    EXPECT_EQ(SpiderAi::SideAwayFrom(1, 2), 2);
    // Counted the short way across a level 0..100: a player at 95 is left of a bot at 5.
    const float players[] = {95.0f, 8.0f};
    int32_t right = 0, left = 0;
    float nearest = 0.0f;
    // The level is 100 long. The player at 95 is 90 away going right but 10 going left past the
    // edge, so it counts as left. The one at 8 is 3 to the right, which is also the nearest
    // distance.
    SpiderAi::CountPlayersBySide(5.0f, players, 2, 0.0f, 100.0f, true, right, left, nearest);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 1);
    EXPECT_FLOAT_EQ(nearest, 3.0f);
    // Without a level range nothing is counted and no burst can start.
    SpiderAi::CountPlayersBySide(5.0f, players, 2, 0.0f, 0.0f, false, right, left, nearest);
    // The three outputs still held 1, 1 and 3 from the call before, so this also shows that they
    // are reset and not added to.
    EXPECT_EQ(right + left, 0);
    EXPECT_EQ(nearest, FLT_MAX);
}

TEST_F(SpiderbotTest, ABurstStartsAtSevenAndFallsToTwoAndAHalfOverSixSeconds)
{
    MakeSpider();
    m_body->StartBurst();
    // The speed is worked out from the time before this tick is added, so the first tick still
    // shows the full 7.
    m_body->Tick(0.1f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 7.0f);
    for (int i = 0; i < 29; ++i)
        m_body->Tick(0.1f);  // 3 s into the burst
    // After 30 ticks of 0.1 s the speed lags one tick behind and belongs to 2.9 s: 7 - 4.5 * 2.9 /
    // 6 = 4.825.
    EXPECT_NEAR(m_body->GetSpeed(), 7.0f - 4.5f * (2.9f / 6.0f), 1e-3f);
    for (int i = 0; i < 29; ++i)
        m_body->Tick(0.1f);
    EXPECT_NEAR(m_body->GetSpeed(), 2.5f + 4.5f * (0.2f / 6.0f), 1e-3f) << "5.8 s into the burst";
    // These are ticks 60 and 61, and the second one shows the speed for 6.0 s. One tick more ends
    // the burst, and the speed drops from 2.5 to 1.5 in one step.
    m_body->Tick(0.1f);
    m_body->Tick(0.1f);
    EXPECT_NEAR(m_body->GetSpeed(), 2.5f, 1e-3f) << "its final speed";
    m_body->Tick(0.1f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 1.5f) << "back to its normal speed";
}

TEST_F(SpiderbotTest, AHitSlowsItToFourTenthsForASecondAndHitsWithinThatSecondStartNoMore)
{
    MakeSpider();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    // The first hit counts once the bot has run a second.
    for (int i = 0; i < 61; ++i)
        m_ai->Tick(kSpiderDt);
    KyEntityMessage hit(KyHash::Compute("DamageApplyDamage"));
    // The AI takes the message while the speed is read from the state machine, so both are ticked
    // before the result is checked.
    m_ai->HandleMessage(hit);
    m_ai->Tick(kSpiderDt);
    m_body->Tick(0.5f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 1.5f * 0.4f);
    m_body->Tick(0.4f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 1.5f * 0.4f);
    // The penalty has now run 0.5 + 0.4 + 0.2 = 1.1 s, and the normal speed is back within the
    // tick that crosses the second.
    m_body->Tick(0.2f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 1.5f) << "over after a second";
    // Another hit half a second later restarts the clock but starts no penalty.
    for (int i = 0; i < 30; ++i)
        m_ai->Tick(kSpiderDt);
    m_ai->HandleMessage(hit);
    m_ai->Tick(kSpiderDt);
    m_body->Tick(0.1f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 1.5f);
}

TEST_F(SpiderbotTest, AfterAQuarterSecondWithoutMovingItJumps)
{
    // The channel is set up before the spider exists, so it records the events from the first one
    // on.
    KyFakeNetChannel channel;
    MakeSpider();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    m_ai->Tick(kSpiderDt);  // leaves "SpawnState"
    m_body->Tick(kSpiderDt);
    ASSERT_EQ(Top(), "RunState");
    // Held in place (no physics step).
    for (int i = 0; i < 15; ++i)
        m_ai->Tick(kSpiderDt);
    m_body->Tick(kSpiderDt);
    EXPECT_EQ(Top(), "RunState") << "0.25 s is not more than 0.25 s";
    m_ai->Tick(kSpiderDt);
    m_body->Tick(kSpiderDt);
    EXPECT_EQ(Top(), "JumpState");
    // The events: the run state's and the jump's, the name as its hash.
    ASSERT_GE(channel.m_sent.size(), 2u);
    // The first event sent is the change to the run state and the last one is the jump. Events in
    // between are allowed and not looked at.
    const std::vector<uint8_t>& run = channel.m_sent[0].body;
    ASSERT_EQ(run.size(), 5u);
    EXPECT_EQ(run[0], SpiderAi::kEventState);
    // A state event is one byte of kind followed by the 32-bit hash, lowest byte first. Changing
    // that order breaks the reading on the other peers.
    const uint32_t hash = uint32_t(run[1]) | (uint32_t(run[2]) << 8) | (uint32_t(run[3]) << 16) | (uint32_t(run[4]) << 24);
    EXPECT_EQ(hash, KyHash::Compute("RunState"));
    EXPECT_EQ(channel.m_sent.back().body[0], SpiderAi::kEventJump);
}

TEST_F(SpiderbotTest, ReplayedEventsNameTheirStateByHashAndUnknownNamesAreIgnored)
{
    MakeSpider();
    m_body->Tick(kSpiderDt);
    // Packs a kind and a 32-bit word in the order the sender uses, lowest byte first. The word is
    // a name hash for a state event and the bits of a float speed for a jump.
    const auto event = [](uint8_t kind, uint32_t word) {
        return std::vector<uint8_t>{kind, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    };
    // No state carries this name, so its hash matches nothing and the spider must stay in the
    // state it was in.
    std::vector<uint8_t> unknown = event(SpiderAi::kEventState, KyHash::Compute("FlyState"));
    SpiderAi::ApplyEvent(m_ai, unknown.data(), unknown.size());
    m_body->Tick(kSpiderDt);
    EXPECT_EQ(Top(), "SpawnState");
    std::vector<uint8_t> run = event(SpiderAi::kEventState, KyHash::Compute("RunState"));
    SpiderAi::ApplyEvent(m_ai, run.data(), run.size());
    m_body->Tick(kSpiderDt);
    EXPECT_EQ(Top(), "RunState");
    // A jump whose speed is not a number is dropped.
    std::vector<uint8_t> bad = event(SpiderAi::kEventJump, 0x7FC00000u);
    SpiderAi::ApplyEvent(m_ai, bad.data(), bad.size());
    m_body->Tick(kSpiderDt);
    EXPECT_EQ(Top(), "RunState");
    // A burst event is the kind byte alone, with no word after it.
    const uint8_t burst[1] = {SpiderAi::kEventBurst};
    SpiderAi::ApplyEvent(m_ai, burst, 1);
    m_body->Tick(0.1f);
    EXPECT_FLOAT_EQ(m_body->GetSpeed(), 7.0f);
}

TEST_F(SpiderbotTest, WithoutItsBodyTheSpiderLogsAndStaysInert)
{
    MakeSpider("", false);
    ASSERT_NE(m_ai, nullptr);
    EXPECT_FALSE(m_ai->HasStateMachine());
    // The complaint must be logged exactly once, when the entity is built, and not again on later
    // ticks.
    EXPECT_EQ(m_log.Count("Spider bot without a \"spiderbotstatemachine\": it stays inert"), 1);
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    for (int i = 0; i < 30; ++i)
        m_ai->Tick(kSpiderDt);  // nothing to run: no crash
    m_ai->BeginJump();
    KyEntityMessage user(KyHash::Compute("InformUserData"));
    user.SetArgument(int32_t(-1));
    // The message still counts as handled without a state machine, so the sender gets the same
    // answer as from a complete spider.
    EXPECT_EQ(m_ai->HandleMessage(user), kMsgResultHandled);
}

TEST_F(SpiderbotTest, ASnapshotCarriesTheSideAndTheEntranceAndOnlyAKindTwoStartsTheEntrance)
{
    MakeSpider();
    KyEntityMessage user(KyHash::Compute("InformUserData"));
    user.SetArgument(int32_t(-1));  // enters from the right, running towards -x
    m_ai->HandleMessage(user);
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    m_ai->Tick(kSpiderDt);
    m_body->Tick(kSpiderDt);
    // The side and the entrance are only settled after the AI has ticked, the state machine has
    // followed, and the AI has ticked again.
    m_ai->Tick(kSpiderDt);
    ASSERT_EQ(m_ai->GetSide(), 1);
    for (int32_t kind : {0, 2})
    {
        KyMemoryOutputStream out;
        ASSERT_TRUE(m_ai->ToSnapshot(out, kind));
        // Kind 2 leaves out the leading serial byte. The sizes are therefore 1 + 1 + 4 = 6 bytes
        // for kind 0 and 5 for kind 2.
        const size_t serialBytes = kind == 2 ? 0 : 1;
        ASSERT_EQ(out.GetSize(), serialBytes + 1 + 4) << kind;
        if (kind != 2)
        {
            EXPECT_EQ(out.GetData()[0], 3) << "the serial";
        }
        // Bit 0 marks a kind 2 snapshot, bit 1 is clear for side 1, and bit 2 says that the
        // entrance runs. Here the three bits make 4 for kind 0 and 5 for kind 2.
        const uint8_t flags = out.GetData()[serialBytes];
        EXPECT_EQ(flags & 1, kind == 2 ? 1 : 0);
        EXPECT_EQ(flags & 2, 0) << "side 1";
        EXPECT_EQ(flags & 4, 4) << "the entrance runs";

        // A copy reads it (the framework has read the serial).
        KyEntity* copyEntity = Build("<spiderbotstatemachine serial='2'/><spiderbotai serial='3'/>");
        auto* copy = copyEntity->GetComponent<SpiderAi>();
        copyEntity->SetAuthorityState(KyEntityAuthorityState(2));
        // The stream starts behind the serial, where FromSnapshot expects the flags to be. Passing
        // the serial too would shift every field by one byte.
        KyMemoryInputStream in(out.GetData() + serialBytes, uint32_t(out.GetSize() - serialBytes));
        EXPECT_TRUE(copy->FromSnapshot(in));
        EXPECT_EQ(copy->GetSide(), 1);
        EXPECT_NEAR(copy->GetEntranceTimeLeft(), m_ai->GetEntranceTimeLeft(), 1e-6f);
        EXPECT_FLOAT_EQ(copyEntity->GetComponent<Spider>()->GetTriggerDelayLeft(), kind == 2 ? 1.0f : 0.0f)
            << "only a kind 2 snapshot starts the entrance's effects";
    }
}
