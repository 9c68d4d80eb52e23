// The positional marker manager: positions chosen around the owner, markers
// spawned and cleared in 128 slots, and the positions reaching a peer through
// the component's network events (none lost when many arrive at once).
#include "game/mission/hud/KyPositionalMarkerManagerComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Keeps what the authority sends, each under the frame the test says, and
// hands it to the peer as the session would.
class MarkerNetChannel : public KyComponentNetChannel
{
public:
    // The bytes are kept as an own copy in body, since Fetch hands out pointers into it. Such a
    // pointer is good only while its stored event stays in m_events.
    struct Stored
    {
        uint32_t frame = 0;
        uint8_t kind = 0;
        std::vector<uint8_t> body;
    };
    // Registers itself as the channel in use for as long as it lives. Two must not be alive at
    // once, because the destructor of either one clears the override for both.
    MarkerNetChannel() { KyComponentNetChannel::SetOverride(this); }
    ~MarkerNetChannel() override { KyComponentNetChannel::SetOverride(nullptr); }

    // The entity is ignored, so the events of every sender land in one list. The data is copied
    // because the caller's buffer need not outlive the call.
    bool Send(const KyEntity&, uint8_t kind, const uint8_t* data, size_t size) override
    {
        m_events.push_back({m_sendFrame, kind, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    uint32_t GetPlaybackFrame() const override { return m_playback; }
    // Both ends of the frame range count, and events come out in the order they were sent until
    // capacity is reached. The handle is ignored, which lets the peer entity of a test read what
    // the authority entity sent: frame and kind alone decide. The body length is narrowed to 8
    // bits, so a body must stay within 255 bytes; the longest here has 13.
    uint32_t Fetch(const KyEntityHandle&, uint32_t first, uint32_t last, uint8_t kind, KyComponentNetEvent* out,
                   uint32_t capacity) const override
    {
        uint32_t count = 0;
        for (const Stored& event : m_events)
            if (event.frame >= first && event.frame <= last && event.kind == kind && count < capacity)
                out[count++] = KyComponentNetEvent{event.frame, event.kind, uint8_t(event.body.size()), event.body.data()};
        return count;
    }

    std::vector<Stored> m_events;
    // Sends go out under frame 1 while playback stands at 0, so on a fresh channel nothing is due
    // for a peer until a test moves one of the two.
    uint32_t m_sendFrame = 1;
    uint32_t m_playback = 0;
};

class PositionalMarkerTest : public KyEntityTest::EntityFixture
{
protected:
    PositionalMarkerTest() { m_slots = 256; }  // room for 128 markers
    // Entities are looked up through their handles, so one that no longer exists gives null and is
    // skipped. The frame is ended after the destroys and before the base fixture is taken down.
    void TearDown() override
    {
        for (KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get())
                entity->Destroy();
        EndFrame();
        EntityFixture::TearDown();
    }
    // Position, authority and XML are all in place before InitializeComponents runs, so the
    // manager starts up with its final settings. The entity's handle goes into m_entities for
    // TearDown; tests use the returned manager but never delete it.
    KyPositionalMarkerManagerComponent* Make(float x, KyEntityAuthorityState authority = kEntityAuthorityLocal,
                                             const char* markerClip = "")
    {
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        entity->SetPositionXYZ(Math::KyVector3(x, 0.0f, 0.0f));
        entity->SetAuthorityState(authority);
        auto* manager = new KyPositionalMarkerManagerComponent();
        tinyxml2::XMLDocument document;
        // The clip name is pasted in without escaping, so it must not hold characters that mean
        // something in XML, such as "<" or "&".
        const std::string xml = std::string("<positionalmarkermanager><markerclip>") + markerClip +
                                "</markerclip></positionalmarkermanager>";
        document.Parse(xml.c_str());
        manager->ReadXml(document.RootElement());
        entity->AddComponent(manager);
        entity->InitializeComponents();
        return manager;
    }
    // Marker i is expected at the owner's x plus offset + spacing * (i + 1), or minus it when
    // leftward. The first marker is therefore one spacing beyond the offset, not on it.
    static KyRequestPositionalMarkersData Request(uint32_t count, float offset, float spacing, bool leftward = false)
    {
        KyRequestPositionalMarkersData request;
        request.count = count;
        request.firstOffset.m_base = offset;
        request.spacing.m_base = spacing;
        request.leftward = leftward;
        return request;
    }
    static int32_t Send(KyPositionalMarkerManagerComponent* manager, KyEntityMessage& message)
    {
        return manager->HandleMessage(message);
    }
    // The message carries a pointer to the local vector, which the manager fills before
    // HandleMessage returns. A manager without requested positions leaves it empty.
    static std::vector<KyPositionalMarkerInstanceData> Requested(KyPositionalMarkerManagerComponent* manager)
    {
        std::vector<KyPositionalMarkerInstanceData> out;
        KyEntityMessage message(KyHash::Compute("GetRequestedPositionalMarkers"));
        message.SetArgument<std::vector<KyPositionalMarkerInstanceData>*>(&out);
        manager->HandleMessage(message);
        return out;
    }
    // Works like Requested, but reads the markers that exist as entities. A position that was only
    // chosen does not show up here.
    static std::vector<KyPositionalMarkerInstanceData> Spawned(KyPositionalMarkerManagerComponent* manager)
    {
        std::vector<KyPositionalMarkerInstanceData> out;
        KyEntityMessage message(KyHash::Compute("GetPositionalMarkers"));
        message.SetArgument<std::vector<KyPositionalMarkerInstanceData>*>(&out);
        manager->HandleMessage(message);
        return out;
    }
    // The id picks one of the requested positions, so a request has to be handled first. The new
    // marker comes back through the pointer in the result; since handle starts out null, an id
    // that is not in the list gives a null handle.
    static KyEntityHandle SpawnAt(KyPositionalMarkerManagerComponent* manager, int32_t id)
    {
        KyEntityHandle handle;
        KyEntityMessage message(KyHash::Compute("RequestSpawnMarker"));
        message.SetArgument<int32_t>(id);
        message.SetResult<KyEntityHandle*>(&handle);
        manager->HandleMessage(message);
        return handle;
    }
    // The message has to count as handled even for a null handle. Tests run HandlePostTick
    // afterwards, before they expect the marker to be gone.
    static void Clear(KyPositionalMarkerManagerComponent* manager, const KyEntityHandle& handle)
    {
        KyEntityMessage message(KyHash::Compute("ClearMarker"));
        message.SetArgument<KyEntityHandle>(handle);
        manager->HandleMessage(message);
        EXPECT_TRUE(message.HasFlag(KyEntityMessage::kFlagHandled));
    }

    std::vector<KyEntityHandle> m_entities;
};

TEST_F(PositionalMarkerTest, RequestedPositionsStepOutFromTheOwner)
{
    struct Case
    {
        bool leftward;
        float xs[3];
    };
    // The owner stands at 10 with offset 2 and spacing 1. Rightward that gives 10 + 2 + 1 = 13,
    // then 14 and 15; leftward it gives 10 - 2 - 1 = 7, then 6 and 5.
    const Case cases[] = {{false, {13.0f, 14.0f, 15.0f}}, {true, {7.0f, 6.0f, 5.0f}}};
    for (const Case& c : cases)
    {
        // Each case gets its own channel, so the event count at the end of the loop starts from
        // zero.
        MarkerNetChannel channel;
        KyPositionalMarkerManagerComponent* manager = Make(10.0f);
        KyRequestPositionalMarkersData request = Request(3, 2.0f, 1.0f, c.leftward);
        KyEntityMessage message(KyHash::Compute("RequestMarkers"));
        message.SetArgument<KyRequestPositionalMarkersData*>(&request);
        EXPECT_EQ(Send(manager, message), kMsgResultHandled);
        const std::vector<KyPositionalMarkerInstanceData> markers = Requested(manager);
        ASSERT_EQ(markers.size(), 3u);
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(markers[i].id, i);
            EXPECT_FLOAT_EQ(markers[i].x, c.xs[i]) << c.leftward;
            // The height is what a vertical ray finds at the marker's own x, so it follows the
            // ground there and not the owner's y.
            EXPECT_FLOAT_EQ(markers[i].y, KyGameCollisionUtil::CastVerticalRayFromTop(c.xs[i]));
            // A chosen position has no entity behind it until RequestSpawnMarker is sent for its
            // id.
            EXPECT_TRUE(markers[i].handle.IsNull());
        }
        // The peers hear a clear, then each position in order.
        ASSERT_EQ(channel.m_events.size(), 4u);
        EXPECT_EQ(channel.m_events[0].body, std::vector<uint8_t>{0});
        // A position event has 13 bytes: one for the type, four for the id and four each for x and
        // y. A clear is the single type byte 0.
        EXPECT_EQ(channel.m_events[1].body.size(), 13u);
        EXPECT_EQ(channel.m_events[3].body[0], 1);
        EXPECT_EQ(channel.m_events[3].body[1], 2);  // id 2, little-endian
        // The component's serial is the event kind, so a peer finds the events only if its own
        // component has the same serial.
        EXPECT_EQ(channel.m_events[3].kind, manager->GetSerial());
    }
}

TEST_F(PositionalMarkerTest, OnlyTheAuthorityChooses)
{
    MarkerNetChannel channel;
    KyPositionalMarkerManagerComponent* remote = Make(10.0f, kEntityAuthorityRemote);
    KyRequestPositionalMarkersData request = Request(3, 2.0f, 1.0f);
    KyEntityMessage message(KyHash::Compute("RequestMarkers"));
    message.SetArgument<KyRequestPositionalMarkersData*>(&request);
    // This is the request that gives an authority three markers. Here it must be turned down
    // before anything is stored or sent.
    EXPECT_EQ(Send(remote, message), kMsgResultNotHandled);
    EXPECT_TRUE(Requested(remote).empty());
    EXPECT_TRUE(channel.m_events.empty());
}

// A peer reads at most 64 events of one frame: a request never sends more.
TEST_F(PositionalMarkerTest, ARequestChoosesAtMostWhatAPeerCanRead)
{
    MarkerNetChannel channel;
    KyPositionalMarkerManagerComponent* manager = Make(0.0f);
    ASSERT_TRUE(manager->HandleRequestMarkers(Request(100, 0.0f, 1.0f)));
    EXPECT_EQ(Requested(manager).size(), size_t(KyPositionalMarkerManagerComponent::kMaxRequested));
    // The clear that opens a request counts too, so 64 events leave room for 63 positions out of
    // the 100 asked for. With offset 0 and spacing 1 they lie at 1 to 63, which is why the last
    // one is at 63.
    EXPECT_EQ(channel.m_events.size(), 64u);
    EXPECT_FLOAT_EQ(Requested(manager).back().x, 63.0f);
}

TEST_F(PositionalMarkerTest, TheHundredAndTwentyNinthMarkerIsAnEmptyHandle)
{
    KyPositionalMarkerManagerComponent* manager = Make(0.0f);
    for (int32_t i = 0; i < 128; ++i)
        ASSERT_TRUE(manager->SpawnMarker(float(i), 0.0f, 0.0f, 0).IsValid()) << i;
    // With all slots taken the spawn fails and gives a null handle; the 128 markers already there
    // stay.
    EXPECT_TRUE(manager->SpawnMarker(200.0f, 0.0f, 0.0f, 0).IsNull());
    EXPECT_EQ(Spawned(manager).size(), 128u);
    // Clear all: every marker goes in the next tick and the slots come back.
    KyEntityMessage clearAll(KyHash::Compute("ClearAllMarkers"));
    Send(manager, clearAll);
    EXPECT_TRUE(clearAll.HasFlag(KyEntityMessage::kFlagHandled));
    // The message alone removes nothing: all 128 are still listed until HandlePostTick does the
    // work.
    EXPECT_EQ(Spawned(manager).size(), 128u);
    EXPECT_TRUE(manager->HandlePostTick());
    EXPECT_TRUE(Spawned(manager).empty());
    EXPECT_EQ(manager->GetFreeSlots().size(), 128u);
    EXPECT_TRUE(manager->SpawnMarker(1.0f, 0.0f, 0.0f, 0).IsValid());
}

TEST_F(PositionalMarkerTest, SpawnClearAndSpawnReusesTheFreedSlot)
{
    MarkerNetChannel channel;
    KyPositionalMarkerManagerComponent* manager = Make(10.0f);
    KyRequestPositionalMarkersData request = Request(3, 2.0f, 1.0f);
    EXPECT_TRUE(manager->HandleRequestMarkers(request));
    const KyEntityHandle first = SpawnAt(manager, 0);
    const KyEntityHandle second = SpawnAt(manager, 2);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    // Id 2 is the third position: 10 + 2 + 3 * 1 = 15.
    EXPECT_FLOAT_EQ(second.Get()->GetPosition().x, 15.0f);
    // Slots are handed out from the top, 127 before 126, and the used list keeps the order of
    // spawning.
    EXPECT_EQ(manager->GetUsedSlots(), (std::vector<uint8_t>{127, 126}));
    // An id outside the requested list leaves the caller's handle alone.
    KyEntityHandle untouched = first;
    // The list holds ids 0 to 2, so 3 is the first one past its end. The result points at a handle
    // that is already valid, so even writing null to it would be noticed.
    KyEntityMessage outside(KyHash::Compute("RequestSpawnMarker"));
    outside.SetArgument<int32_t>(3);
    outside.SetResult<KyEntityHandle*>(&untouched);
    Send(manager, outside);
    EXPECT_EQ(untouched, first);

    Clear(manager, first);
    Clear(manager, KyEntityHandle());  // ignored
    manager->HandlePostTick();
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(manager->GetUsedSlots(), std::vector<uint8_t>{126});
    const std::vector<KyPositionalMarkerInstanceData> spawned = Spawned(manager);
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].handle, second);
    EXPECT_FLOAT_EQ(spawned[0].x, 15.0f);
    SpawnAt(manager, 1);
    // The freed slot 127 is taken again ahead of 125, which was never used. It now stands behind
    // 126 because the used list is in spawn order.
    EXPECT_EQ(manager->GetUsedSlots(), (std::vector<uint8_t>{126, 127}));
}

