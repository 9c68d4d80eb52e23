// The lockbox's equipment slot on the shipped panel clip "ui.playersetup"
// (its layout "lockbox"), bound as the panel binds it, and on the panel itself.
#include "game/menus/setup/KyPlayerSetupEquipmentMenuItem.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using Slot = KyPlayerSetupEquipmentMenuItem;

// Fixture that hangs a slot under a card image, with m_lockbox pointing at a clip inside that
// card. SetUp leaves the slot unbound, so a test calls Bind or BindAsLockbox first, and ticks the
// slot before it reads frames or visibility.
class EquipmentSlotTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The image below finds its clip by name in the registered animation data, so the file has
        // to be added before the image is made.
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_card = new KyMenuItemImage(KyPlayerSetupMenuItem::kClipName);
        KyMovieClipObject* clip = m_card->GetClip();
        ASSERT_NE(clip, nullptr);
        // The jump comes before the path lookup because "lockbox.lockboxanim" belongs to this
        // layout and is not there to find on a frame without it.
        ASSERT_TRUE(clip->GotoAndStopLabel("lockbox", true)) << "ui.playersetup has the lockbox layout";
        m_lockbox = clip->GetChildByPath("lockbox.lockboxanim");
        ASSERT_TRUE(m_lockbox.IsValid()) << "the lockbox layout holds lockbox.lockboxanim";
        m_slot = new Slot();
        m_card->AddChild(m_slot.Get(), 1);
    }
    void TearDown() override
    {
        // Taken down in the reverse of SetUp: the slot goes while the card it was added to still
        // exists, and the base fixture goes last.
        m_slot->Destroy();
        m_slot = nullptr;
        m_card->Destroy();
        m_card = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    // As the panel binds it when the lockbox opens.
    void BindAsLockbox()
    {
        // Starting from Reset lets a test call this more than once and get the same state,
        // whatever an earlier binding left behind.
        m_slot->Reset();
        m_slot->Bind(m_lockbox, "box0", "boost0", "itempreview0", "dpsb", "attrib%ub", "locked0");
        m_slot->SetVisible(true);
        m_slot->SetSelected(true);
        m_slot->SetSelectPromptEnabled(false);
    }
    // Returns a copy, since the buffer is local, and as a std::string, so that EXPECT_EQ compares
    // the text and not two pointers.
    static std::string Label(const KyMovieClipRef& clip)
    {
        KyStringFixed<64> label;
        clip.GetCurrentFrameLabel(label);
        return label.CStr();
    }

    KySmartPointer<KyMenuItemImage> m_card;
    KyMovieClipRef m_lockbox;
    KySmartPointer<Slot> m_slot;
};
}  // namespace

TEST_F(EquipmentSlotTest, BindCountsTheAttributeClipsUpToThirtyTwo)
{
    // %u stands for the index, counted from 0 until a name is not found: attrib0b to attrib4b
    // exist and attrib5b does not, which gives 5, while "nosuch0b" already fails and gives 0.
    struct Case
    {
        const char* format;
        int32_t count;
    } cases[] = {
        // The shipped lockbox has five: attrib0b to attrib4b.
        {"attrib%ub", 5},
        {"nosuch%ub", 0},
        // A name without the index finds the same clip for every index: the count stops at 32.
        {"locked0", Slot::kMaxAttributes},
    };
    for (const Case& c : cases)
    {
        // Bound again without a Reset in between, so the count must start afresh each time: it
        // goes from 5 to 0 to 32 on the same slot.
        m_slot->Bind(m_lockbox, "box0", "boost0", "itempreview0", "dpsb", c.format, "locked0");
        EXPECT_EQ(m_slot->GetAttributeCount(), c.count) << c.format;
    }
}

TEST_F(EquipmentSlotTest, BoundAsTheLockboxTheSlotShowsAnEmptyOpenSlotWithoutBadgesOrPrompt)
{
    BindAsLockbox();
    m_slot->Tick(1.0f / 60.0f);
    ASSERT_TRUE(m_slot->GetBox().IsValid());
    ASSERT_TRUE(m_slot->GetItem().IsValid());
    EXPECT_TRUE(m_slot->GetBox().IsVisible());
    EXPECT_EQ(m_slot->GetBox().GetCurrentFrame(), 1);
    EXPECT_EQ(m_slot->GetItem().GetCurrentFrame(), 1);
    EXPECT_EQ(Label(m_slot->GetItem().GetChild("icon")), "empty");
    // The lock clip stays visible on an open slot, so its frame is what tells the state, not its
    // visibility.
    EXPECT_EQ(m_slot->GetLock().GetCurrentFrame(), 2);
    EXPECT_TRUE(m_slot->GetLock().IsVisible());
    EXPECT_FALSE(m_slot->GetDps().IsVisible());
    for (int32_t i = 0; i < m_slot->GetAttributeCount(); ++i)
        EXPECT_FALSE(m_slot->GetAttribute(i).IsVisible()) << i;
    EXPECT_FALSE(m_slot->GetFavoriteBadge()->IsVisible());
    EXPECT_FALSE(m_slot->GetForSaleBadge()->IsVisible());
    // This mark is a child of the item clip, separate from the badge image checked above, so
    // hiding one does not prove the other hidden.
    EXPECT_FALSE(m_slot->GetItem().GetChild("fav").IsVisible()) << "the badge's mark stays hidden";
    EXPECT_FALSE(m_slot->GetSelectPrompt()->IsVisible()) << "selected, but its prompt is switched off";
    EXPECT_EQ(m_slot->CountShownTexts(), 0);
    EXPECT_TRUE(m_slot->GetPreview()->IsVisible());
}

TEST_F(EquipmentSlotTest, SelectionSetsTheFramesOfTheContainerAndTheItemsRing)
{
    BindAsLockbox();
    // BindAsLockbox already selects the slot, so the first pass alone would prove little; going to
    // false and back checks the change in both directions.
    for (bool selected : {true, false, true})
    {
        m_slot->SetSelected(selected);
        m_slot->Tick(1.0f / 60.0f);
        const uint16_t frame = selected ? Slot::kFrameSelected : Slot::kFrameNotSelected;
        EXPECT_EQ(m_slot->GetBox().GetChild("selectedcontainer").GetCurrentFrame(), frame) << selected;
        EXPECT_EQ(m_slot->GetItem().GetChild("selected").GetCurrentFrame(), frame) << selected;
    }
    // With its prompt allowed, a selected slot shows it where "selectprompt" stands.
    m_slot->SetSelectPromptEnabled(true);
    m_slot->Tick(1.0f / 60.0f);
    EXPECT_TRUE(m_slot->GetSelectPrompt()->IsVisible());
    // The prompt stays enabled here, so losing the selection is the only thing that can hide it.
    m_slot->SetSelected(false);
    m_slot->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_slot->GetSelectPrompt()->IsVisible());
}

TEST_F(EquipmentSlotTest, AnUnboundOrHiddenSlotTouchesNoClip)
{
    BindAsLockbox();
    m_slot->Reset();
    EXPECT_FALSE(m_slot->GetBaseClip().IsValid());
    EXPECT_EQ(m_slot->GetAttributeCount(), 0);
    // A tick with no clips bound must pass harmlessly and must not bring the item reference back.
    m_slot->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_slot->GetItem().IsValid());

    BindAsLockbox();
    // The helper has just made the slot visible and bound it again, so this call is the only cause
    // of the hidden box and lock below.
    m_slot->SetVisible(false);
    m_slot->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_slot->GetBox().IsVisible());
    EXPECT_FALSE(m_slot->GetLock().IsVisible());
}
