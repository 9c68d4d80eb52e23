// The fly bot's brain: the range it keeps from its target, rolled alike on
// every peer, the off-camera hysteresis, the flip range, the proximity fuse
// and its events, and the death bomb it answers for the bot's body.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotAiComponent.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

using FlyBotAi = KyFlyBotAiComponent;

namespace
{
constexpr float kAiDt = 1.0f / 60.0f;

class FlyBotAiTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    // A fly bot as its template builds it: body, brain and tunables; a
    // recorder says it lives.
    FlyBotAi* MakeBot(const std::string& tunables, const Math::KyVector2& at = {0.0f, -5.0f})
    {
        KyEntity* bot = Build("<tunablevars>" + tunables + "</tunablevars>"
                              "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                              "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                              "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                              "<flybotstatemachine/><flybotai serial='2'/>",
                              at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        health->m_onMessage = [](KyEntityMessage& message) {
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        bot->AddComponent(health);
        return bot->GetComponent<FlyBotAi>();
    }
};

TEST_F(FlyBotAiTest, ChosenRangeIsRolledAlikeFromTheSpawnSeed)
{
    struct Case
    {
        float min, max, limit, expected;
    };
    const Case fixed[] = {
        {2.0f, 2.0f, -1.0f, 2.0f},   // equal ends: no draw
        {-2.0f, -2.0f, 1.0f, -3.0f}, // the limit grows the size
        {0.0f, 0.0f, 1.5f, 1.5f},    // exactly 0 gets + limit
    };
    for (const Case& c : fixed)
        for (uint32_t seed : {1u, 99u, 123456u})
            EXPECT_EQ(FlyBotAi::RollChosenRange(seed, c.min, c.max, c.limit), c.expected) << c.min << " " << seed;
    const float a = FlyBotAi::RollChosenRange(4242, -3.0f, 3.0f, -1.0f);
    EXPECT_EQ(a, FlyBotAi::RollChosenRange(4242, -3.0f, 3.0f, -1.0f));
    EXPECT_NE(a, FlyBotAi::RollChosenRange(4243, -3.0f, 3.0f, -1.0f));
    EXPECT_GE(a, -3.0f);
    EXPECT_LE(a, 3.0f);

    // Through "SetSpawnInfo" on two peers' bots.
    FlyBotAi* one = MakeBot("<flybotai_minrange>-4</flybotai_minrange><flybotai_maxrange>4</flybotai_maxrange>");
    FlyBotAi* two = MakeBot("<flybotai_minrange>-4</flybotai_minrange><flybotai_maxrange>4</flybotai_maxrange>",
                            {5.0f, -5.0f});
    for (FlyBotAi* ai : {one, two})
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = 4242;
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        spawn.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        ai->GetEntity()->HandleMessage(spawn);
    }
    EXPECT_EQ(one->GetChosenRange(), two->GetChosenRange());
    EXPECT_EQ(one->GetChosenRange(), FlyBotAi::RollChosenRange(4242, -4.0f, 4.0f, -1.0f));
}

TEST_F(FlyBotAiTest, ASpotAimedThroughTheGroundStopsWhereTheBodyWouldMeetIt)
{
    BuildGround(-20.0f, 20.0f, 0.0f);
    KyEntity* bot = MakeBot("", {0.0f, -5.0f})->GetEntity();
    ASSERT_NE(bot, nullptr);
    Math::KyVector2 below(4.0f, 5.0f);
    KyStateMachineUtils::StopDestinationAtWalls(*bot, below);
    EXPECT_NEAR(below.y, -0.5f, 1e-3f) << "the round body rests on the ground";
    EXPECT_NEAR(below.x, 4.0f * 0.45f, 1e-3f) << "along the way from where it flies";
    Math::KyVector2 above(3.0f, -9.0f);
    KyStateMachineUtils::StopDestinationAtWalls(*bot, above);
    EXPECT_FLOAT_EQ(above.x, 3.0f);
    EXPECT_FLOAT_EQ(above.y, -9.0f) << "a clear way keeps its spot";

    // Without a round body nothing is swept.
    KyEntity* box = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape><primary>true"
                          "</primary><category>enemycollide</category><type>box</type><halfextent><x>0.5</x>"
                          "<y>0.5</y></halfextent></shape></shapes></collision>",
                          Math::KyVector2(0.0f, -5.0f));
    Math::KyVector2 throughGround(0.0f, 5.0f);
    KyStateMachineUtils::StopDestinationAtWalls(*box, throughGround);
    EXPECT_FLOAT_EQ(throughGround.y, 5.0f);
}