// Three requests in three frames send twelve events; a peer reads whole frames
// of at most a tick's share, so the later ones come in the next tick instead of
// being dropped with the window.
TEST_F(PositionalMarkerTest, APeerGetsEveryPositionAlsoBeyondEightEventsAWindow)
{
    MarkerNetChannel channel;
    KyPositionalMarkerManagerComponent* authority = Make(10.0f);
    // Both managers are made the same way and share a kind, so the peer finds the authority's
    // events under its own serial.
    KyPositionalMarkerManagerComponent* peer = Make(10.0f, kEntityAuthorityRemote);
    for (uint32_t frame = 10; frame <= 12; ++frame)
    {
        channel.m_sendFrame = frame;
        // The owner moves 10 further each frame, so the three requests give different positions.
        // Only the last one gives 123, 124 and 125, and a stale or mixed list would show.
        authority->GetEntity()->SetPositionXYZ(Math::KyVector3(float(frame) * 10.0f, 0.0f, 0.0f));
        ASSERT_TRUE(authority->HandleRequestMarkers(Request(3, 2.0f, 1.0f)));
    }
    // Each request sends one clear and three positions, so three requests make 3 * 4 = 12 events.
    ASSERT_EQ(channel.m_events.size(), 12u);
    // One frame before the first send, so the peer must find nothing.
    channel.m_playback = 9;
    peer->HandlePostTick();
    EXPECT_TRUE(Requested(peer).empty());  // nothing due yet
    channel.m_playback = 12;
    // At four events a frame, a share of eight holds frames 10 and 11, and frame 12 follows in the
    // next tick. The third tick has nothing new to read and must leave the list as it is.
    for (int32_t tick = 0; tick < 3; ++tick)
        peer->HandlePostTick();
    const std::vector<KyPositionalMarkerInstanceData> seen = Requested(peer);
    const std::vector<KyPositionalMarkerInstanceData> chosen = Requested(authority);
    // Three and not nine, because the clear at the head of each request empties the peer's list
    // before the new positions arrive.
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].id, chosen[i].id);
        EXPECT_FLOAT_EQ(seen[i].x, chosen[i].x);
        EXPECT_FLOAT_EQ(seen[i].y, chosen[i].y);
    }
    EXPECT_FLOAT_EQ(seen[0].x, 123.0f);
    // The authority never reads its own events.
    channel.m_events.push_back({12, uint8_t(authority->GetSerial()), {0}});
    authority->HandlePostTick();
    // The event just stored is a lone clear. Had the authority read it, its three positions would
    // be gone.
    EXPECT_EQ(Requested(authority).size(), 3u);
}

