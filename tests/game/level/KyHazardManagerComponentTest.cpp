// Hazard placement over scanned surfaces and the hazard manager's slots,
// streaming, clear zones and shared sounds.
#include "game/level/KyHazardManagerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/resource/KyResourceManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHazardSoundMessage.h"
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyReplicationRecords.h"
#include "game/level/KyHazardPlacement.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tools/KySoundWriter.h"

namespace
{
using Generator = KyRandNumGenerator<KyRandomSeed>;

// Covers setting, clearing, combining and listing ranges of a bitmap whose cells are 1/64 unit
// apart.
TEST(KyRangeBitmapTest, SixtyFourCellsPerUnitWithRunsAndMasks)
{
    KyRangeBitmap road;
    road.Resize(0.0f, 0.0f, 10.0f);
    // 10 x 64 = 640 steps, plus one cell because both ends of the range have their own.
    EXPECT_EQ(road.GetCellCount(), 641u);
    road.Set(1.0f, 2.0f);
    EXPECT_FALSE(road.HasUnset(1.0f, 2.0f));
    // One clear cell in the range is enough: 0.5 up to 1.0 was never set, although 1.0 to 2.0 was.
    EXPECT_TRUE(road.HasUnset(0.5f, 2.0f));
    // A range of zero length still touches the cell it falls on, here cell 96 (1.5 x 64). That
    // splits the run in two: the first is reported as ending at the cleared cell's position, the
    // second starts at cell 97.
    road.Clear(1.5f, 1.5f);
    std::vector<std::pair<float, float>> runs;
    road.Runs(0.0f, 10.0f, runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FLOAT_EQ(runs[0].first, 1.0f);
    EXPECT_FLOAT_EQ(runs[0].second, 1.5f);
    EXPECT_FLOAT_EQ(runs[1].first, 1.5f + 1.0f / 64.0f) << "one cell cleared";
    KyRangeBitmap mask;
    mask.Resize(0.0f, 0.0f, 10.0f);
    mask.Set(0.0f, 10.0f);
    // Takes out of the full mask whatever is set in road, so 1.0 to 1.2 becomes clear and 3 to 9
    // stays set. Mask and road then share no cell, which is why the And below leaves no runs.
    mask.AndNot(road);
    EXPECT_TRUE(mask.HasUnset(1.0f, 1.2f));
    EXPECT_FALSE(mask.HasUnset(3.0f, 9.0f));
    mask.And(road);
    runs.clear();
    mask.Runs(0.0f, 10.0f, runs);
    EXPECT_TRUE(runs.empty());
    road.Set(-5.0f, 50.0f);  // clipped to the level
    EXPECT_FALSE(road.HasUnset(0.0f, 10.0f));
}

// A flat level from 0 to width: ground at height 0 made of pieces of the
// given length, road on the pieces that end by width / 2.
struct FlatLevel
{
    // Builds the level column by column, as a scan would deliver it. When Begin refuses the range
    // the context stays without columns, and a search in it finds nothing.
    explicit FlatLevel(float width, float pieceLength = 4.0f)
    {
        // At least one piece, even for width 0, so that pieces - 1 below cannot wrap around.
        pieces = std::max<size_t>(1, size_t(std::ceil(width / pieceLength)));
        // Sized once, before any address is taken: the address of each element identifies a piece,
        // and growing the vector later would invalidate the surfaces' keys.
        keys.resize(pieces);
        if (!context.Begin(0.0f, width))
            return;
        for (uint32_t c = 0; c < context.GetColumnCount(); ++c)
        {
            const float x = context.GetOrigin() + 0.5f * float(c);
            // Clamped because a column at the far edge would fall past the last piece: with width
            // 100 and pieces of 4, x = 100 gives 25, but the last index is 24.
            const size_t piece = std::min(size_t(x / pieceLength), pieces - 1);
            KyHazardSurface ground;
            ground.key = &keys[piece];
            ground.startX = float(piece) * pieceLength;
            ground.endX = ground.startX + pieceLength;
            // Every piece carries 0x1, and road pieces 0x800 as well. With width 100 and pieces of
            // 4 the last road piece ends at 48, since the next one ends at 52, beyond the middle
            // at 50.
            ground.category = uint16_t(0x1 | (ground.endX <= width / 2.0f ? 0x800 : 0));
            ground.hitHeight = 0.0f;
            context.AddColumn(c, {ground});
        }
    }
    size_t pieces = 0;
    std::vector<char> keys;
    KyHazardPlacementContext context;
};

// The baseline that tests copy and then change field by field. Its collision flag 0x1 matches the
// bit every FlatLevel piece carries, so the whole level qualifies unless a test narrows it.
KyHazardTemplate Cones()
{
    KyHazardTemplate hazard;
    hazard.id = "cones";
    hazard.items = {KyStringFixed<64>("cone"), KyStringFixed<64>("barrel")};
    hazard.xStep = 6.0f;
    hazard.yHeight = 2.0f;
    hazard.occupyWidth = 1.0f;
    hazard.occupyHeight = 1.0f;
    hazard.collisionFlags = 0x1;
    return hazard;
}

std::vector<KyHazardCandidate> Place(float width, const KyHazardTemplate& hazard, uint32_t seed,
                                     float pieceLength = 4.0f)
{
    // Level and generator are made anew for each call, so the result depends on the arguments
    // alone and two calls can be compared. The level is gone once the candidates are returned;
    // callers here read only their positions.
    FlatLevel level(width, pieceLength);
    Generator generator;
    generator.Reseed(seed);
    std::vector<KyHazardCandidate> out;
    level.context.FindCandidates(hazard, generator, out);
    return out;
}

TEST(KyHazardPlacementTest, WindowsRoadRulesAndSeeds)
{
    const std::vector<KyHazardCandidate> a = Place(100.0f, Cones(), 42);
    const std::vector<KyHazardCandidate> b = Place(100.0f, Cones(), 42);
    ASSERT_GE(a.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].x, b[i].x) << "the same seed, the same places";
        EXPECT_EQ(a[i].y, 0.0f);
        if (i > 0)
        {
            // Neighbours stay at least three quarters of xStep apart: 0.75 x 6 = 4.5 units, less a
            // small allowance for rounding.
            EXPECT_GE(a[i].x - a[i - 1].x, 0.75f * 6.0f - 1e-4f) << "spacing";
        }
    }
    EXPECT_NE(Place(100.0f, Cones(), 43)[0].x, a[0].x);