TEST_F(FlyBotAiTest, OffCameraFlipRangeAndFuseThresholds)
{
    struct Camera
    {
        float distance;
        bool wasOff, off;
    };
    for (const Camera& c : {Camera{16.99f, false, false}, Camera{17.0f, false, true}, Camera{16.0f, true, true},
                            Camera{15.99f, true, false}})
        EXPECT_EQ(FlyBotAi::IsOffCamera(c.distance, c.wasOff), c.off) << c.distance << " " << c.wasOff;

    // Range 3 right of a target at 0: past 0.875 x 3 to the right the bot
    // crosses over.
    EXPECT_EQ(FlyBotAi::FlipRange(3.0f, 0.0f, 2.6f), 3.0f);
    EXPECT_EQ(FlyBotAi::FlipRange(3.0f, 0.0f, 2.7f), -3.0f);
    EXPECT_EQ(FlyBotAi::FlipRange(-3.0f, 0.0f, -2.7f), 3.0f);

    EXPECT_FALSE(FlyBotAi::LightsFuse(1.0f, 1.0f)) << "exactly at the fuse distance stays unlit";
    EXPECT_TRUE(FlyBotAi::LightsFuse(0.99f, 1.0f));
}

TEST_F(FlyBotAiTest, EventKindsAndADetonationBeatsAFuseLitInOneBatch)
{
    FlyBotAi::EventBatch kinds;
    for (uint8_t kind : {uint8_t(1), uint8_t(2), uint8_t(4), uint8_t(9)})
        kinds.Read(&kind, 1);
    EXPECT_FALSE(kinds.flip) << "a flip without its payload is dropped";
    EXPECT_EQ(kinds.offCamera, 1);
    EXPECT_TRUE(kinds.fuseLit);
    EXPECT_FALSE(kinds.detonation);
    const uint8_t onCamera = 3;
    kinds.Read(&onCamera, 1);
    EXPECT_EQ(kinds.offCamera, 0) << "the last one read wins";

    // A flip event carries its bytes, the flipper and the throw; a throw that
    // is not finite drops it.
    for (float x : {1.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        uint8_t body[15] = {1, 4, 0xFE};
        const uint32_t words[3] = {7u, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(-2.0f)};
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i)
                body[3 + 4 * w + i] = uint8_t(words[w] >> (8 * i));
        FlyBotAi::EventBatch flip;
        flip.Read(body, sizeof(body));
        EXPECT_EQ(flip.flip, std::isfinite(x)) << x;
        if (flip.flip)
        {
            EXPECT_EQ(flip.flipSpin, 4);
            EXPECT_EQ(flip.flipGravity, -2);
            EXPECT_EQ(flip.flipperId, 7);
            EXPECT_FLOAT_EQ(flip.flipThrow.x, 1.5f);
            EXPECT_FLOAT_EQ(flip.flipThrow.y, -2.0f);
        }
    }

    FlyBotAi* lit = MakeBot("<flybotai_proximityfuzetime>2</flybotai_proximityfuzetime>");
    lit->GetStateMachine()->Tick(kAiDt);
    FlyBotAi::EventBatch fuse;
    fuse.fuseLit = true;
    lit->ApplyEvents(fuse);
    EXPECT_FLOAT_EQ(lit->GetFuseTimer(), 2.0f);
    EXPECT_STREQ(lit->GetStateMachine()->GetTopStateName(), "fly");

    FlyBotAi* both = MakeBot("<flybotai_proximityfuzetime>2</flybotai_proximityfuzetime>", {5.0f, -5.0f});
    both->GetStateMachine()->Tick(kAiDt);
    FlyBotAi::EventBatch batch;
    batch.fuseLit = true;
    batch.detonation = true;
    both->ApplyEvents(batch);
    EXPECT_FLOAT_EQ(both->GetFuseTimer(), 0.0f) << "burnt out, not lit again";
    EXPECT_STREQ(both->GetStateMachine()->GetTopStateName(), "bombexplode");
}

