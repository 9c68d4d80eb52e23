// Eyesight (rings of floor, wall and ceiling samples from random rays) and the
// faux alien AI (screen edge, flee, shooting, snapshot) on a small physics world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyRandNumManager.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "game/actors/KyDuvevAiComponent.h"
#include "game/actors/KyEyeSightComponent.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

using namespace KyPhysicsTest;

namespace KyEyeSightTestLocal
{
constexpr float kPi = 3.14159265358979f;

std::string EdgeXml(float x0, float y0, float x1, float y1)
{
    return "<shape><category>platform</category><mask>playercollide,enemycollide</mask><type>edge</type>"
           "<v1><x>" + std::to_string(x0) + "</x><y>" + std::to_string(y0) + "</y></v1>"
           "<v2><x>" + std::to_string(x1) + "</x><y>" + std::to_string(y1) + "</y></v2></shape>";
}

class EyeSightTest : public ComponentCollisionFixture
{
protected:
    KyEyeSightComponent* NewEye(const Math::KyVector2& position, int32_t samples, bool faceLeft = false)
    {
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        entity->SetPosition(position.x, position.y);
        if (faceLeft)
            entity->SetScale(-1.0f, 1.0f);
        KyEyeSightComponent* eye = AttachEye(entity, samples);
        entity->InitializeComponents();
        return eye;
    }
    // An eye of the capacity read from its XML, added to the entity.
    static KyEyeSightComponent* AttachEye(KyEntity* entity, int32_t samples)
    {
        auto* eye = new KyEyeSightComponent();
        tinyxml2::XMLDocument document;
        document.Parse(("<eyesight><maxviewsamples>" + std::to_string(samples) + "</maxviewsamples></eyesight>").c_str());
        eye->ReadXml(document.RootElement());
        entity->AddComponent(eye);
        return eye;
    }
    // Ticks the eye eight times; expects every wall sample of its forward ring
    // at x = wallX and at least one.
    static void ExpectForwardWallsAt(KyEyeSightComponent* eye, float wallX)
    {
        int32_t walls = 0;
        for (int32_t i = 0; i < 8; ++i)
            eye->Tick(1.0f / 60.0f);
        for (const auto& sample : eye->GetRing(KyEyeSightComponent::kRingForward).samples)
        {
            if (sample.kind != KyEyeSightComponent::kSampleWall)
                continue;
            ++walls;
            EXPECT_NEAR(sample.point.x, wallX, 1e-3f);
        }
        EXPECT_GT(walls, 0);
    }
    // A level piece of edges at the origin.
    void Level(const std::string& shapes)
    {
        Build("<collision serial='1'><body/><shapes>" + shapes + "</shapes></collision>");
    }
};
}  // namespace KyEyeSightTestLocal

using namespace KyEyeSightTestLocal;

TEST_F(EyeSightTest, TheRingWritesFromSlotOneAndWrapsAtItsCapacity)
{
    Level(EdgeXml(-20.0f, 5.0f, 20.0f, 5.0f));
    KyEyeSightComponent* eye = NewEye(Math::KyVector2(0.0f, 0.0f), 4);
    const KyEyeSightComponent::Ring& ring = eye->GetRing(KyEyeSightComponent::kRingForward);
    ASSERT_EQ(ring.capacity, 4u);
    for (const auto& sample : ring.samples)
        EXPECT_EQ(sample.kind, KyEyeSightComponent::kSampleEmpty);
    // Straight down onto the floor, then straight up into nothing.
    eye->CastSample(KyEyeSightComponent::kRingForward, Math::KyVector2(), kPi * 0.5f, kPi * 0.5f, 8.0f);
    EXPECT_EQ(ring.writePosition, 1u);
    EXPECT_EQ(ring.samples[1].kind, KyEyeSightComponent::kSampleFloor);
    EXPECT_NEAR(ring.samples[1].point.y, 5.0f, 1e-3f);
    for (int32_t i = 0; i < 3; ++i)
        eye->CastSample(KyEyeSightComponent::kRingForward, Math::KyVector2(), -kPi * 0.5f, -kPi * 0.5f, 8.0f);
    EXPECT_EQ(ring.writePosition, 0u);
    EXPECT_EQ(ring.samples[0].kind, KyEyeSightComponent::kSampleNothing);
    eye->CastSample(KyEyeSightComponent::kRingForward, Math::KyVector2(), -kPi * 0.5f, -kPi * 0.5f, 8.0f);
    EXPECT_EQ(ring.writePosition, 1u);
    EXPECT_EQ(ring.samples[1].kind, KyEyeSightComponent::kSampleNothing) << "the fifth overwrites slot 1";
    // Rings outside 0..2 are ignored.
    eye->CastSample(3, Math::KyVector2(), 0.0f, 0.0f, 8.0f);
    eye->CastSample(-1, Math::KyVector2(), 0.0f, 0.0f, 8.0f);
}