    KyHazardTemplate road = Cones();
    road.requireRoad = KyHazardTemplate::kRequireAlways;
    // Half the occupied width must fit on the road as well, so the last place is 48 - 0.5 = 47.5.
    // The extra 0.02 allows for one bitmap cell of 1/64.
    for (const KyHazardCandidate& c : Place(100.0f, road, 42))
        EXPECT_LE(c.x, 48.0f - 0.5f + 0.02f) << "only on the road (the pieces up to 48)";
    road.requireRoad = KyHazardTemplate::kRequireNever;
    // The same half width keeps places off the road's end from the other side, from 48.5 on.
    for (const KyHazardCandidate& c : Place(100.0f, road, 42))
        EXPECT_GE(c.x, 48.0f + 0.5f) << "only off the road";

    KyHazardTemplate wide = Cones();
    wide.occupyWidth = 5.0f;  // no 4-unit piece is long enough
    EXPECT_TRUE(Place(100.0f, wide, 42).empty());
    EXPECT_TRUE(Place(0.0f, Cones(), 42).empty()) << "no width, no columns";
    KyHazardTemplate small = Cones();
    // The step is smaller than the half-unit spacing of the columns, so the windows become as
    // narrow as they can be. 20 units hold about 40 columns, of which more than 20 must yield a
    // place.
    small.xStep = 0.3f;  // one column per window
    small.occupyWidth = 0.0f;
    EXPECT_GT(Place(20.0f, small, 42).size(), 20u);
}