TEST_F(FlyBotAiTest, TheBrainAnswersTheBodysDeathBombQuestions)
{
    FlyBotAi* bomber = MakeBot("<flybotai_deathbomb>true</flybotai_deathbomb>"
                               "<flybotai_deathbombmindelay>0.5</flybotai_deathbombmindelay>"
                               "<flybotai_deathbombmaxdelay>0.5</flybotai_deathbombmaxdelay>");
    KyFlyBotStateMachineComponent* body = bomber->GetStateMachine();
    ASSERT_NE(body, nullptr);
    body->Tick(kAiDt);
    float bounds[2] = {-1.0f, -1.0f};
    KyEntityMessage delay(KyHash::Compute("GetDeathBombDelay"));
    delay.SetArgument<float*>(bounds);
    EXPECT_EQ(bomber->HandleMessage(delay), 0) << "filled, answered 0";
    EXPECT_FLOAT_EQ(bounds[0], 0.5f);
    EXPECT_FLOAT_EQ(body->RollDeathBombDelay(), 0.5f);
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetArgument(KyEntityHandle());
    bomber->GetEntity()->HandleMessage(death);
    EXPECT_STREQ(body->GetTopStateName(), "bombexplode");

    FlyBotAi* plain = MakeBot("", {5.0f, -5.0f});
    plain->GetStateMachine()->Tick(kAiDt);
    KyEntityMessage plainDeath(KyHash::Compute("InformDeath"));
    plainDeath.SetArgument(KyEntityHandle());
    plain->GetEntity()->HandleMessage(plainDeath);
    EXPECT_STREQ(plain->GetStateMachine()->GetTopStateName(), "death");
}
TEST_F(FlyBotAiTest, SnapshotCarriesTheFlightAndDropsNumbersThatAreNotSound)
{
    FlyBotAi* host = MakeBot("", {2.0f, -6.0f});
    FlyBotAi* copy = MakeBot("", {8.0f, -3.0f});
    host->SetSerial(2);
    copy->SetSerial(2);
    copy->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
    host->GetStateMachine()->SetVelocity(Math::KyVector2(1.5f, -0.5f));
    host->GetStateMachine()->m_flightClock = 3.25f;
    KyMemoryOutputStream out;
    ASSERT_TRUE(host->ToSnapshot(out, 0));
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(bytes[0], 2u) << "the serial first";

    auto apply = [&](const std::vector<uint8_t>& data) {
        KyMemoryInputStream in(data.data() + 1, uint32_t(data.size() - 1));
        return copy->FromSnapshot(in);
    };
    ASSERT_TRUE(apply(bytes));
    EXPECT_FLOAT_EQ(copy->GetStateMachine()->GetVelocity().x, 1.5f);
    EXPECT_FLOAT_EQ(copy->GetStateMachine()->m_flightClock, 3.25f);

    // The state machine's velocity x sits after serial, flags, ride counter,
    // dash counter, clock, x, y, destination x and y: byte 1 + 2 + 1 + 4 + 4
    // + 4 + 2 + 4 + 2 = 24.
    const size_t velocityX = 24;
    const size_t positionX = 12;
    struct Case
    {
        size_t at;
        float value;
    };
    for (const Case& c : {Case{velocityX, std::numeric_limits<float>::quiet_NaN()},
                          Case{velocityX, std::numeric_limits<float>::infinity()},
                          Case{positionX, 1e9f}})
    {
        std::vector<uint8_t> bad = bytes;
        const uint32_t bits = std::bit_cast<uint32_t>(c.value);
        std::memcpy(&bad[c.at], &bits, 4);
        copy->GetStateMachine()->SetVelocity(Math::KyVector2(7.0f, 7.0f));
        EXPECT_FALSE(apply(bad)) << c.at << " " << c.value;
        EXPECT_FLOAT_EQ(copy->GetStateMachine()->GetVelocity().x, 7.0f) << "nothing taken";
    }
    // Only a remote copy takes a snapshot.
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    EXPECT_FALSE(host->FromSnapshot(in));
}
}  // namespace
