/*
 * Spawns and updates damage numbers through the message helpers and the manager, then reads the
 * result back from the clips on the layer. The fixture builds a small clip tree in memory, exports
 * it under both the plain and the critical name, and hands the manager a layer manager that the
 * fixture owns. An id returned by a spawn leads to its slot and so to the clip under test. The
 * last test leaves the fixture aside and checks that shipped animation data has the names the
 * manager relies on.
 */
#include "game/level/KyDamageNumberManagerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "tests/engine/anim/KyShippedVxaSupport.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyLayer.h"
#include "tests/game/actors/KyCombatTestSupport.h"  // the layer manager
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
constexpr uint16_t kDnDigit = 1;
constexpr uint16_t kDnDigits = 2;
constexpr uint16_t kDnNumber = 3;
// Long enough for a test to tell the middle of the animation (frame 4) from its end (frame 6).
constexpr uint16_t kDnNumberFrames = 6;

class DamageNumberManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_clips.Init();
        // Ten frames, one per digit: 1 to 9 sit on their own frame and zero on frame 10.
        m_clips.Sprite(kDnDigit, 10);
        // The frame of this clip is the count of places shown, 1 to 4; the four children are
        // instances of the same digit clip, told apart by name.
        m_clips.Sprite(kDnDigits, 4,
                       {{kDnDigit, "ones"}, {kDnDigit, "tens"}, {kDnDigit, "hundreds"}, {kDnDigit, "thousands"}});
        m_clips.Sprite(kDnNumber, kDnNumberFrames, {{kDnDigits, "digits"}});
        m_clips.Export(KyDamageNumberManagerComponent::kClipName, kDnNumber);
        m_clips.Export(KyDamageNumberManagerComponent::kCriticalClipName, kDnNumber);
        m_layers.CreateLayers(4);
        m_utility = new KyEntity();
        m_manager = new KyDamageNumberManagerComponent();
        m_manager->SetLayerManager(&m_layers);
        m_utility->AddComponent(m_manager);
        m_utility->InitializeComponents();
        m_victim = new KyEntity();
        // Spawn's default position of (12, 23) therefore lies (2, 3) away from the victim.
        m_victim->SetPosition(10.0f, 20.0f);
    }
    void TearDown() override
    {
        // The clip library is shut down last, once the manager, the layers and the entities that
        // could still hold its clips are gone.
        m_utility->Destroy();
        m_victim->Destroy();
        EndFrame();
        m_layers.CreateLayers(0);
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    uint16_t Spawn(float amount, bool critical = false, float x = 12.0f, float y = 23.0f)
    {
        const float position[3] = {x, y, 0.0f};
        return KyDamageNumberMessageDefs::Spawn(amount, position, 3, critical, m_victim->GetHandle(),
                                                KyColorTransform());
    }
    // Looks only at the low byte, the slot index, so a stale id yields whatever clip the slot
    // holds now.
    KyMovieClipObject* Clip(uint16_t id) { return m_manager->GetSlot(id & 0xFF).clip.Get(); }
    static uint16_t Frame(KyMovieClipObject* clip, const char* digit)
    {
        return clip->GetChildByName("digits").GetChild(digit).GetCurrentFrame();
    }
    // A number counts as finished on its last frame; its slot is freed by the next UpdateNumbers,
    // not by this call.
    void PlayToEnd(uint16_t id) { Clip(id)->GotoAndStop(kDnNumberFrames, false); }

    KyClipTestBuilder m_clips;
    KyLayerManager m_layers;
    // TearDown destroys this and the victim unconditionally, so a test that destroys one must put
    // a new entity in its place.
    KyEntity* m_utility = nullptr;
    KyEntity* m_victim = nullptr;
    KyDamageNumberManagerComponent* m_manager = nullptr;
};

TEST_F(DamageNumberManagerTest, SlotsAreTakenFromTheTopAndAStaleIdIsRefused)
{
    const uint16_t first = Spawn(5.0f);
    // The high byte is the slot's generation and the low byte its index: generation 1, slot 0x7F
    // (127), the highest of 128.
    EXPECT_EQ(first, 0x017F);
    EXPECT_EQ(Spawn(5.0f), 0x017E);
    ASSERT_NE(Clip(first), nullptr);
    EXPECT_EQ(Clip(first)->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(2)));
    EXPECT_EQ(Clip(first)->GetDepth(), 3);

    // The first number ends; its slot is the next one taken, one generation on.
    PlayToEnd(first);
    m_manager->UpdateNumbers();
    EXPECT_EQ(m_manager->GetSlot(0x7F).clip.GetId(), 0u);
    EXPECT_EQ(m_manager->GetActiveSlots().size(), 1u);
    const uint16_t again = Spawn(7.0f);
    EXPECT_EQ(again, 0x027F);
    // Same slot, but the id carries generation 1 while the slot is now at 2.
    EXPECT_FALSE(m_manager->UpdateNumber(first, 9.0f, false));
    EXPECT_TRUE(m_manager->UpdateNumber(again, 9.0f, false));
    EXPECT_FALSE(m_manager->UpdateNumber(0x0180, 9.0f, false));  // index 128
    EXPECT_FALSE(m_manager->UpdateNumber(0x0105, 9.0f, false));  // never used
}

