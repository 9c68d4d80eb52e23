/*
 * Tests the generator that spawns coin pickups over time and the pickup that credits coins to a
 * player. The fixture answers the messages the generator sends: it supplies a camera and records
 * spawn requests, coin sums, positions, awards and the depletion notice. A run begins with Start,
 * advances with Tick and ends when the emitted coins reach the total. Snapshot tests write the
 * state of one component and read it into a second, as a networked copy would. The last test uses
 * real clip data to place the spawns.
 */
#include "engine/render/KyCameraOrthographic.h"
#include "engine/resource/KyResourceManager.h"
#include "game/actors/KyEntityCreation.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/profile/KyPickupCollection.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
class CoinTest : public KyPickupTest::Fixture
{
protected:
    // The base SetUp comes first, since Listen and the message hook work on what it prepares. The
    // camera is set at (100, 50), the centre for the position checks below.
    void SetUp() override
    {
        Fixture::SetUp();
        Listen("RequestSpawnEntityDeferred");
        Listen("QueryActiveCamera");
        Listen("RequestAwardCoinsAtLevelEnd");
        m_camera.SetPosition(100.0f, 50.0f);
        // Sees the messages listened for. The camera is written through the message's result
        // pointer, and with m_cameraOn false that pointer is left alone, so the generator finds no
        // camera.
        m_onHeard = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() == KyHash::Compute("QueryActiveCamera") && m_cameraOn)
                if (auto** out = m.GetResult<KyCameraOrthographic**>())
                    *out = &m_camera;
            if (m.GetId() == KyHash::Compute("RequestSpawnEntityDeferred"))
            {
                const auto& request = *m.GetPointerArgument<KyRequestSpawnEntityDeferredMessageDefs::MessageData>();
                m_spawned.push_back(request.templateName.CStr());
                m_positions.push_back({request.position.x, request.position.y});
                // Coins are added up from the request's user data, because one spawned pickup can
                // stand for several coins.
                if (const auto* data = request.userData.Cast<KyCoinPickupItemComponent::UserData>())
                    m_coins += data->m_quantity;
            }
            if (m.GetId() == KyHash::Compute("RequestAwardCoinsAtLevelEnd"))
                m_awarded += m.GetArgument<int32_t>();
            return kMsgResultHandled;
        };
    }
    // Adds a second component to the generator's own entity to count depletion notices. It answers
    // "not handled", so it does not claim the message.
    KyCoinGeneratorComponent* MakeGenerator(const char* xml, KyEntity*& entity)
    {
        KyCoinGeneratorComponent* generator = Make<KyCoinGeneratorComponent>(xml, entity);
        auto* recorder = new KyEntityTest::RecordingComponent("own", 10);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("CoinGenerationDepleted"))
                ++m_depleted;
            return kMsgResultNotHandled;
        };
        entity->AddComponent(recorder);
        return generator;
    }
    // Ticks until the run is over (or the limit is reached); the spawns counted.
    int Run(KyCoinGeneratorComponent* generator, float dt, int limit = 10000)
    {
        // The result counts spawned pickups and not coins. The limit ends the loop when the
        // generator cannot advance, and a total of 0 makes no tick at all.
        const size_t before = m_spawned.size();
        for (int i = 0; i < limit && generator->GetEmittedCoins() < generator->GetTotalCoins(); ++i)
            generator->Tick(dt);
        return int(m_spawned.size() - before);
    }

    KyCameraOrthographic m_camera;
    // Cleared by a test to play a level without an active camera.
    bool m_cameraOn = true;
    std::vector<std::string> m_spawned;
    std::vector<std::pair<float, float>> m_positions;
    // The sum of the quantities, which exceeds the size of m_spawned when pickups hold several
    // coins.
    uint32_t m_coins = 0;
    int m_depleted = 0;
    int32_t m_awarded = 0;
};

