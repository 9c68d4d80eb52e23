/*
 * Drives a knit spawner through its messages and checks the two blob clips that it draws in place
 * of its graphic's children. The fixture builds a small world by hand: a 20-frame clip, a
 * component that answers the spawn point lookup, and players that each report a palette of their
 * own. A test calls World, then Start, then TickOn, which picks the frame before it sends the
 * tick, since the recolouring depends on both frame and time. The last test leaves the fixture
 * aside and reads the shipped animation file for the names and the palette group that the fixture
 * imitates.
 */
#include "game/level/KyKnitSpawnerComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyNullRenderContext.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGraphicComponent.h"
#include "tests/engine/anim/KyShippedVxaSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// The players' answers and the expectations both come from here, so equal handles prove which slot
// coloured a blob: slot 1 gives the hashes of "duvev" and "p1".
KyPaletteHandle KbPalette(int32_t slot)
{
    return KyPaletteHandle{KyHash::Compute("duvev"), KyHash::Compute(("p" + std::to_string(slot)).c_str())};
}

// A goo spawner whose graphic "goo" holds the blobs "blob1" and "blob2" over
// 20 frames, a spawn point and player characters that answer their palette.
class KnitBlobTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        m_clips.Sprite(5, 1);
        // Both children use sprite 5 and differ in name and position alone. The sprite needs its
        // 20 frames because the second blob changes its palette on frame 20.
        m_clips.Sprite(6, 20, {{5, "blob1", -40.0f, 0.0f}, {5, "blob2", 40.0f, 0.0f}});
        m_clips.Export("goo", 6);
    }
    void TearDown() override
    {
        // The owner is still null if World was not called. It is destroyed, and the frame ended,
        // while the player registry, the component types and the clips still exist; the clips go
        // last.
        if (m_owner != nullptr)
            m_owner->Destroy();
        EndFrame();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    // Must run before Start and TickOn, as it sets the m_parent they work on. Player i gets slot
    // i, so slot numbers and KbPalette numbers agree.
    void World(int players)
    {
        auto* spawn = new KyEntity();
        spawn->SetPosition(10.0f, 4.0f);
        auto* level = new KyEntity();
        auto* finder = new KyEntityTest::RecordingComponent("level", 0);
        // Answers whatever reaches it with the spawn entity, without looking at the id; the
        // subscription below is what limits it to the lookup by name.
        finder->m_onMessage = [spawn](KyEntityMessage& m) {
            m.SetResult<KyEntity*>(spawn);
            return int32_t(kMsgResultHandled);
        };
        level->AddComponent(finder);
        Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
        for (int i = 0; i < players; ++i)
        {
            auto* player = new KyEntity();
            auto* palette = new KyEntityTest::RecordingComponent("palette", 0);
            // The slot is captured by value because the answer is given long after the loop
            // variable is gone. Other messages are reported as handled too, but leave the result
            // untouched.
            palette->m_onMessage = [i](KyEntityMessage& m) {
                if (m.GetId() == KyHash::Compute("QueryPaletteHandle"))
                    if (auto* out = m.GetResult<KyPaletteHandle*>())
                        *out = KbPalette(i);
                return int32_t(kMsgResultHandled);
            };
            player->AddComponent(palette);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), i);
        }
        m_owner = new KyEntity();
        m_graphic = new KyGraphicComponent();
        m_graphic->SetGraphicName("goo");
        m_owner->AddComponent(m_graphic);
        m_spawner = new KyKnitSpawnerComponent();
        m_owner->AddComponent(m_spawner);
        m_owner->InitializeComponents();
        // The clip is fetched after this call, and the name "goo" has to be set before it.
        m_graphic->CreateGraphic();
        m_parent = m_graphic->GetClip();
        ASSERT_NE(m_parent, nullptr);
        m_parent->GotoAndStop(1, false);
    }
    void Start()
    {
        KyEntityMessage start(KyHash("RequestStartPostFailSpawn"));
        Mgr()->SendMsgToSubscribers(start);
    }
    // One "PostTick" with the graphic standing on the frame.
    void TickOn(uint16_t frame, float dt)
    {
        // The frame is set before the message goes out, so the spawner sees this frame during the
        // tick and not the one of the previous call.
        m_parent->GotoAndStop(frame, false);
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    KyFlashMovieClip* Child(const char* name) { return m_parent->GetChildByName(name).GetClip(); }

    KyClipTestBuilder m_clips;
    KyEntity* m_owner = nullptr;
    KyGraphicComponent* m_graphic = nullptr;
    KyKnitSpawnerComponent* m_spawner = nullptr;
    KyMovieClipObject* m_parent = nullptr;
};