TEST_F(DamageNumberManagerTest, DigitsShowTheCeilingOfTheDamageUpTo9999)
{
    // The last four fields are expected frames, not digits, so a zero reads as 10.
    struct Case
    {
        float damage;
        uint16_t places, ones, tens, hundreds, thousands;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frame 0 is asked for 0: the digit clip's last frame (10).
    const Case cases[] = {{105.0f, 3, 5, 10, 1, 10}, {0.2f, 1, 1, 10, 10, 10},   {12345.0f, 4, 9, 9, 9, 9},
                          {-50.0f, 1, 10, 10, 10, 10}, {nan, 1, 10, 10, 10, 10}, {41.5f, 2, 2, 4, 10, 10}};
    for (const Case& c : cases)
    {
        const uint16_t id = Spawn(c.damage);
        ASSERT_NE(id, 0);
        KyMovieClipObject* clip = Clip(id);
        SCOPED_TRACE(c.damage);
        EXPECT_EQ(clip->GetChildByName("digits").GetCurrentFrame(), c.places);
        EXPECT_EQ(Frame(clip, "ones"), c.ones);
        EXPECT_EQ(Frame(clip, "tens"), c.tens);
        EXPECT_EQ(Frame(clip, "hundreds"), c.hundreds);
        EXPECT_EQ(Frame(clip, "thousands"), c.thousands);
    }
}

TEST_F(DamageNumberManagerTest, ACriticalUpdateSwapsTheClipOnceAndKeepsPlaceAndFrame)
{
    const uint16_t id = Spawn(3.0f);
    // Held, so that the new clip cannot take the old one's memory (clip nodes
    // reuse the memory of deleted ones) and a swap shows as another node.
    KySmartPointer<KyMovieClipObject> before(Clip(id));
    // Frame 4 is neither the first nor the last, so finding it on the new clip proves the frame
    // was carried over.
    before->GotoAndPlay(4);
    EXPECT_TRUE(KyDamageNumberMessageDefs::GetShownValue(8.0f) == 8);
    KyDamageNumberMessageDefs::UpdateDamageNumber(id, 8.0f, true);
    KyMovieClipObject* after = Clip(id);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before.Get());
    EXPECT_TRUE(m_manager->GetSlot(id & 0xFF).critical);
    EXPECT_EQ(after->GetCurrentFrame(), 4);
    EXPECT_FLOAT_EQ(after->GetWorldPosition().x, 12.0f);
    EXPECT_EQ(after->GetParent(), static_cast<KyDisplayNodeObject*>(m_layers.GetLayer(2)));
    EXPECT_EQ(Frame(after, "ones"), 8);
    // The slot is critical already, so this update only changes the digits and the node stays the
    // same.
    EXPECT_TRUE(m_manager->UpdateNumber(id, 15.0f, true));
    EXPECT_EQ(Clip(id), after);
    EXPECT_EQ(Frame(after, "tens"), 1);
}

TEST_F(DamageNumberManagerTest, NumbersFollowTheirEntityUntilItGoes)
{
    const uint16_t id = Spawn(3.0f);
    m_victim->SetPosition(30.0f, 40.0f);
    m_manager->UpdateNumbers();
    // The offset (2, 3) taken at spawn is kept: 30 + 2 and 40 + 3.
    EXPECT_FLOAT_EQ(Clip(id)->GetPosition().x, 32.0f);
    EXPECT_FLOAT_EQ(Clip(id)->GetPosition().y, 43.0f);
    m_victim->Destroy();
    EndFrame();
    m_manager->UpdateNumbers();
    // With its entity gone the number stays where it last was instead of jumping or vanishing.
    EXPECT_FLOAT_EQ(Clip(id)->GetPosition().x, 32.0f);
    m_victim = new KyEntity();
}

TEST_F(DamageNumberManagerTest, The129thNumberIsRefusedAndRemovalDropsEveryClip)
{
    for (int32_t i = 0; i < KyDamageNumberManagerComponent::kSlotCount; ++i)
        ASSERT_NE(Spawn(1.0f), 0);
    // Zero means no number was made; a real id cannot be mistaken for it, as even slot 0 starts at
    // generation 1 (0x0100).
    EXPECT_EQ(Spawn(1.0f), 0);
    EXPECT_EQ(m_layers.GetLayer(2)->GetChildCount(), KyDamageNumberManagerComponent::kSlotCount);
    m_utility->Destroy();
    EndFrame();
    // The layers outlive the manager, so it has to take its clips off them itself.
    EXPECT_EQ(m_layers.GetLayer(2)->GetChildCount(), 0);
    m_utility = new KyEntity();
}

TEST_F(DamageNumberManagerTest, NoClipNoNumber)
{
    // Starts the library again with nothing exported, so the manager finds no clip under its name.
    m_clips.Shutdown();
    m_clips.Init();
    EXPECT_EQ(Spawn(4.0f), 0);
    // A failed spawn must not use up a slot.
    EXPECT_EQ(m_manager->GetFreeCount(), size_t(KyDamageNumberManagerComponent::kSlotCount));
}
TEST(DamageNumberData, TheShippedCharacterAnimationExportsBothNumberClips)
{
    std::string vxa;
    KyVxaFileData data;
    ASSERT_TRUE(KyAnimTest::ReadShippedVxa("data/anim/duvev/duvev.vxa", vxa, data));
    bool plain = false;
    bool critical = false;
    for (const auto& [id, name] : data.m_exportNames)
    {
        plain = plain || std::string(name.CStr()) == KyDamageNumberManagerComponent::kClipName;
        critical = critical || std::string(name.CStr()) == KyDamageNumberManagerComponent::kCriticalClipName;
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(critical);
    // Searches the raw bytes, which shows only that each name occurs somewhere in the data, not
    // which clip it belongs to.
    for (const char* child : {"digits", "ones", "tens", "hundreds", "thousands"})
        EXPECT_NE(vxa.find(child), std::string::npos) << child;
}
}  // namespace