TEST_F(EyeSightTest, NormalsClassifyAsFloorWallCeilingOrNothing)
{
    struct Case
    {
        float x, y;
        int32_t kind;
    } cases[] = {{0.0f, -1.0f, 1}, {0.0f, -0.6f, 0}, {0.8f, -0.6f, 0}, {1.0f, 0.0f, 2}, {-1.0f, 0.45f, 2},
                 {0.0f, 1.0f, 3},  {0.0f, 0.6f, 0},  {0.0f, -0.71f, 1}, {0.0f, 0.71f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(KyEyeSightComponent::ClassifyNormal(Math::KyVector2(c.x, c.y)), c.kind) << c.x << "," << c.y;
}

TEST_F(EyeSightTest, TheForwardRayIgnoresBackFacesOfWalls)
{
    // Facing right from x 0: a wall at 2 showing its back (normal right) in
    // front of one at 4 facing the character. Facing left from x 30: the
    // mirror image, a back at 28 before a face at 26.
    Level(EdgeXml(2.0f, -10.0f, 2.0f, 10.0f) + EdgeXml(4.0f, 10.0f, 4.0f, -10.0f) +
          EdgeXml(28.0f, 10.0f, 28.0f, -10.0f) + EdgeXml(26.0f, -10.0f, 26.0f, 10.0f));
    for (bool faceLeft : {false, true})
    {
        KyEyeSightComponent* eye = NewEye(Math::KyVector2(faceLeft ? 30.0f : 0.0f, 0.0f), 8, faceLeft);
        SCOPED_TRACE(faceLeft);
        ExpectForwardWallsAt(eye, faceLeft ? 26.0f : 4.0f);
    }
}

// The eye's entity has a body of its own with a wall just in front of the
// eye: its rays pass over it, whether the tick casts them (asking once for
// the body) or a single sample is cast, and see the level's wall behind it.
TEST_F(EyeSightTest, TheEyesRaysPassOverItsOwnBody)
{
    Level(EdgeXml(4.0f, 10.0f, 4.0f, -10.0f));
    KyEntity* self = Build("<collision serial='1'><body/><shapes>" + EdgeXml(1.5f, 10.0f, 1.5f, -10.0f) +
                           "</shapes></collision>");
    KyEyeSightComponent* eye = AttachEye(self, 8);
    eye->PostInitialize();
    ExpectForwardWallsAt(eye, 4.0f);
    eye->CastSample(KyEyeSightComponent::kRingUpward, Math::KyVector2(), 0.0f, 0.0f, 8.0f);
    const KyEyeSightComponent::Ring& ring = eye->GetRing(KyEyeSightComponent::kRingUpward);
    EXPECT_EQ(ring.samples[ring.writePosition].kind, KyEyeSightComponent::kSampleWall);
    EXPECT_NEAR(ring.samples[ring.writePosition].point.x, 4.0f, 1e-3f);
}

// The own body is read from the entity's collision component; where no such
// component holds it, whatever answers "QueryPhysicsBody" for the entity names
// the body the eye passes over.
TEST_F(EyeSightTest, TheEyePassesOverTheBodyItsEntityNamesWithoutACollisionComponent)
{
    Level(EdgeXml(4.0f, 10.0f, 4.0f, -10.0f));
    KyEntity* self = nullptr;
    KyCollisionInterface* own = NewActor(Math::KyVector2(0.0f, 0.0f), false, &self);
    KyPhysicsShapeDefinition wall = Edge(Math::KyVector2(1.5f, 10.0f), Math::KyVector2(1.5f, -10.0f));
    wall.m_categoryBits = 0x0002;
    wall.m_maskBits = 0x0080;
    ASSERT_FALSE(own->AddVolume(new KyPhysicalCollisionVolume(), 7, wall).IsEmpty());
    KyEyeSightComponent* eye = AttachEye(self, 8);
    eye->PostInitialize();
    ExpectForwardWallsAt(eye, 4.0f);
}

// A tick casts both rays in one batch with one query: the upward ray's near
// hit on a low ceiling must not shorten the forward ray, which passes the
// backs of three walls and still reaches the wall facing the eye behind them.
TEST_F(EyeSightTest, EachRayOfATickHasItsFullLength)
{
    Level(EdgeXml(-20.0f, -1.5f, 20.0f, -1.5f) + EdgeXml(1.0f, -10.0f, 1.0f, 10.0f) +
          EdgeXml(2.0f, -10.0f, 2.0f, 10.0f) + EdgeXml(3.0f, -10.0f, 3.0f, 10.0f) +
          EdgeXml(4.0f, 10.0f, 4.0f, -10.0f));
    KyEyeSightComponent* eye = NewEye(Math::KyVector2(0.0f, 0.0f), 8);
    eye->GetRandom() = KyRandomStream(12345u, 0);
    ExpectForwardWallsAt(eye, 4.0f);
    for (const auto& sample : eye->GetRing(KyEyeSightComponent::kRingUpward).samples)
    {
        EXPECT_NE(sample.kind, KyEyeSightComponent::kSampleNothing);
        EXPECT_NEAR(sample.point.y, -1.5f, 1e-3f);
    }
}

TEST_F(EyeSightTest, NoCapacityCastsButStoresNothingAndFloorsAreGrabbedAboveTheLimit)
{
    Level(EdgeXml(-20.0f, 5.0f, 20.0f, 5.0f) + EdgeXml(-20.0f, -2.0f, 20.0f, -2.0f));
    KyEyeSightComponent* none = NewEye(Math::KyVector2(0.0f, 0.0f), 0);
    none->Tick(1.0f / 60.0f);
    EXPECT_EQ(none->GetRandom().m_counter, 2u) << "both rays are still drawn";
    std::vector<Math::KyVector2> floors;
    KyEntityMessage grab(KyHash::Compute("GrabFloorViewSamples"));
    grab.SetArgument(&floors);
    grab.SetResult(100.0f);
    EXPECT_EQ(none->HandleMessage(grab), kMsgResultHandled);
    EXPECT_TRUE(floors.empty());

    KyEyeSightComponent* eye = NewEye(Math::KyVector2(0.0f, 0.0f), 4);
    eye->CastSample(1, Math::KyVector2(), kPi * 0.5f, kPi * 0.5f, 8.0f);   // floor at y 5, below
    eye->CastSample(2, Math::KyVector2(0.0f, -1.0f), -kPi * 0.5f, -kPi * 0.5f, 4.0f);  // platform at -2, above
    // A platform's surface faces up even when the ray meets it from below: it
    // is a floor the character could jump onto, 2 above it.
    eye->GrabFloorViewSamples(floors, 0.0f - 0.5f);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_NEAR(floors[0].y, -2.0f, 1e-3f);
    floors.clear();
    KyEntityMessage empty(KyHash::Compute("GrabFloorViewSamples"));
    empty.SetArgument<std::vector<Math::KyVector2>*>(nullptr);
    EXPECT_EQ(eye->HandleMessage(empty), kMsgResultNoMatch);
    eye->GrabFloorViewSamples(floors, 5.0f);
    ASSERT_EQ(floors.size(), 2u) << "ring 1 before ring 2";
    EXPECT_NEAR(floors[0].y, 5.0f, 1e-3f);
    EXPECT_NEAR(floors[1].y, -2.0f, 1e-3f);
}

namespace KyEyeSightTestLocal
{
// What the alien AI sends to its own entity.
struct SightSent
{
    std::vector<uint32_t> ids;
    std::vector<KyStatModifier> stats;
    int32_t jumps = 0;
    int32_t fires = 0;
    int32_t moves = 0;
};

class DuvevAiTest : public ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        m_camera.SetSize(20.0f, 10.0f);
        m_camera.SetZoomRange(1.0f, 1.0f);
        m_camera.SetZoom(1.0f);
        m_camera.SetPosition(0.0f, 0.0f);
        m_stub = new KyActiveCameraStub();
        m_stub->Set(&m_camera);
    }
    void TearDown() override
    {
        delete m_stub;
        ComponentCollisionFixture::TearDown();
    }
    KyDuvevAIComponent* NewAlien(const std::string& xml, const Math::KyVector2& position, int32_t networkId,
                                 bool withBody)
    {
        auto* entity = withBody ? BuildCharacter(position) : Build("", position);
        entity->SetNetworkId(networkId);
        auto* ai = new KyDuvevAIComponent();
        tinyxml2::XMLDocument document;
        document.Parse(("<alienai>" + xml + "</alienai>").c_str());
        ai->ReadXml(document.RootElement());
        entity->AddComponent(ai);
        auto* recorder = new KyEntityTest::RecordingComponent("sent", 100);
        SightSent* sent = &m_sent;
        const float* range = m_shotRange;
        recorder->m_onMessage = [sent, range](KyEntityMessage& m) {
            sent->ids.push_back(m.GetId());
            // The armory's answer: its gun's nearest and farthest shot reach.
            if (m.GetId() == KyHash::Compute("Armory.GetCurrentWeaponBasicShotMoveDist") && range[0] != 0.0f)
            {
                m.SetArgument(range[0]);
                m.SetResult(range[1]);
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("ApplyStatModifier"))
                if (const auto* modifier = m.GetArgument<const KyStatModifier*>())
                    sent->stats.push_back(*modifier);
            if (m.GetId() == KyHash::Compute("CharacterControlJump"))
                ++sent->jumps;
            if (m.GetId() == KyHash::Compute("CharacterControlMove"))
                ++sent->moves;
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        ai->PostInitialize();
        return ai;
    }
    void PostTick(KyDuvevAIComponent& ai, float dt)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        ai.HandleMessage(tick);
    }
    // A player that offers itself when the AI looks for a target.
    KyEntity* NewTargetPlayer()
    {
        auto* player = new KyEntity();
        m_entities.push_back(player->GetHandle());
        auto* offer = new KyEntityTest::RecordingComponent("player", 0);
        offer->m_onMessage = [player](KyEntityMessage& m) {
            if (m.GetId() != KyHash::Compute("FindFbiTargetEntities"))
                return int32_t(kMsgResultNotHandled);
            m.GetArgument<KyFbiTargetCandidateList*>()->push_back({player->GetHandle(), 1});
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(offer);
        KyEntityMgr::GetInstance()->SubscribeToMsg(player->GetHandle(), KyHash::Compute("FindFbiTargetEntities"));
        return player;
    }
    // Steps the world until the body rests on the ground.
    bool Land(KyDuvevAIComponent& ai)
    {
        for (int32_t i = 0; i < 240; ++i)
        {
            Step();
            if (KyGameEntityUtils::IsCollisionFlagSet(ai.GetEntityHandle()))
                return true;
        }
        return false;
    }

    KyCameraOrthographic m_camera;
    KyActiveCameraStub* m_stub = nullptr;
    SightSent m_sent;
    // What the armory answers for the shot reach; 0 leaves the question unanswered.
    float m_shotRange[2] = {0.0f, 0.0f};
};
}  // namespace KyEyeSightTestLocal

TEST_F(DuvevAiTest, OffScreenAliensWaitByTheirNetworkIdBeforeTheSpeedBoost)
{
    for (int32_t id = 0; id < 4; ++id)
    {
        m_sent = SightSent();
        KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(30.0f, 0.0f), id, false);
        const float wait = 2.5f + 1.25f * float(id);
        EXPECT_FLOAT_EQ(ai->GetReturnLimit(), wait);
        float t = 0.0f;
        while (t + 0.05f < wait - 1e-3f)
        {
            PostTick(*ai, 0.05f);
            t += 0.05f;
        }
        EXPECT_FALSE(ai->IsSpeedBoostOn()) << id;
        EXPECT_TRUE(ai->IsFleeSideRight() == false) << "beyond the right edge it returns leftwards";
        for (int32_t i = 0; i < 3; ++i)
            PostTick(*ai, 0.05f);
        ASSERT_TRUE(ai->IsSpeedBoostOn()) << id;
        ASSERT_EQ(m_sent.stats.size(), 1u);
        EXPECT_EQ(m_sent.stats[0].stat, KyHash::Compute("deltaspeed"));
        EXPECT_FLOAT_EQ(m_sent.stats[0].GetFloat(), 200.0f - 25.0f * float(id));
        // Back inside the bounds the boost goes once the timer is below the wait.
        ai->GetEntity()->SetPosition(0.0f, 0.0f);
        for (int32_t i = 0; i < 30; ++i)
            PostTick(*ai, 0.05f);
        EXPECT_FALSE(ai->IsSpeedBoostOn());
    }
}

