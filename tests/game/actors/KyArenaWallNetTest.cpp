// The arena wall's copies on other peers: the re-initialise events replayed
// through the shared component-event path (a burst beyond one tick's share
// comes in the next ticks, none dropped), and targets that are not numbers
// refused in events, snapshots and "ReInitializeForMovement".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/actors/KyArenaWallStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

namespace
{
using Wall = KyArenaWallStateMachineComponent;

// Builds a wire record by hand: one leading byte, then four bytes per float. Floats(1, {1.0f})
// gives 01 00 00 80 3F. For events the first byte is 0, for snapshots it is the record's code.
std::vector<uint8_t> Floats(uint8_t first, std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes{first};
    for (float value : values)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        // The low byte goes first whatever the host's byte order, because the shifts work on the
        // value and not on memory.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(bits >> shift));
    }
    return bytes;
}

class ArenaWallNetTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    Wall* MakeWall()
    {
        KyEntity* entity = Build("<arenawallstatemachine serial='3'/>", {10.0f, 0.0f});
        Wall* wall = entity->GetComponent<Wall>();
        // The tests store their channel events under this same serial, 3; under another number the
        // wall would not be given them.
        wall->SetSerial(3);
        return wall;
    }
    // The record starts at its code byte. No serial stands in front, since FromSnapshot reads from
    // just behind it.
    static bool Apply(Wall* wall, const std::vector<uint8_t>& bytes)
    {
        KyMemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
        return wall->FromSnapshot(in);
    }
};

TEST_F(ArenaWallNetTest, ABurstOfEventsIsReplayedOverTicksWithNoneDropped)
{
    KyFakeNetChannel channel;
    Wall* wall = MakeWall();
    // The replay is the remote side's work, so the wall has to stop being the authority before it
    // ticks.
    wall->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
    // Twelve re-initialisations in twelve frames; the last one's targets win.
    for (uint32_t frame = 1; frame <= 12; ++frame)
        channel.Store(frame, 3, Floats(0, {float(frame), -float(frame)}));
    // Makes the events of frames 1 to 12 due together. The first tick replays frames 1 to 8, so
    // rest x reads 8, and the second tick replays the other four.
    channel.m_playback = 12;
    wall->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(wall->GetRestX(), 8.0f) << "one tick's share";
    wall->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(wall->GetRestX(), 12.0f) << "the rest in the next tick";
    EXPECT_FLOAT_EQ(wall->GetCrushX(), -12.0f);
}

TEST_F(ArenaWallNetTest, TargetsThatAreNotNumbersAreRefused)
{
    KyFakeNetChannel channel;
    Wall* wall = MakeWall();
    wall->GetEntity()->SetAuthorityState(kEntityAuthorityRemote);
    channel.Store(1, 3, Floats(0, {4.0f, 5.0f}));
    // Just the first float is bad. The crush x is still 5 further down, not 6, so an event is
    // refused whole and not float by float.
    channel.Store(2, 3, Floats(0, {NAN, 6.0f}));
    channel.m_playback = 2;
    wall->Tick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(wall->GetRestX(), 4.0f) << "the NaN event is skipped";

    // Snapshots: the creation record and the moving record (code, x, rest, crush, speed).
    EXPECT_FALSE(Apply(wall, Floats(1, {NAN, 2.0f})));
    EXPECT_FALSE(Apply(wall, Floats(1, {INFINITY, 2.0f})));
    // Codes 2 to 5 share the layout of four floats. The bad value sits once in x and once in crush
    // x, so a check of the first float alone would not pass.
    for (uint8_t code = 2; code <= 5; ++code)
    {
        EXPECT_FALSE(Apply(wall, Floats(code, {NAN, 1.0f, 2.0f, 3.0f}))) << int(code);
        EXPECT_FALSE(Apply(wall, Floats(code, {1.0f, 1.0f, NAN, 3.0f}))) << int(code);
    }
    EXPECT_FALSE(Apply(wall, Floats(3, {1.0f, 1.0f, 2.0f, NAN})));
    EXPECT_FLOAT_EQ(wall->GetRestX(), 4.0f);
    EXPECT_FLOAT_EQ(wall->GetCrushX(), 5.0f);
    // The x of a moving record is where the wall stands, so an accepted NaN would have reached the
    // entity's position.
    EXPECT_TRUE(std::isfinite(wall->GetEntity()->GetPosition().x));
    // A good record is still taken after the refusals, and its 7 is the value the refused message
    // below must leave alone.
    EXPECT_TRUE(Apply(wall, Floats(1, {7.0f, 8.0f})));
    EXPECT_FLOAT_EQ(wall->GetRestX(), 7.0f);

    // The message on the authority peer.
    wall->GetEntity()->SetAuthorityState(kEntityAuthorityLocal);
    KyArenaWallMessage::SpawnData data;
    data.first = NAN;
    data.second = 1.0f;
    KyEntityMessage message(KyHash::Compute("ReInitializeForMovement"));
    // The message carries a pointer, so data has to live until HandleMessage returns.
    message.SetArgument<const KyArenaWallMessage::SpawnData*>(&data);
    wall->HandleMessage(message);
    EXPECT_FLOAT_EQ(wall->GetRestX(), 7.0f);
    EXPECT_TRUE(channel.m_sent.empty()) << "nothing sent to the peers";
}
}  // namespace