// One continuous timeline: each block relies on the time, frames and palettes left by the block
// before, so a tick added or removed shifts everything after it.
TEST_F(KnitBlobTest, BlobsDrawInTheChildrensPlaceWithTheKnittedAliensPalettes)
{
    World(2);
    m_spawner->SetDelays({0.5f});
    EXPECT_EQ(m_spawner->GetBlobClip(0), nullptr) << "nothing before the first active tick";
    Start();

    TickOn(1, 0.1f);
    for (int32_t i = 0; i < KyKnitSpawnerComponent::kBlobCount; ++i)
    {
        ASSERT_NE(m_spawner->GetBlobClip(i), nullptr) << i;
        EXPECT_NE(m_spawner->GetBlobClip(i)->GetClip(), Child(i == 0 ? "blob1" : "blob2")) << "a clip of its own";
        // The delegate belongs to the child while the clip does not: the child keeps its place in
        // the graphic, and the blob's own clip is drawn there.
        EXPECT_EQ(m_spawner->GetBlobDelegate(i)->GetOwnerClip(), Child(i == 0 ? "blob1" : "blob2"));
    }
    // Frame 1: the first blob takes the colour slot's palette and hands the
    // slot on to the second, which takes it on frame 20.
    EXPECT_TRUE(m_spawner->IsBlobPaletteOn(0));
    EXPECT_EQ(m_spawner->GetBlobPalette(0), KbPalette(0));
    EXPECT_FALSE(m_spawner->IsBlobPaletteOn(1));
    EXPECT_EQ(m_spawner->GetSecondColorSlot(), 0);
    TickOn(10, 0.1f);
    EXPECT_FALSE(m_spawner->IsBlobPaletteOn(1)) << "only frame 20 recolours the second blob";
    TickOn(20, 0.1f);
    EXPECT_TRUE(m_spawner->IsBlobPaletteOn(1));
    EXPECT_EQ(m_spawner->GetBlobPalette(1), KbPalette(0));
    EXPECT_EQ(m_spawner->GetSecondColorSlot(), -1);

    // Slot 1 is released at 0.5 s and colours the blobs a second later.
    TickOn(2, 0.3f);
    // The earlier ticks add up to 0.1 + 0.1 + 0.1 + 0.3 = 0.6 s, past the 0.5 s delay, and this
    // one supplies the further second. Frame 2 is neither of the two recolouring frames, so the
    // blobs keep their palettes until the next frame 1.
    TickOn(2, 1.0f);
    EXPECT_EQ(m_spawner->GetColorSlot(), 1);
    TickOn(1, 0.1f);
    EXPECT_EQ(m_spawner->GetBlobPalette(0), KbPalette(1));
    TickOn(20, 0.1f);
    EXPECT_EQ(m_spawner->GetBlobPalette(1), KbPalette(1));

    // The wind-down clears the colour slot: both blobs lose their palettes.
    for (int i = 0; i < 5; ++i)
        TickOn(2, 1.0f);
    EXPECT_EQ(m_spawner->GetColorSlot(), -1);
    TickOn(1, 0.1f);
    EXPECT_FALSE(m_spawner->IsBlobPaletteOn(0));
    // kNoPalette is a removal still waiting for frame 20, unlike the -1 seen after the second blob
    // had taken its palette. That is why blob 1 is still coloured on the next line.
    EXPECT_EQ(m_spawner->GetSecondColorSlot(), KyKnitSpawnerComponent::kNoPalette);
    EXPECT_TRUE(m_spawner->IsBlobPaletteOn(1));
    TickOn(20, 0.1f);
    EXPECT_FALSE(m_spawner->IsBlobPaletteOn(1));

    // Removal takes the delegates out of the children.
    KyFlashRenderDelegate* first = m_spawner->GetBlobDelegate(0);
    EXPECT_NE(first->GetOwnerClip(), nullptr);
    m_spawner->RemoveEntity();
    EXPECT_EQ(m_spawner->GetBlobClip(0), nullptr);
    EXPECT_EQ(m_spawner->GetBlobDelegate(0), nullptr);
}

TEST_F(KnitBlobTest, ABlobDrawLeavesThePaletteStackAsItFoundIt)
{
    World(1);
    Start();
    TickOn(1, 0.1f);
    // Without a palette on the blob the draw would have nothing to push, and the count checks
    // below would pass without testing anything.
    ASSERT_TRUE(m_spawner->IsBlobPaletteOn(0));
    KyFlashRenderDelegate* delegate = m_spawner->GetBlobDelegate(0);
    ASSERT_NE(delegate, nullptr);
    KyNullRenderContext context;
    // With room on the stack the palette is pushed for the draw and popped after;
    // a full stack refuses the push and nothing of the caller's is popped.
    for (const uint32_t held : {0u, uint32_t(KyRenderContext::kPaletteStackSize)})
    {
        for (uint32_t i = 0; i < held; ++i)
            context.PushPalette(1, i + 1);
        delegate->GetRenderFunction()(delegate->GetRenderObject(), nullptr, &context, delegate);
        // With 0 held, a missing pop would leave 1. With a full stack, a pop after the refused
        // push would leave one less than kPaletteStackSize.
        EXPECT_EQ(context.GetPaletteCount(), held);
        // Empties the stack again, as both rounds share one context.
        for (uint32_t i = 0; i < held; ++i)
            context.PopPalette();
    }
}

// The shipped mothership file exports the goo spawner, its blob children and
// a blob drawn in the alien palette group.
TEST(KnitBlobData, TheShippedMothershipAnimationHasTheSpawnerAndItsBlobs)
{
    std::string vxa;
    KyVxaFileData data;
    ASSERT_TRUE(KyAnimTest::ReadShippedVxa("data/anim/mothership/mothership.vxa", vxa, data));
    bool spawner = false;
    for (const auto& [id, name] : data.m_exportNames)
        spawner = spawner || std::string(name.CStr()) == "knitspawner";
    EXPECT_TRUE(spawner);
    // Searches the raw bytes of the file and not the parsed data, so a name counts wherever it
    // occurs.
    for (const char* child : {"blob1", "blob2"})
        EXPECT_NE(vxa.find(child), std::string::npos) << child;
    bool paletteBlob = false;
    // One shape in the group is enough. It is the same group name that KbPalette hashes.
    for (const auto& shape : data.m_shapes)
        paletteBlob = paletteBlob || shape->m_paletteGroup.GetValue() == KyHash::Compute("duvev");
    EXPECT_TRUE(paletteBlob);
}
}  // namespace