// The distance a faux alien keeps from its target comes from its gun's shot
// reach, kept between 2 and 4 units: a gun without a range (answered -1) or
// with a long one must not leave it a window it can never stand in (it then
// never fires), and a short reach brings it nearer.
TEST_F(DuvevAiTest, ThePreferredDistanceStaysWithinTwoToFourUnitsWhateverTheGunsReach)
{
    struct Case
    {
        float nearest, farthest, lo, hi;
    };
    const Case cases[] = {
        {-1.0f, -1.0f, 2.0f, 4.0f},  // shots without a range
        {25.0f, 25.0f, 2.0f, 4.0f},  // the pistol's long reach
        {10.0f, 10.0f, 2.0f, 4.0f},
        {1.0f, 3.0f, 2.0f, 3.0f},    // a short reach: nearer
        {2.0f, 2.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        m_shotRange[0] = c.nearest;
        m_shotRange[1] = c.farthest;
        const KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(0.0f, 0.0f), 0, false);
        EXPECT_FLOAT_EQ(ai->GetPreferredDistance().m_base, c.lo) << c.nearest << " to " << c.farthest;
        EXPECT_FLOAT_EQ(ai->GetPreferredDistance().m_base + ai->GetPreferredDistance().m_spread, c.hi)
            << c.nearest << " to " << c.farthest;
    }
}