TEST_F(CoinTest, ThreeHundredCoinsOverThirtySecondsComeFiveAtATimeTwiceASecond)
{
    KyEntity* entity = nullptr;
    KyCoinGeneratorComponent* generator = MakeGenerator(
        "<coingenerator><coinmincount>300</coinmincount><coinmaxcount>300</coinmaxcount>"
        "<coinminduration>30</coinminduration><coinmaxduration>30</coinmaxduration></coingenerator>",
        entity);
    // Read before Start, so that the comparison below covers just the random draws that Start
    // makes.
    const uint32_t drawsBefore = generator->GetRandom().GetDrawCount();
    generator->Start({});
    // Equal bounds draw nothing.
    EXPECT_EQ(generator->GetRandom().GetDrawCount(), drawsBefore);
    EXPECT_EQ(generator->GetTotalCoins(), 300u);
    // 300 coins at 5 a time are 60 spawns, and 30 seconds divided by 60 gives the interval of 0.5
    // seconds.
    EXPECT_EQ(generator->GetCoinsPerSpawn(), 5u);
    EXPECT_EQ(generator->GetInterval(), 0.5f);
    generator->Tick(0.25f);
    EXPECT_TRUE(m_spawned.empty());  // the first coin waits one interval
    // The quarter second ticked above counts towards the first interval, and the 60 spawns of 5
    // add up to exactly 300.
    EXPECT_EQ(Run(generator, 0.25f), 60);
    EXPECT_EQ(m_coins, 300u);
    EXPECT_EQ(m_spawned.front(), "multicoinpickup");
    EXPECT_EQ(m_depleted, 1);
    // Spawns scatter around the camera: up to 5 to either side of x = 100, and 2 to 5 less than y
    // = 50.
    for (const auto& position : m_positions)
    {
        EXPECT_GE(position.first, 95.0f);
        EXPECT_LE(position.first, 105.0f);
        EXPECT_GE(position.second, 45.0f);
        EXPECT_LE(position.second, 48.0f);
    }
    // A long tick after the end spawns nothing more and does not repeat the depletion notice.
    generator->Tick(10.0f);
    EXPECT_EQ(m_spawned.size(), 60u);
    EXPECT_EQ(m_depleted, 1);
}

TEST_F(CoinTest, AThousandCoinsInOneSecondAreLimitedToTheQuantisedMinimumInterval)
{
    KyEntity* entity = nullptr;
    KyCoinGeneratorComponent* generator = MakeGenerator("<coingenerator/>", entity);
    // The four values are minimum and maximum count, then minimum and maximum duration. They apply
    // here because the XML gives none of its own.
    generator->Start({1000, 1000, 1.0f, 1.0f});
    EXPECT_EQ(generator->GetCoinsPerSpawn(), 9u);
    // 4/256 is a power of two, which a float holds exactly, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ(generator->GetInterval(), 4.0f / 256.0f);
    // 1000 divided by 9 is a little over 111, so 112 spawns are needed. The last one is not cut
    // down, which gives 1008 coins, and at this interval the run takes 1.75 seconds instead of the
    // 1 asked for.
    EXPECT_EQ(Run(generator, 4.0f / 256.0f), 112);
    EXPECT_EQ(m_coins, 1008u);
    EXPECT_EQ(m_depleted, 1);
}

TEST_F(CoinTest, SmallRunsSpawnSingleCoinsAndTheFirstDelayCanBeSkipped)
{
    KyEntity* entity = nullptr;
    KyCoinGeneratorComponent* generator =
        MakeGenerator("<coingenerator><skipfirstdelay>true</skipfirstdelay></coingenerator>", entity);
    // Three coins over three seconds go out singly, and a single coin uses "coinpickup" where
    // larger amounts use "multicoinpickup".
    generator->Start({3, 3, 3.0f, 3.0f});
    EXPECT_EQ(generator->GetCoinsPerSpawn(), 1u);
    // With the first delay skipped, even a tick of zero length spawns the first coin.
    generator->Tick(0.0f);
    ASSERT_EQ(m_spawned.size(), 1u);
    EXPECT_EQ(m_spawned[0], "coinpickup");
}

