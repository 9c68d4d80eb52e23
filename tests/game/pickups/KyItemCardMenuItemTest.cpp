// The item card on the shipped clip "ui.itemcard" (anim/ui_playersetup).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyRelicData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/pickups/KyItemCardMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
// Puts a real card on the clip from the animation file, over a loot world with one gun and three
// relics. The tests read the card's child clips by name, so they check what would be drawn and not
// just what the card stores.
class ItemCardTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        KyGunData gun;
        gun.id = "triplegun";
        // The first and third icons are the same, which lets the tests see that each clip follows
        // its own position in the list.
        gun.icons = {"icon_pistol", "icon_pistol_small", "icon_pistol"};
        m_world->Armory()->AddGunData(gun);
        std::vector<KyRelicData> relics;
        // The durations surround the display's limits: 0.4 rounds to 0, 0.6 rounds to 1, and 150
        // lies above the two digits available.
        for (const auto& [name, time] : {std::pair{"short", 0.4f}, {"second", 0.6f}, {"long", 150.0f}})
        {
            KyRelicData relic;
            relic.m_name = name;
            // The id is the hash of the name, the same value the tests hand to InitRelic to find
            // the relic again.
            relic.m_id = KyHash::Compute(name);
            relic.m_activeAbilitySettings.time = time;
            relics.push_back(relic);
        }
        m_world->Design().GetRelicLibrary()->SetRelics(relics);
        m_image = new KyMenuItemImage("ui.itemcard");
        m_card = new KyItemCardMenuItem();
        KyMovieClipObject* clip = m_image->GetClip();
        ASSERT_NE(clip, nullptr) << "ui.itemcard ships in anim/ui_playersetup";
        // The card works on the image's clip and has none of its own, so moving or scaling the
        // image changes the card's parts as well.
        m_card->SetClip(KyMovieClipRef(clip->GetClip(), clip));
    }
    void TearDown() override
    {
        // The card goes first because it refers to the image's clip, then the image, and the loot
        // world after both.
        m_card->Destroy();
        m_card = nullptr;
        m_image->Destroy();
        m_image = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    // Looks the part up afresh on each call, which matters after a change of frame label, when the
    // clip may show other children.
    KyMovieClipRef Part(const char* name) const { return m_card->GetClip().GetChild(name); }
    std::string Label() const
    {
        KyStringFixed<64> label;
        m_card->GetClip().GetCurrentFrameLabel(label);
        return label.CStr();
    }
    // Shows an item that is not equipped, with the two lists left empty. The damage figures
    // default to 0, which hides the change.
    void Show(const KyInventoryItem& item, uint32_t dps = 0, int32_t delta = 0)
    {
        m_card->ShowItem(&item, {}, {}, dps, delta, KyItemCardMenuItem::kEquipNone);
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<KyMenuItemImage> m_image;
    KySmartPointer<KyItemCardMenuItem> m_card;
};
}  // namespace

TEST_F(ItemCardTest, AGunsTitleMakesRoomForItsAttributeIcons)
{
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    Show(gun);
    EXPECT_EQ(Label(), "gearboost");
    EXPECT_FLOAT_EQ(m_card->GetLineMaxWidth(0), 116.0f) << "200 - 28 x 3";
    // The expected frames are read from the clip's labels, so the test does not depend on where
    // the icons stand in the animation.
    const uint16_t pistol = Part("attrib0").GetFrameNumberFromLabel("icon_pistol");
    const uint16_t small = Part("attrib0").GetFrameNumberFromLabel("icon_pistol_small");
    // Both must lie past frame 1; otherwise a clip that was not moved from its first frame would
    // pass the checks below.
    ASSERT_GT(pistol, 1);
    ASSERT_GT(small, 1);
    EXPECT_EQ(Part("attrib0").GetCurrentFrame(), pistol);
    EXPECT_EQ(Part("attrib1").GetCurrentFrame(), small);
    EXPECT_EQ(Part("attrib2").GetCurrentFrame(), pistol);
    for (int32_t i = 0; i < KyItemCardMenuItem::kAttributeClips; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "attrib%d", i);
        EXPECT_EQ(Part(name).IsVisible(), i < 3) << name << ": one clip for each of the gun's icons";
        // Hiding is not enough: a clip beyond the gun's icons must also be stopped.
        if (i >= 3)
        {
            EXPECT_FALSE(Part(name).IsPlaying()) << name << " rests";
        }
    }

    // A gun the armory does not know hides every attribute clip.
    KyInventoryItem unknown;
    // The card was showing three icons a moment ago, so this also checks that they are taken away
    // again and the title gets its full 200 back.
    unknown.InitGun(KyInventoryItem::kGun, "nosuchgun");
    Show(unknown);
    EXPECT_FLOAT_EQ(m_card->GetLineMaxWidth(0), 200.0f);
    for (int32_t i = 0; i < KyItemCardMenuItem::kAttributeClips; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "attrib%d", i);
        // Checked apart from visibility, so that a missing part cannot pass for a hidden one.
        ASSERT_TRUE(Part(name).IsValid()) << name;
        EXPECT_FALSE(Part(name).IsVisible()) << name;
    }
    // Many icons never leave a title without room (nor a negative width,
    // which the font would read as no limit).
    EXPECT_FLOAT_EQ(KyItemCardMenuItem::GetGunTitleWidth(8), KyItemCardMenuItem::kGunTitleMinWidth);
    // The plain sum leaves 200 - 28 x 7 = 4 for seven icons but -24 for eight, which is where the
    // minimum has to step in.
    EXPECT_GT(KyItemCardMenuItem::GetGunTitleWidth(7), 0.0f);
}