TEST_F(DuvevAiTest, NothingIsSentBeforeTheFirstGroundContact)
{
    BuildGround(-50.0f, 50.0f, 5.0f);
    KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(0.0f, 0.0f), 0, true);
    for (int32_t i = 0; i < 5; ++i)
        ai->Tick(1.0f / 60.0f);
    EXPECT_EQ(m_sent.moves, 0);
    EXPECT_FALSE(ai->HasLanded());
    ASSERT_TRUE(Land(*ai));
    ai->Tick(1.0f / 60.0f);
    EXPECT_TRUE(ai->HasLanded());
    EXPECT_EQ(m_sent.moves, 1);
}

TEST_F(DuvevAiTest, FleeingAliensJumpOnTwoPercentOfTicksAndRunToTheirSide)
{
    BuildGround(-50.0f, 50.0f, 5.0f);
    KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(3.0f, 0.0f), 0, true);
    ASSERT_TRUE(Land(*ai));
    KyEntityMessage flee(KyHash::Compute("FauxDuvev.SetFleeMode"));
    flee.SetArgument(true);
    EXPECT_EQ(ai->HandleMessage(flee), kMsgResultHandled);
    KyEntityMessage query(KyHash::Compute("FauxDuvev.QueryFleeMode"));
    EXPECT_EQ(ai->HandleMessage(query), kMsgResultHandled);
    PostTick(*ai, 1.0f / 60.0f);
    EXPECT_TRUE(ai->IsFleeSideRight());
    EXPECT_TRUE(ai->IsSpeedBoostOn());
    constexpr int32_t kTicks = 20000;
    int32_t downs = 0;
    for (int32_t i = 0; i < kTicks; ++i)
    {
        ai->Tick(1.0f / 60.0f);
        EXPECT_EQ(ai->GetControl() & KyDuvevAIComponent::kHorizontalMask, 2);
        downs += (ai->GetControl() & KyDuvevAIComponent::kDown) != 0 ? 1 : 0;
    }
    EXPECT_NEAR(double(m_sent.jumps) / kTicks, 0.02, 0.005);
    EXPECT_NEAR(double(downs) / kTicks, 0.5, 0.02);
}