TEST(KyHazardPlacementTest, ClustersFollowTheSurfaceAndStopAtBlockedStretches)
{
    KyHazardTemplate cluster = Cones();
    cluster.xStep = 20.0f;
    cluster.occupyHeight = 0.0f;
    cluster.clusterMin = 2;
    cluster.clusterMax = 2;  // exactly two more, one to each side
    cluster.clusterXIncrement = 1.0f;
    cluster.clusterYLimit = 0.5f;
    // A piece length of 1000 makes the level a single surface, so no edge between pieces can cut a
    // cluster short.
    const std::vector<KyHazardCandidate> placed = Place(100.0f, cluster, 7, 1000.0f);
    ASSERT_GE(placed.size(), 3u);
    // Candidates come out in a fixed order: the cluster's centre first, then the member on its
    // left, then the one on its right.
    EXPECT_FLOAT_EQ(placed[1].x, placed[0].x - 1.0f);
    EXPECT_FLOAT_EQ(placed[2].x, placed[0].x + 1.0f);
    // On the road the cluster does not go beyond the road's end (50 with pieces of 25).
    cluster.requireRoad = KyHazardTemplate::kRequireAlways;
    // Pieces of 25 end at 25, 50, 75 and 100. The first two end by the middle and are road, so the
    // road stops exactly at 50.
    const std::vector<KyHazardCandidate> onRoad = Place(100.0f, cluster, 7, 25.0f);
    EXPECT_FALSE(onRoad.empty());
    for (const KyHazardCandidate& c : onRoad)
        EXPECT_LE(c.x, 50.0f);
    // A member whose step leaves its surface by more than the height limit ends its side.
    cluster.requireRoad = KyHazardTemplate::kRequireNothing;
    cluster.clusterYLimit = 0.0f;
    cluster.collisionFlags = 0x2;  // no surface of that kind: nothing at all
    // The ground carries 0x1 and at most 0x800 besides, so the flag 0x2 matches no surface.
    EXPECT_TRUE(Place(100.0f, cluster, 7, 1000.0f).empty());
}

// Runs a real manager on an entity of its own, with a fixed seed and a stub in place of template
// creation. The tests call the KyHazardMessage functions without naming a manager and then look at
// m_manager for the effect.
class HazardManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_util = new KyEntity();
        m_manager = new KyHazardManagerComponent();
        m_util->AddComponent(m_manager);
        m_util->InitializeComponents();
        m_manager->Configure(nullptr, nullptr, nullptr, 0.0f, 1234);
        m_manager->SetEntityCreator(&HazardManagerTest::CreateStub, this);
    }
    // Static, because the manager takes a function and an untyped pointer; the fixture passes
    // itself as that pointer. The entity stands at the slot's position, and the counter shows how
    // often the manager asked for one.
    static KyEntityHandle CreateStub(const KyHazardTemplate&, const KyHazardSlot& slot, void* self)
    {
        auto* test = static_cast<HazardManagerTest*>(self);
        auto* entity = new KyEntity();
        entity->SetPosition(slot.x, slot.y);
        ++test->m_created;
        return entity->GetHandle();
    }
    // Counts slots whose handle still resolves to an entity, so a slot with a stale handle is not
    // taken for a live hazard.
    size_t Live() const
    {
        size_t live = 0;
        for (const KyHazardTemplateRecord& record : m_manager->GetTemplates())
            for (const KyHazardSlot& slot : record.slots)
                live += slot.entity.Get() != nullptr ? 1 : 0;
        return live;
    }
    // The template has to be added before placement, which fills its slots. The level is local, so
    // later streaming works from the slots alone.
    void Place(float width)
    {
        FlatLevel level(width);
        m_manager->AddTemplate(Cones());
        m_manager->PlaceHazards(level.context);
    }
    KyEntity* m_util = nullptr;
    KyHazardManagerComponent* m_manager = nullptr;
    int m_created = 0;
};