// Drawn small, the card draws its texts and damage figure larger: the lines
// spread apart (their left edge kept), the title ends short of the icons on
// its row and no line runs past the card's right edge; back at scale 1 every
// part stands where the card clip has it.
TEST_F(ItemCardTest, ALargerTextScaleSpreadsTheLinesAndKeepsThemInsideTheCard)
{
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    // The scale is set before the item is shown, and the layout is checked straight after Show,
    // without a tick.
    m_card->SetTextScale(1.75f);
    Show(gun, 225);
    const float pitch = Part("line2").GetY() - Part("line1").GetY();
    // The pitch takes 70 percent of the extra scale: 17 x (1 + 0.75 x 0.7) = 25.925, against 17 at
    // scale 1.
    EXPECT_FLOAT_EQ(pitch, 17.0f * (1.0f + 0.75f * 0.7f));
    // The first line is the anchor. It keeps its place at (-38, -72), and the others move down
    // from it.
    EXPECT_FLOAT_EQ(Part("line1").GetY(), -72.0f);
    EXPECT_FLOAT_EQ(Part("line1").GetX(), -38.0f);
    EXPECT_FLOAT_EQ(Part("line5").GetY() - Part("line4").GetY(), pitch);
    EXPECT_FLOAT_EQ(Part("statarrow0").GetY(), Part("line2").GetY()) << "an arrow beside its line";
    // The third icon's left edge (8 left of its place) bounds the title.
    EXPECT_LE(-38.0f + m_card->GetLineMaxWidth(0), Part("attrib2").GetX() - 8.0f);
    for (int32_t line = 1; line < KyItemCardMenuItem::kLineCount; ++line)
        EXPECT_LE(-38.0f + m_card->GetLineMaxWidth(line), 122.0f) << line;
    KyMovieClipRef dps = Part("dps");
    // Clip scales are in percent, so 1.75 reads as 175.
    EXPECT_FLOAT_EQ(dps.GetScaleX(), 175.0f);
    // The figure reaches 38 to the left of its centre at scale 1, where it stands at -70, so its
    // left edge is -108. At 1.75 it reaches 66.5, and the centre has to move to about -41.5 to
    // keep that edge.
    EXPECT_NEAR(dps.GetX() - 38.0f * 1.75f, -108.0f, 0.01f) << "the figure grows to the right of its left edge";

    // The same card goes back to 1, so the places must be worked out from the clip's own layout.
    // Starting from the spread positions would add up the changes.
    m_card->SetTextScale(1.0f);
    Show(gun, 225);
    for (int32_t line = 1; line <= 8; ++line)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "line%d", line);
        // The part names count from 1, so line1 is at -72 and line8 at -72 + 17 x 7 = 47.
        EXPECT_FLOAT_EQ(Part(name).GetY(), -72.0f + 17.0f * float(line - 1)) << name;
    }
    EXPECT_FLOAT_EQ(m_card->GetLineMaxWidth(0), 116.0f);
    EXPECT_FLOAT_EQ(Part("dps").GetScaleX(), 100.0f);
    EXPECT_FLOAT_EQ(Part("dps").GetX(), -70.0f);
}