TEST_F(CoinTest, CountsOfZeroOrLessEmitNothingAndNeverDeplete)
{
    struct Case
    {
        KyCoinGeneratorComponent::Defaults defaults;
    };
    // A negative count, a zero count and a range lying wholly below zero; each must end up as a
    // total of 0.
    const Case cases[] = {{{-1, -1, 0.0f, 0.0f}}, {{0, 0, 1.0f, 1.0f}}, {{-5, -2, 1.0f, 2.0f}}};
    for (const Case& c : cases)
    {
        KyEntity* entity = nullptr;
        KyCoinGeneratorComponent* generator = MakeGenerator("<coingenerator/>", entity);
        generator->Start(c.defaults);
        EXPECT_EQ(generator->GetTotalCoins(), 0u);
        for (int i = 0; i < 100; ++i)
            generator->Tick(1.0f);
    }
    EXPECT_TRUE(m_spawned.empty());
    // An empty run is not a finished run, so whoever waits for the depletion notice gets none
    // here.
    EXPECT_EQ(m_depleted, 0);
}

TEST_F(CoinTest, WithoutACameraNothingAdvancesAndPausedRunsKeepTheirCounts)
{
    KyEntity* entity = nullptr;
    KyCoinGeneratorComponent* generator = MakeGenerator("<coingenerator/>", entity);
    // Ten coins over ten seconds make one coin a second, so each second that counts can be read
    // off the emitted coins.
    generator->Start({10, 10, 10.0f, 10.0f});
    m_cameraOn = false;
    // This second would have released the first coin, but without a camera the time is not
    // counted.
    generator->Tick(1.0f);
    EXPECT_EQ(generator->GetEmittedCoins(), 0u);
    m_cameraOn = true;
    // The same message object is sent again later with true to resume the run.
    KyEntityMessage stop(KyHash::Compute("HandleAllowGeneration"));
    stop.SetArgument(false);
    entity->HandleMessage(stop);
    generator->Tick(5.0f);
    EXPECT_EQ(generator->GetEmittedCoins(), 0u);

    // At the level's end an inactive run awards nothing, an active one the rest.
    KyEntityMessage award(KyHash::Compute("RequestActiveCoinGeneratorsAwardRemainingCoins"));
    Mgr()->SendMsgToSubscribers(award);
    EXPECT_EQ(m_awarded, 0);
    stop.SetArgument(true);
    entity->HandleMessage(stop);
    generator->Tick(1.0f);
    // Exactly one coin after one active second: neither the second without a camera nor the five
    // paused ones were saved up.
    EXPECT_EQ(generator->GetEmittedCoins(), 1u);
    Mgr()->SendMsgToSubscribers(award);
    // 10 coins less the 1 emitted leaves 9. They count as emitted afterwards, so the run is over
    // and the rest cannot be awarded twice.
    EXPECT_EQ(m_awarded, 9);
    EXPECT_EQ(generator->GetEmittedCoins(), 10u);
}

TEST_F(CoinTest, GeneratorSnapshotsCarryTheRunToTheCopies)
{
    KyEntity* entity = nullptr;
    KyCoinGeneratorComponent* generator = MakeGenerator("<coingenerator/>", entity);
    generator->Start({250, 250, 10.0f, 10.0f});
    KyPickupTest::Snapshot creation;
    // The second argument chooses the kind of snapshot: 2 for the one sent at creation, 0 for the
    // later update.
    ASSERT_TRUE(generator->ToSnapshot(creation.out, 2));
    EXPECT_EQ(creation.out.GetLength(), 5u);
    KyEntity* copyEntity = nullptr;
    KyCoinGeneratorComponent* copy = Make<KyCoinGeneratorComponent>("<coingenerator/>", copyEntity);
    KyMemoryInputStream in = creation.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetTotalCoins(), 250u);
    EXPECT_EQ(copy->GetCoinsPerSpawn(), 5u);
    // Compared with the source's interval and not with a literal, since the point is that both
    // sides tick alike.
    EXPECT_EQ(copy->GetInterval(), generator->GetInterval());

    // Ticking by exactly one interval releases one spawn, which is the 5 coins the copy must
    // report after the update.
    generator->Tick(generator->GetInterval());
    KyPickupTest::Snapshot update;
    ASSERT_TRUE(generator->ToSnapshot(update.out, 0));
    KyMemoryInputStream body(update.bytes + 1, update.out.GetLength() - 1);  // the serial is read by the entity
    ASSERT_TRUE(copy->FromSnapshot(body));
    EXPECT_EQ(copy->GetEmittedCoins(), 5u);
    // Three bytes are too few for the update, and the reader answers false.
    KyMemoryInputStream truncated(update.bytes + 1, 3);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
}