TEST_F(DuvevAiTest, AnAttackSequenceChanceOfZeroNeverFires)
{
    BuildGround(-50.0f, 50.0f, 5.0f);
    for (uint32_t chance : {0u, 100u})
    {
        KyDuvevAIComponent* ai = NewAlien("<attacksequencechance>" + std::to_string(chance) +
                                              "</attacksequencechance><nonpressureattacksequence><time>5</time>"
                                              "<shortattacktime>1</shortattacktime></nonpressureattacksequence>",
                                          Math::KyVector2(0.0f, 0.0f), 0, true);
        ASSERT_TRUE(Land(*ai));
        // A focus 2 units ahead on the same floor: in attack position (1 to 4).
        ai->SetFocusPoint(Math::KyVector2(ai->GetEntity()->GetPosition().x + 2.0f, ai->GetEntity()->GetPosition().y));
        ASSERT_TRUE(ai->IsInAttackPosition());
        bool fired = false;
        for (int32_t i = 0; i < 600; ++i)
        {
            ai->Tick(1.0f / 60.0f);
            fired = fired || (ai->GetControl() & (KyDuvevAIComponent::kFire | KyDuvevAIComponent::kFireVertical)) != 0;
        }
        EXPECT_EQ(fired, chance != 0) << chance;
    }
}