TEST_F(ItemCardTest, DamagePerSecondAndItsChangeShowOnTheirDigits)
{
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    struct Case
    {
        int32_t delta;
        bool shown;
        uint16_t arrow;
        bool hundreds, tens;
        uint16_t ones;
    };
    // Frame 1 of the arrow marks a gain and frame 2 a loss. The digits show the size without its
    // sign, so -7 shows a 7, and leading places stay hidden. A change of 1234 keeps its last three
    // digits and ends in 4, while no change hides the whole part.
    const Case cases[] = {
        {0, false, 0, false, false, 0},
        {-7, true, 2, false, false, 7},
        {25, true, 1, false, true, 5},
        {1234, true, 1, true, true, 4},
    };
    for (const Case& c : cases)
    {
        Show(gun, 1234, c.delta);
        KyMovieClipRef change = Part("dps2");
        EXPECT_EQ(change.IsVisible(), c.shown) << c.delta;
        // The digits of a hidden part have no expected frames, so the row ends here.
        if (!c.shown)
            continue;
        EXPECT_EQ(change.GetChild("dpsarrow").GetCurrentFrame(), c.arrow) << c.delta;
        EXPECT_EQ(change.GetChild("hundreds").IsVisible(), c.hundreds) << c.delta;
        EXPECT_EQ(change.GetChild("tens").IsVisible(), c.tens) << c.delta;
        EXPECT_EQ(change.GetChild("ones").GetCurrentFrame(), c.ones) << c.delta;
    }
    // 1234 on three digits: 2, 3, 4.
    KyMovieClipRef dps = Part("dps");
    EXPECT_TRUE(dps.IsVisible());
    EXPECT_EQ(dps.GetChild("hundreds").GetCurrentFrame(), 2);
    EXPECT_EQ(dps.GetChild("tens").GetCurrentFrame(), 3);
    EXPECT_EQ(dps.GetChild("ones").GetCurrentFrame(), 4);
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    // The hat is given a damage figure of 50 on purpose: the item's kind hides the part, not a
    // zero.
    Show(hat, 50, 0);
    EXPECT_FALSE(Part("dps").IsVisible()) << "only guns";
    EXPECT_EQ(Label(), "boost");
}

TEST_F(ItemCardTest, ARelicsDurationIsRoundedIntoOneToNinetyNine)
{
    struct Case
    {
        const char* relic;
        bool shown;
        bool tens;
        uint16_t tensFrame, onesFrame;
    };
    // 0.4 s rounds to 0 and hides the figure together with its icon. 0.6 s rounds to 1 and needs
    // no tens digit. 150 s is held at 99, so both digits stand on frame 9.
    const Case cases[] = {
        {"short", false, false, 0, 0},
        {"second", true, false, 0, 1},
        {"long", true, true, 9, 9},
    };
    for (const Case& c : cases)
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(c.relic));
        Show(relic);
        EXPECT_EQ(Label(), "mutation");
        KyMovieClipRef duration = Part("duration");
        EXPECT_EQ(duration.IsVisible(), c.shown) << c.relic;
        EXPECT_EQ(Part("duration_icon").IsVisible(), c.shown) << c.relic;
        if (!c.shown)
            continue;
        EXPECT_EQ(duration.GetChild("tens").IsVisible(), c.tens) << c.relic;
        // A hidden tens digit may rest on any frame, so its frame is checked only when it shows.
        if (c.tens)
        {
            EXPECT_EQ(duration.GetChild("tens").GetCurrentFrame(), c.tensFrame) << c.relic;
        }
        EXPECT_EQ(duration.GetChild("ones").GetCurrentFrame(), c.onesFrame) << c.relic;
    }
}

TEST_F(ItemCardTest, AnUnavailableItemSaysWhy)
{
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    const struct
    {
        int32_t reason;
        const char* key;
    } reasons[] = {{0, "ksiOK"},
                   {2, "ksiErrorInsufficientCurrency"},
                   {3, "ksiErrorInventoryAtCapacity"},
                   {4, "ksiErrorHeartsAtCap"},
                   {5, "ksiErrorPaletteIsLocked"},
                   {6, "ksiErrorPaletteIsOwned"},
                   {7, "ksiErrorOutOfStock"},
                   {8, "ksiErrorControlledByAnotherUser"},
                   {9, "ksiOK"}};
    // The same card is used for all rows, so each call has to replace the reason left by the one
    // before.
    for (const auto& row : reasons)
    {
        m_card->ShowUnavailable(&hat, false, row.reason);
        EXPECT_EQ(Label(), "disabled");
        // The item's name line stays the same for each reason; only the second line changes.
        EXPECT_EQ(m_card->GetLineKey(0).GetValue(), KyHash::Compute("ksiHat"));
        EXPECT_EQ(m_card->GetLineKey(1).GetValue(), KyHash::Compute(row.key)) << row.reason;
        EXPECT_FLOAT_EQ(m_card->GetLineMaxWidth(1), 174.0f);
    }
}