TEST_F(CoinTest, ALivingPlayerOrTheRiderOfTheToucherCollectsACoinOnce)
{
    Listen("PlayerStatsCoinsCollected");
    // The credited total is kept outside the test and carries over, so it is set to zero before
    // counting.
    KyPickupCollection::ResetCreditedCoins();
    KyEntity* entity = nullptr;
    KyCoinPickupItemComponent* coin =
        Make<KyCoinPickupItemComponent>("<coinpickupitem><quantity>3</quantity></coinpickupitem>", entity);
    KyPickupUtils::SetLevelPlayTime(1.0f);

    // A dead player who touches the coin directly does not match, and neither does the mount while
    // it has no rider.
    m_queries.m_dead.push_back(m_player->GetHandle());
    EXPECT_EQ(TouchDirect(coin, m_player->GetHandle()), kMsgResultNoMatch);
    EXPECT_EQ(TouchDirect(coin, m_mount->GetHandle()), kMsgResultNoMatch);
    m_rider = m_player->GetHandle();  // a dead rider still collects: no alive test for riders
    EXPECT_EQ(TouchDirect(coin, m_mount->GetHandle()), kMsgResultHandled);
    EXPECT_TRUE(coin->IsCollected());
    // One coin entity worth 3 gives a single notice to the player and a single statistics message,
    // but credits 3.
    EXPECT_EQ(PlayerHeard("InformPickupCoin"), 1);
    EXPECT_EQ(Heard("PlayerStatsCoinsCollected"), 1);
    EXPECT_EQ(KyPickupCollection::GetCreditedCoins(), 3u);
    // A collected coin answers "not handled", unlike the "no match" given to a toucher that may
    // not collect, and it credits nothing further.
    EXPECT_EQ(TouchDirect(coin, m_player->GetHandle()), kMsgResultNotHandled);

    // Removed at the next end of frame, paused or not.
    const KyEntityHandle handle = entity->GetHandle();
    PostTick(true);
    // The handle was taken beforehand because it can still be asked after the removal; the entity
    // and coin pointers must not be used from here on.
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(CoinTest, ACopyFliesTheSamePathFromTheSeedOfItsCreationSnapshot)
{
    KyEntity* entity = nullptr;
    KyCoinPickupItemComponent* coin = Make<KyCoinPickupItemComponent>("<coinpickupitem/>", entity);
    KyPickupTest::Snapshot creation;
    ASSERT_TRUE(coin->ToSnapshot(creation.out, 2));
    ASSERT_EQ(creation.out.GetLength(), 8u);
    KyEntity* copyEntity = nullptr;
    KyCoinPickupItemComponent* copy = Make<KyCoinPickupItemComponent>("<coinpickupitem/>", copyEntity);
    KyMemoryInputStream in = creation.Reader();
    ASSERT_TRUE(copy->FromSnapshot(in));
    // The seed travels in the snapshot, and each side works out the velocity for itself.
    EXPECT_EQ(copy->GetSeed(), coin->GetSeed());
    const Math::KyVector2 min(-5.0f, -14.0f);
    const Math::KyVector2 max(5.0f, -10.0f);
    // The velocity depends on just the seed and the bounds, so equal seeds give equal results,
    // compared here without a tolerance.
    const Math::KyVector2 a = KyCoinPickupItemComponent::SpawnVelocity(coin->GetSeed(), min, max);
    const Math::KyVector2 b = KyCoinPickupItemComponent::SpawnVelocity(copy->GetSeed(), min, max);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_GE(a.x, -5.0f);
    EXPECT_LE(a.x, 5.0f);
    EXPECT_GE(a.y, -14.0f);
    EXPECT_LE(a.y, -10.0f);
    // Equal bounds take no draw: the velocity is the bound whatever the seed.
    const Math::KyVector2 fixed = KyCoinPickupItemComponent::SpawnVelocity(99u, Math::KyVector2(1.0f, -3.0f),
                                                                           Math::KyVector2(1.0f, -3.0f));
    EXPECT_EQ(fixed.x, 1.0f);
    EXPECT_EQ(fixed.y, -3.0f);
    // A creation snapshot that has been cut short is refused as well.
    KyMemoryInputStream truncated = creation.Reader(1);
    EXPECT_FALSE(copy->FromSnapshot(truncated));
}
}  // namespace