TEST_F(DuvevAiTest, TheSnapshotClampsTimersAndCarriesFocusAndDestination)
{
    KyDuvevAIComponent* ai = NewAlien("<shoottime>200</shoottime>", Math::KyVector2(0.0f, 0.0f), 0, false);
    ai->SetSerial(7);
    ai->SetFocusPoint(Math::KyVector2(1.5f, -2.0f));
    // Through the shooting decision the shoot timer becomes the 200 s range.
    KyMemoryOutputStream out;
    ASSERT_TRUE(ai->ToSnapshot(out, 0));
    EXPECT_EQ(out.GetSize(), 1u + 1u + 8u + 8u + 8u);
    EXPECT_EQ(out.GetData()[0], 7);
    EXPECT_EQ(out.GetData()[1], 8) << "only the focus bit";

    // A 200 s timer travels as 32767 and returns as 127.996 s.
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    bytes[10] = 0xFF;
    bytes[11] = 0x7F;
    KyDuvevAIComponent* copy = NewAlien("", Math::KyVector2(0.0f, 0.0f), 1, false);
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    ASSERT_TRUE(copy->FromSnapshot(in));
    EXPECT_NEAR(copy->GetShootTimer(), 127.996f, 1e-3f);
    EXPECT_TRUE(copy->HasFocusPoint());
    EXPECT_FLOAT_EQ(copy->GetFocusPoint().x, 1.5f);
    EXPECT_FALSE(copy->HasDestination());
    EXPECT_EQ(copy->GetRandom().m_seed, ai->GetRandom().m_seed);

    // A point that is not a number counts as absent.
    const float nan = std::nanf("");
    std::memcpy(&bytes[18], &nan, 4);
    KyMemoryInputStream bad(bytes.data() + 1, uint32_t(bytes.size() - 1));
    ASSERT_TRUE(copy->FromSnapshot(bad));
    EXPECT_FALSE(copy->HasFocusPoint());

    // Creation data: 1, seed, counter; read back it ends after the counter.
    KyMemoryOutputStream creation;
    ASSERT_TRUE(ai->ToSnapshot(creation, 2));
    EXPECT_EQ(creation.GetSize(), 9u);
    KyMemoryInputStream created(creation.GetData(), uint32_t(creation.GetSize()));
    EXPECT_TRUE(copy->FromSnapshot(created));
    ai->SetSerial(0);
    KyMemoryOutputStream none;
    EXPECT_FALSE(ai->ToSnapshot(none, 0));
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST_F(DuvevAiTest, TheTickLeavesTheTargetDrawToThePostTick)
{
    // Two players offer themselves as targets: choosing draws.
    std::vector<KyEntity*> players;
    for (int32_t i = 0; i < 2; ++i)
        players.push_back(NewTargetPlayer());
    KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(0.0f, 0.0f), 0, false);
    const uint32_t draws = KyRandNumManager::GetInstance()->GetDrawCount();
    // Ticks run on the job threads: no draw of the synchronised generator.
    ai->Tick(1.0f / 60.0f);
    EXPECT_EQ(KyRandNumManager::GetInstance()->GetDrawCount(), draws);
    EXPECT_TRUE(ai->IsTargetChoicePending());
    EXPECT_FALSE(ai->GetTarget().IsValid());
    PostTick(*ai, 1.0f / 60.0f);
    EXPECT_FALSE(ai->IsTargetChoicePending());
    EXPECT_TRUE(ai->GetTarget().GetIndex() == players[0]->GetHandle().GetIndex() ||
                ai->GetTarget().GetIndex() == players[1]->GetHandle().GetIndex());
    EXPECT_GT(KyRandNumManager::GetInstance()->GetDrawCount(), draws);
}