TEST_F(ItemCardTest, PricesCoinsAndActionsShowOnTheirParts)
{
    KyInventoryItem coins;
    coins.InitKind(KyInventoryItem::kMothershipCoin);
    // The kind is set first, since the coin data is reached through the item's current kind.
    coins.AsMothershipCoin()->quantity = 12;
    Show(coins);
    EXPECT_EQ(m_card->GetLineKey(0).GetValue(), KyHash::Compute("ksiGuideLabelMothershipCoins"));
    EXPECT_STREQ(m_card->GetLineText(1), "x12");

    KyMovieClipRef price = Part("item_price");
    // A price of -1 means no price and hides the part.
    m_card->SetPrice(-1);
    EXPECT_FALSE(price.IsVisible());
    // One digit is enough for 7, so the higher places stay hidden, as does the strike-through.
    m_card->SetPrice(7);
    EXPECT_TRUE(price.IsVisible());
    EXPECT_TRUE(price.GetChild("ones").IsVisible());
    EXPECT_EQ(price.GetChild("ones").GetCurrentFrame(), 7);
    for (const char* digit : {"tens", "hundreds", "thousands", "strikethru"})
        EXPECT_FALSE(price.GetChild(digit).IsVisible()) << digit;
    // The stored price survives another item, not an action face.
    Show(coins);
    EXPECT_TRUE(price.IsVisible());
    m_card->ShowRestock();
    EXPECT_EQ(Label(), "restock");
    EXPECT_EQ(m_card->GetLineKey(0).GetValue(), KyHash::Compute("ksiRestock"));
    // Turning to the restock face also resets the stored price to -1, so a later item does not
    // bring the old price back.
    EXPECT_EQ(m_card->GetPrice(), -1);
    EXPECT_FALSE(Part("item_price").IsVisible());
}

TEST_F(ItemCardTest, ThePurchasePlaysOnceAndTheBorderFollowsFocus)
{
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    Show(gun);
    // The burst and the border are brought up to date by Tick, so each check of them needs one,
    // even with no time passing.
    m_card->Tick(0.0f);
    KyMovieClipRef burst = Part("pickoneanim");
    EXPECT_FALSE(burst.IsPlaying()) << "no purchase: the burst rests";
    EXPECT_EQ(burst.GetCurrentFrame(), burst.GetTotalFrames()) << "on its last frame, grown to nothing";
    EXPECT_FALSE(Part("border").IsVisible());
    m_card->SetItemFlag(KyMenuItem::kItemFocused, true);
    m_card->Tick(0.0f);
    EXPECT_TRUE(Part("border").IsVisible());

    m_card->PlayPurchased();
    EXPECT_EQ(Label(), "purchased");
    EXPECT_TRUE(m_card->IsPurchaseAnimationPlaying());
    // Fetched again because the card now stands on another label, where the earlier reference may
    // no longer name the part being shown.
    burst = Part("pickoneanim");
    KyMovieClipObject::SetClipStepAdvance();  // the clips play as they tick
    // Forty steps of 1/30 s are about 1.33 s, long enough for the burst to reach its end and for a
    // repeat to be noticed. The clip is ticked before the card, so the card sees the frame just
    // reached.
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        m_image->GetClip()->Tick(1.0f / 30.0f);
        m_card->Tick(1.0f / 30.0f);
    }
    // The stepping mode is shared by all clips, so it is switched off again for the tests that
    // follow.
    KyMovieClipObject::SetClipStepNone();
    EXPECT_FALSE(burst.IsPlaying());
    EXPECT_EQ(burst.GetCurrentFrame(), burst.GetTotalFrames()) << "held on its last frame";
    EXPECT_FALSE(m_card->IsPurchaseAnimationPlaying());
}