// A generator drawn with a clip spills its coins from the clip it names.
TEST_F(CoinTest, AGeneratorWithASpawnClipSpillsItsCoinsFromThatClip)
{
    // Real animation data is needed here, because the spawn point is looked up by name inside the
    // graphic's clip.
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyMenuAnimData::LoadFile("anim/pickups", "pickups");
    // The fax machine's clip has a point "paper_start" 60 pixels above its origin.
    m_templates.Add("spillingmachine", "<t><entity><graphic serial='1'><asset>faxmachine</asset></graphic>"
                                       "<coingenerator serial='2'><spawnclipname>paper_start</spawnclipname>"
                                       "</coingenerator></entity></t>");
    const float at[2] = {10.0f, 4.0f};
    KyEntity* entity = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, "spillingmachine", 1, false);
    ASSERT_NE(entity, nullptr);
    auto* generator = entity->GetComponent<KyCoinGeneratorComponent>();
    ASSERT_NE(generator, nullptr);
    generator->Start({3, 3, 3.0f, 3.0f});
    // Three coins over three seconds and ticks of one second make three spawns.
    Run(generator, 1.0f);
    // Where the clip puts its point (0, 2): above the machine, not near the camera.
    KyMovieClipRef point = entity->GetComponent<KyGraphicComponent>()->GetClip()->FindDescendantByName("paper_start");
    ASSERT_TRUE(point.IsValid());
    Math::KyVector3 expected(0.0f, 2.0f, 0.0f);
    // Converts the point in place, from the clip's own coordinates to the world's. The machine
    // stands at (10, 4), and y grows downwards, so a smaller y is above it.
    point.LocalToWorld(expected, false);
    EXPECT_NEAR(expected.x, 10.0f, 0.01f);
    EXPECT_LT(expected.y, 4.0f);
    ASSERT_EQ(m_positions.size(), 3u);
    // The three spawns land on the same point: there is no scatter as there is around the camera.
    for (const auto& [x, y] : m_positions)
    {
        EXPECT_FLOAT_EQ(x, expected.x);
        EXPECT_FLOAT_EQ(y, expected.y);
    }
    // A clip name the graphic lacks leaves the spill around the camera.
    m_positions.clear();
    m_templates.Add("plainmachine", "<t><entity><graphic serial='1'><asset>faxmachine</asset></graphic>"
                                    "<coingenerator serial='2'><spawnclipname>nowhere</spawnclipname>"
                                    "</coingenerator></entity></t>");
    KyEntity* plain = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, "plainmachine", 1, false);
    auto* around = plain->GetComponent<KyCoinGeneratorComponent>();
    around->Start({1, 1, 1.0f, 1.0f});
    Run(around, 1.0f);
    ASSERT_EQ(m_positions.size(), 1u);
    // Within 5 of the camera's x of 100 and far from the machine at x = 10, which tells the two
    // ways of placing coins apart.
    EXPECT_NEAR(m_positions[0].first, 100.0f, 5.0f);
    // The order matters: the entities are destroyed and the frame ended before the clips and
    // resources their graphics use are released.
    plain->Destroy();
    entity->Destroy();
    EndFrame();
    KyMenuAnimData::ReleaseClips();
    KyResourceManager::GetInstance()->ClearResources();
}