// The faux alien's spot beside its target lies at its preferred distance
// (2 to 4 units here) on its own side. A wall on that side nearer than the
// distance would leave it standing at the wall: the open other side serves;
// with walls on both sides, the roomier one as far as its wall allows (less
// the body's half-width).
TEST_F(DuvevAiTest, TheDestinationTakesTheOpenSideWhenTheSpotBesideTheTargetIsBehindAWall)
{
    m_shotRange[0] = 25.0f;
    m_shotRange[1] = 25.0f;
    // The one player, the target wherever the case puts it.
    KyEntity* player = NewTargetPlayer();

    constexpr float kNone = 0.0f;
    struct Case
    {
        float wallRight, wallLeft;  // from the target, kNone for no wall
        float lo, hi;               // the destination's offset from the target
    };
    const Case cases[] = {
        {kNone, kNone, 2.0f, 4.0f},  // open: the alien's own (right) side
        {2.0f, kNone, -4.0f, -2.0f},  // a wall on its side: the other side
        {2.0f, -3.0f, -2.5f, -2.0f},  // walls on both: the roomier left, up to its wall
        {2.0f, -1.5f, 1.5f, 1.5f},    // walls on both: the roomier right, up to its wall
    };
    const float y = 4.5f;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const float at = 100.0f * float(i);
        std::string walls;
        for (float wall : {c.wallRight, c.wallLeft})
            if (wall != kNone)
                walls += "<shape><category>terrain</category><mask>playercollide,enemycollide</mask><type>edge</type>"
                         "<v1><x>" + std::to_string(at + wall) + "</x><y>0</y></v1>"
                         "<v2><x>" + std::to_string(at + wall) + "</x><y>5</y></v2></shape>";
        if (!walls.empty())
            Build("<collision serial='1'><body/><shapes>" + walls + "</shapes></collision>");
        player->SetPosition(at, y);
        // The alien stands right of the target, inside the walls.
        KyDuvevAIComponent* ai = NewAlien("", Math::KyVector2(at + 1.0f, y), 0, false);
        ai->Tick(1.0f / 60.0f);
        PostTick(*ai, 1.0f / 60.0f);
        ASSERT_TRUE(ai->GetTarget().GetIndex() == player->GetHandle().GetIndex());
        ASSERT_TRUE(ai->HasDestination());
        const float offset = ai->GetDestination().x - at;
        EXPECT_GE(offset, c.lo - 1e-3f);
        EXPECT_LE(offset, c.hi + 1e-3f);
    }
}