TEST_F(HazardManagerTest, TheSameSeedGivesTheSameSlotsAndStreamingFollowsTheView)
{
    Place(200.0f);
    ASSERT_TRUE(m_manager->IsPlaced());
    // A copy taken before streaming, used below as the reference for positions and items.
    const std::vector<KyHazardSlot> slots = m_manager->GetTemplates()[0].slots;
    ASSERT_GT(slots.size(), 10u);

    // A second manager, attached to no entity, given the same seed, template and level. Equal
    // slots therefore show that placement depends on those inputs and not on shared state, which
    // lets a slot index mean the same place elsewhere.
    KyHazardManagerComponent other;
    other.Configure(nullptr, nullptr, nullptr, 0.0f, 1234);
    FlatLevel level(200.0f);
    other.AddTemplate(Cones());
    other.PlaceHazards(level.context);
    ASSERT_EQ(other.GetTemplates()[0].slots.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
    {
        EXPECT_EQ(other.GetTemplates()[0].slots[i].x, slots[i].x);
        EXPECT_EQ(other.GetTemplates()[0].slots[i].item, slots[i].item);
    }

    // A 20-unit view at x 10..30: spawn distance 3 + 10 + 0.5 from the centre.
    const Math::KyAABB view(10.0f, -5.0f, 30.0f, 5.0f);
    m_manager->Stream(view);
    size_t expected = 0;
    // Slots from 20 - 13.5 = 6.5 to 33.5 are expected to be live, a little beyond the view on both
    // sides.
    for (const KyHazardSlot& slot : slots)
        expected += std::fabs(slot.x - 20.0f) <= 13.5f ? 1 : 0;
    EXPECT_EQ(Live(), expected);
    const int created = m_created;
    m_manager->Stream(view);
    EXPECT_EQ(m_created, created) << "nothing is made twice";
    // The new centre is 160, so the live range moves to 146.5 to 173.5. It does not overlap the
    // old one, and every slot that was live before must have let go of its entity.
    m_manager->Stream(Math::KyAABB(150.0f, -5.0f, 170.0f, 5.0f));
    for (const KyHazardSlot& slot : m_manager->GetTemplates()[0].slots)
    {
        if (std::fabs(slot.x - 20.0f) <= 13.5f)
        {
            EXPECT_TRUE(slot.entity.IsNull()) << "destroyed behind the camera";
        }
    }
    EndFrame();
}

TEST_F(HazardManagerTest, ARemovedClearZoneKeepsHazardsAwayUntilItLeavesTheView)
{
    Place(200.0f);
    // Even if 40 is the zone's full width it covers 0 to 40, more than the 6.5 to 33.5 in which
    // this view spawns hazards.
    KyHazardMessage::PlaceClearZone(5u, Math::KyVector2(20.0f, 0.0f), 40.0f, false);
    ASSERT_EQ(m_manager->GetClearZones().size(), 1u);
    const Math::KyAABB view(10.0f, -5.0f, 30.0f, 5.0f);
    m_manager->Stream(view);
    EXPECT_EQ(Live(), 0u);
    // Removal does not erase the zone. It is flagged and moved from key 5 to 5 + 0 + 10 = 15,
    // which frees id 5 for a new zone while the old area stays clear.
    KyHazardMessage::RemoveClearZone(5u);
    ASSERT_EQ(m_manager->GetClearZones().size(), 1u);
    EXPECT_EQ(m_manager->GetClearZones().begin()->first, 15) << "moved to id + counter + 10";
    EXPECT_TRUE(m_manager->GetClearZones().begin()->second.flag);
    m_manager->Stream(view);
    EXPECT_EQ(Live(), 0u) << "still on screen: still clear";
    // Streaming a view that no longer shows the flagged zone is what finally erases it. Only then
    // does returning to the first view bring hazards back.
    m_manager->Stream(Math::KyAABB(100.0f, -5.0f, 120.0f, 5.0f));
    EXPECT_TRUE(m_manager->GetClearZones().empty());
    m_manager->Stream(view);
    EXPECT_GT(Live(), 0u);

    KyEntityMessage valid(KyHash("Hazard.IsClearZoneValid"));
    valid.SetArgument(5u);
    // Preset to true, so that a handler answering false for the unknown id would show.
    valid.SetResult(true);
    Mgr()->SendMsgToSubscribers(valid);
    EXPECT_TRUE(valid.GetResult<bool>()) << "left untouched for an unknown id";
    EndFrame();
}

TEST_F(HazardManagerTest, RegisteredHazardsFromPeersAreBoundsChecked)
{
    Place(100.0f);
    auto* peer = new KyEntity();
    // One record per broken bound: template index below and above the single valid index 0, then
    // slot index below 0 and far past the last slot. Each must be ignored without touching a slot.
    for (const KyHazardMessage::tConfigureInfo& bad :
         {KyHazardMessage::tConfigureInfo{0.0f, -1, 0}, KyHazardMessage::tConfigureInfo{0.0f, 1, 0},
          KyHazardMessage::tConfigureInfo{0.0f, 0, -1}, KyHazardMessage::tConfigureInfo{0.0f, 0, 65534}})
        KyHazardMessage::RegisterHazard(peer->GetHandle(), bad);
    EXPECT_EQ(Live(), 0u);
    // Template 0, slot 2 exists, so the slot takes over the peer's entity. Nothing has been
    // streamed here, so registration alone filled it.
    KyHazardMessage::RegisterHazard(peer->GetHandle(), {0.0f, 0, 2});
    EXPECT_EQ(m_manager->GetTemplates()[0].slots[2].entity.Get(), peer);
}

TEST_F(HazardManagerTest, ASharedSoundStartedThreeTimesNeedsThreeStops)
{
    KyResourceManager::DestroyInstance();  // no entries of earlier tests' folders
    KyTempFolder data;
    // 192000 samples at a rate of 48000 far outlast the two updates of 0.016 seconds below, so the
    // sound cannot fall silent by simply reaching its end.
    data.Write("sounds/hum.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(48000 * 4, 16384), 48000));
    data.Write("design/audio/audio.xml", std::string("<audio><sound label=\"hum\" filename=\"hum.wav\"/></audio>"));
    data.Write("design/audio/soundbank.xml",
               std::string("<audio><soundbank name=\"hum\"><sound label=\"hum\"/></soundbank></audio>"));
    // The scan comes after the files are written and before the library loads them by their
    // resource paths.
    KyResourceManager::GetInstance()->ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
    KyAudioLibrary::DestroyInstance();  // a fresh one, whatever an earlier test left
    ASSERT_NE(KyLevelAudioTest::StartHeadlessAudio(), nullptr);
    KyAudioLibrary* library = KyAudioLibrary::GetInstance();
    library->LoadFromFile("design\\audio\\audio.xml");
    library->LoadBanks("design\\audio\\soundbank.xml");

    const KySoundPlayHandle first = KyHazardMessage::TriggerGlobalSound("hum", true);
    ASSERT_FALSE(first.IsEmpty());
    // A repeated start returns the handle of the sound already playing and only raises its count.
    EXPECT_EQ(KyHazardMessage::TriggerGlobalSound("hum", true), first);
    KyHazardMessage::TriggerGlobalSound("hum", true);
    EXPECT_EQ(m_manager->GetGlobalSoundCount("hum"), 3);
    KyHazardMessage::TriggerGlobalSound("hum", false);
    KyHazardMessage::TriggerGlobalSound("hum", false);
    // Three starts less two stops leave a count of 1. The update gives a wrongly issued stop the
    // chance to take effect before the check.
    KyLevelAudioTest::UpdateAudio(0.016f);
    EXPECT_TRUE(KyAudioUtils::IsSoundPlaying(first));
    KyHazardMessage::TriggerGlobalSound("hum", false);
    KyLevelAudioTest::UpdateAudio(0.016f);
    EXPECT_FALSE(KyAudioUtils::IsSoundPlaying(first));
    EXPECT_EQ(m_manager->GetGlobalSoundCount("hum"), 0);
    KyHazardMessage::TriggerGlobalSound("hum", false);  // one stop too many changes nothing
    EXPECT_EQ(m_manager->GetGlobalSoundCount("hum"), 0);

    // These instances are shared by the whole process, so they are removed here to keep this
    // test's temporary folder out of later ones.
    KyAudioLibrary::DestroyInstance();
    KyLevelAudioTest::StopAudio();
    KyResourceManager::DestroyInstance();
}

// Records the clear zones the manager sends a joining peer (message 108).
class ClearZoneRecorder : public KyGameSessionReplicationManager
{
public:
    // The zone is stored by value, so it can be checked after the manager has moved on. The user
    // pointer is only compared, never followed.
    struct Sent
    {
        uint8_t mode;
        KyClearZone zone;
        const KyGameUserBase* user;
    };
    void SendClearZone(uint8_t mode, const KyClearZone& zone, const KyGameUserBase* user) override
    {
        m_sent.push_back({mode, zone, user});
    }
    std::vector<Sent> m_sent;
};

TEST_F(HazardManagerTest, AJoiningPeerIsSentEveryClearZoneWithItsId)
{
    ClearZoneRecorder replication;
    // Set globally to an object on this stack, so it must be cleared again before the test
    // returns. That happens ahead of the first ASSERT, which could leave the function early.
    KyGameServices::Get().m_replicationManager = &replication;
    KyHazardMessage::PlaceClearZone(5u, Math::KyVector2(20.0f, 1.0f), 3.0f, false);
    // A vector size makes a box, sent as mode 1; the single number of the other two zones makes a
    // circle, sent as mode 0.
    KyHazardMessage::PlaceClearZone(7u, Math::KyVector2(40.0f, -2.0f), Math::KyVector2(4.0f, 2.5f), true);
    KyHazardMessage::PlaceClearZone(9u, Math::KyVector2(60.0f, 0.0f), 2.0f, false);
    KyHazardMessage::RemoveClearZone(9u);  // kept, flagged, under id 9 + 0 + 10

    KyGameUser joining;
    const KyGameUserBase* joiner = &joining;
    KyEntityMessage states(KyHash("SendLevelEntityStates"));
    states.SetArgument(joiner);
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), states), kMsgResultHandled);
    KyGameServices::Get().m_replicationManager = nullptr;

    ASSERT_EQ(replication.m_sent.size(), 3u);
    struct Expected
    {
        uint8_t mode, zone;
        float x, y, second0, second1, value;
        bool flag;
    };
    // The loop compares by index, so the order counts too: ascending ids, with the removed zone
    // last under 19. A circle sends its size as second.x and again as value, with second.y at 0; a
    // box sends both sizes and repeats the first, 4, as value. Zone 19 was placed with the flag
    // false, and its removal set it to true.
    const Expected expected[] = {{0, 5, 20.0f, 1.0f, 3.0f, 0.0f, 3.0f, false},
                                 {1, 7, 40.0f, -2.0f, 4.0f, 2.5f, 4.0f, true},
                                 {0, 19, 60.0f, 0.0f, 2.0f, 0.0f, 2.0f, true}};
    for (size_t i = 0; i < 3; ++i)
    {
        const ClearZoneRecorder::Sent& sent = replication.m_sent[i];
        const Expected& want = expected[i];
        EXPECT_EQ(sent.mode, want.mode) << i;
        EXPECT_EQ(sent.zone.zone, want.zone) << i;
        EXPECT_EQ(sent.zone.first.x, want.x) << i;
        EXPECT_EQ(sent.zone.first.y, want.y) << i;
        EXPECT_EQ(sent.zone.second.x, want.second0) << i;
        EXPECT_EQ(sent.zone.second.y, want.second1) << i;
        EXPECT_EQ(sent.zone.value, want.value) << i;
        EXPECT_EQ(sent.zone.flag, want.flag) << i;
        EXPECT_EQ(sent.user, joiner) << "to the joining peer only";
    }
}
}  // namespace