TEST_F(ItemCardTest, TheIconCellShowsTheItemOnTheCardsSlot)
{
    KyPlayerSetupGridEntryMenuItem* icon = m_card->GetPreview();
    ASSERT_NE(icon, nullptr);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    m_card->ShowItem(&gun, {}, {}, 0, 0, KyItemCardMenuItem::kEquippedSecondary);
    // The image and the card are moved by different amounts, so the cell can match its slot only
    // by following the slot's world position.
    m_image->SetPosition(40.0f, 25.0f);
    m_card->SetPosition(-10.0f, 5.0f);
    m_card->Tick(0.0f);
    ASSERT_TRUE(icon->HasItem());
    EXPECT_EQ(icon->GetItem().GetKind(), KyInventoryItem::kGun);
    // The cell updates its own mark, so it needs a tick of its own after the card has handed it
    // the item.
    icon->Tick(0.0f);
    EXPECT_TRUE(icon->GetIconClip().GetChild("equipped").IsVisible()) << "the second gun's mark";
    // The cell stands on "boost1" wherever the owner put the card clip.
    Math::KyVector3 slot;
    Part("boost1").GetWorldPosition(slot);
    EXPECT_FLOAT_EQ(icon->GetWorldPosition().x, slot.x);
    EXPECT_FLOAT_EQ(icon->GetWorldPosition().y, slot.y);

    // A concealed item shows a blank cell; the empty card none.
    m_card->ShowUnavailable(&gun, true, 2);
    // The second argument conceals the item. The calls below show it and then clear it, so the
    // cell is checked in both directions.
    EXPECT_FALSE(icon->HasItem());
    m_card->ShowUnavailable(&gun, false, 2);
    EXPECT_TRUE(icon->HasItem());
    m_card->ShowEmpty();
    EXPECT_FALSE(icon->HasItem());
}

// A card drawn small (the setup card's and its editors' cards) keeps its icon
// cell inside it: the cell takes the scale its owner gives, on its slot.
TEST_F(ItemCardTest, TheIconCellTakesTheScaleItsOwnerGives)
{
    KyPlayerSetupGridEntryMenuItem* icon = m_card->GetPreview();
    ASSERT_NE(icon, nullptr);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "triplegun");
    Show(gun);
    // Only the image is made smaller, and the cell does not inherit that: its scale stays 1 until
    // the owner sets one.
    m_image->SetScale(0.5f, 0.5f);
    m_card->Tick(0.0f);
    EXPECT_FLOAT_EQ(icon->GetScale().x, 1.0f) << "its own size by default";
    m_card->SetIconScale(0.5f);
    // The new scale reaches the cell on the card's tick, together with its place on the slot.
    m_card->Tick(0.0f);
    EXPECT_NEAR(icon->GetScale().x, 0.5f, 1e-4f);
    EXPECT_NEAR(icon->GetScale().y, 0.5f, 1e-4f);
    Math::KyVector3 slot;
    Part("boost1").GetWorldPosition(slot);
    EXPECT_FLOAT_EQ(icon->GetWorldPosition().x, slot.x) << "still on its slot";
    m_card->SetIconScale(1.0f);
    m_card->Tick(0.0f);
    EXPECT_FLOAT_EQ(icon->GetScale().x, 1.0f);
}

// A relic card names its relic by the text of its display key, whatever the
// key's prefix; a key the texts lack shows as it stands.
TEST_F(ItemCardTest, ARelicCardShowsTheTextOfItsRelicsNameKey)
{
    // The dictionary's reader is shared state, so the one in use is kept and put back at the end.
    const KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationUtils::SetLanguageId(0);
    // The reader and the language are set before the table is loaded, as loading depends on both.
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    const char* shipped = KyLocalizationManager::GetInstance()->GetString("relic_jetpack");
    // Without a text for the known key, the comparison further down would prove nothing.
    ASSERT_NE(shipped, nullptr) << "the English texts name the jetpack";
    std::vector<KyRelicData> relics;
    for (const char* key : {"relic_jetpack", "relic_not_in_the_texts"})
    {
        KyRelicData relic;
        relic.m_name = key;
        relic.m_id = KyHash::Compute(key);
        // The display name is the text key itself, and the second key is one the texts lack on
        // purpose.
        relic.m_displayName = key;
        relics.push_back(relic);
    }
    m_world->Design().GetRelicLibrary()->SetRelics(relics);
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("relic_jetpack"));
    Show(relic);
    EXPECT_STREQ(m_card->GetLineText(0), shipped);
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("relic_not_in_the_texts"));
    Show(relic);
    // With no text to be found, the card falls back to the key and does not leave the title empty.
    EXPECT_STREQ(m_card->GetLineText(0), "relic_not_in_the_texts");
    KyDictionary::SetResourceReader(previous);
    // The loaded texts go with the instance, so this comes after the last comparison with the
    // string obtained from it.
    KyLocalizationManager::DestroyInstance();
}