TEST_F(PositionalMarkerTest, ShortAndUnknownEventsAreSkipped)
{
    MarkerNetChannel channel;
    KyPositionalMarkerManagerComponent* peer = Make(0.0f, kEntityAuthorityRemote);
    const uint8_t kind = uint8_t(peer->GetSerial());
    // All four events share one frame, and the good one stands between bad ones. A reader that
    // gave up at the first bad event would miss id 4.
    channel.m_events.push_back({5, kind, {1, 0, 0}});                                     // cut short
    channel.m_events.push_back({5, kind, {7}});                                           // unknown type
    channel.m_events.push_back({5, kind, {1, 4, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}});  // id 4 at (1, 2)
    channel.m_events.push_back({5, kind, {}});                                            // empty
    channel.m_playback = 5;
    peer->HandlePostTick();
    const std::vector<KyPositionalMarkerInstanceData> seen = Requested(peer);
    // Exactly one entry: the cut-short event must not leave a half-filled position behind.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 4);
    EXPECT_FLOAT_EQ(seen[0].x, 1.0f);
    EXPECT_FLOAT_EQ(seen[0].y, 2.0f);
}

TEST_F(PositionalMarkerTest, ClonedWithItsMarkerClip)
{
    KyGameComponentUtils::RegisterComponentTypes();
    KyPositionalMarkerManagerComponent* manager = Make(0.0f, kEntityAuthorityLocal, "hud.playerpos");
    KyComponentBase* copy = KyPositionalMarkerManagerComponent::Clone(manager);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(static_cast<KyPositionalMarkerManagerComponent*>(copy)->GetMarkerClip(), "hud.playerpos");
    // The copy was never added to an entity, so the test has to delete it itself.
    delete copy;
    KyGameComponentUtils::UnregisterComponentTypes();
}
}  // namespace
