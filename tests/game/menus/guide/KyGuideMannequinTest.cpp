// The guide's mannequins: a character clip dressed by a part list, drawn
// through its delegate inside a placeholder of the guide; the enemies tab's
// soldier of the selected group.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"
#include "game/menus/guide/KyGuideMenuItemTabWardrobe.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// The shipped guide, alien and agent animations.
class KyGuideMannequinTest : public KyGlyphDataFixture
{
protected:
    // The animation files are registered before the image that shows the guide is made from them.
    // If the clip is missing, the fatal assert ends SetUp and the test body is skipped, but
    // TearDown still runs, with m_image already set.
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", "ui_guide");
        KyMenuAnimData::AddFile("anim/duvev", "duvev");
        KyMenuAnimData::AddFile("anim/fbi", "fbi");
        m_image = new KyMenuItemImage("guide");
        ASSERT_NE(m_image->GetClip(), nullptr);
        m_guide = KyMovieClipRef(m_image->GetClip()->GetClip(), m_image->GetClip());
    }
    // The order matters: the image is destroyed, the last reference held here is dropped, pending
    // entities are released, and only then does the base fixture go down.
    void TearDown() override
    {
        m_image->Destroy();
        m_image = KySmartPointer<KyMenuItemImage>();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGlyphDataFixture::TearDown();
    }
    KyMovieClipRef Details() const { return m_guide.GetChild("details"); }

    KySmartPointer<KyMenuItemImage> m_image;
    KyMovieClipRef m_guide;
};

// Sets only the name, the named-clip switch and the frame. The other fields keep their defaults,
// so a test that wants a hidden part sets that flag itself.
KyEquipmentDisplayData Part(const char* name, uint8_t frame)
{
    KyEquipmentDisplayData part;
    part.attachmentName = name;
    part.useNamedClip = 1;
    part.frame = frame;
    return part;
}

TEST_F(KyGuideMannequinTest, AttachDrawsInTheTargetOnlyWithABodyAndATarget)
{
    // shown and drawing are the results after the second attach; they are true only in the row
    // that has both a body name and a target.
    struct Case
    {
        const char* body;
        bool target;
        bool shown;
        bool drawing;
    };
    const Case cases[] = {
        {"duvev", true, true, true},
        {"duvev", false, false, false},
        {"", true, false, false},
        {"", false, false, false},
    };
    const KyMovieClipRef place = Details().GetChild("duvev");
    ASSERT_TRUE(place.IsValid()) << "the details have the alien's placeholder";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.body) + (c.target ? " into the placeholder" : " into nothing"));
        KySmartPointer<KyGuideMannequin_Duvev> mannequin = new KyGuideMannequin_Duvev();
        // Drawing somewhere first: an attach without a target must leave it.
        mannequin->SetBodyClip("duvev");
        mannequin->AttachToClip(place);
        ASSERT_EQ(mannequin->GetTargetClip(), place.GetClip());
        // Swapping the body while attached sets up the mixed cases. With an empty name the
        // following attach gets a valid placeholder and must still end with no target, because
        // there is nothing to draw.
        mannequin->SetBodyClip(c.body);
        EXPECT_EQ(mannequin->GetBodyClip() != nullptr, c.body[0] != '\0');
        // A default-made reference stands for no target. It has to clear the placeholder set by
        // the first attach, not leave the mannequin drawing there.
        mannequin->AttachToClip(c.target ? place : KyMovieClipRef());
        EXPECT_EQ(mannequin->IsVisible(), c.shown);
        EXPECT_EQ(mannequin->GetTargetClip(), c.drawing ? place.GetClip() : nullptr);
        mannequin->Destroy();
    }
}

TEST_F(KyGuideMannequinTest, SetBodyClipReleasesTheOldBodyAndStartsTheNewOneAtIdle)
{
    KySmartPointer<KyGuideMannequin_Enemy> mannequin = new KyGuideMannequin_Enemy();
    mannequin->SetBodyClip("duvev");
    // The smart pointer keeps the first body alive after the mannequin lets go of it, so its
    // parent can still be read once the second body is in.
    KySmartPointer<KyMovieClipObject> alien = mannequin->GetBodyClip();
    ASSERT_NE(alien.Get(), nullptr);
    EXPECT_EQ(alien->GetParent(), mannequin.Get());
    mannequin->SetBodyClip("agent");
    KySmartPointer<KyMovieClipObject> agent = mannequin->GetBodyClip();
    ASSERT_NE(agent.Get(), nullptr);
    EXPECT_NE(agent.Get(), alien.Get());
    EXPECT_EQ(alien->GetParent(), nullptr) << "the old body left the mannequin";
    EXPECT_EQ(agent->GetParent(), mannequin.Get());
    EXPECT_TRUE(agent->IsCurrentFrameLabel("idle"));
    // The agent is held the same way, so the check that an empty name detaches it does not read a
    // freed object.
    mannequin->SetBodyClip("");
    EXPECT_EQ(mannequin->GetBodyClip(), nullptr);
    EXPECT_EQ(agent->GetParent(), nullptr) << "an empty name releases the body too";
    mannequin->Destroy();
}

TEST_F(KyGuideMannequinTest, SetPartFrameChangesTheFirstPartOfTheSameNameOnly)
{
    KySmartPointer<KyGuideMannequin> mannequin = new KyGuideMannequin();
    // The list holds duvev.hat0 twice, at index 1 and 2, between names that differ from it by
    // little, so a loose match or an update of all matches would show up in the frames.
    mannequin->SetParts({Part("duvev.hat", 2), Part("duvev.hat0", 3), Part("duvev.hat0", 4), Part("duvev.gun1", 5)});
    mannequin->SetPartFrame(Part("duvev.hat0", 9));
    // Frame 0 is not taken over: the gun part keeps its 5.
    mannequin->SetPartFrame(Part("duvev.gun1", 0));
    // This name is only the beginning of the hat names. Matching is on the full name, so no part
    // changes.
    mannequin->SetPartFrame(Part("duvev.ha", 7));
    // Index 1 went from 3 to 9, while its duplicate at index 2 kept 4.
    const uint8_t frames[] = {2, 9, 4, 5};
    ASSERT_EQ(mannequin->GetParts().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(mannequin->GetParts()[i].frame, frames[i]) << i;
    mannequin->SetParts({});
    // A name that is not in the list is ignored, not appended, so the empty list stays empty.
    mannequin->SetPartFrame(Part("duvev.hat0", 9));
    EXPECT_TRUE(mannequin->GetParts().empty());
    mannequin->Destroy();
}

// Every tick the part list dresses the body: found by library symbol, to its
// frame, hidden when the record says so.
TEST_F(KyGuideMannequinTest, TickDressesTheBodyWithThePartList)
{
    KySmartPointer<KyGuideMannequin_Duvev> mannequin = new KyGuideMannequin_Duvev();
    mannequin->SetBodyClip("duvev");
    KyMovieClipObject* body = mannequin->GetBodyClip();
    ASSERT_NE(body, nullptr);
    const KyMovieClipRef alien(body->GetClip(), body);
    // The references are looked up once and read after each tick, which works because dressing
    // changes these clips in place and does not replace them.
    KyMovieClipRef hat0 = alien.FindDescendantByExportName("duvev.hat0");
    KyMovieClipRef hat1 = alien.FindDescendantByExportName("duvev.hat1");
    ASSERT_TRUE(hat0.IsValid() && hat1.IsValid());
    // Frame 2 is given as well, so the hidden flag alone makes the difference from hat0.
    KyEquipmentDisplayData hidden = Part("duvev.hat1", 2);
    hidden.hidden = 1;
    mannequin->SetParts({Part("duvev.hat0", 2), hidden});
    // A step of zero seconds is enough: dressing does not wait for time to pass.
    mannequin->Tick(0.0f);
    EXPECT_EQ(hat0.GetCurrentFrame(), 2);
    EXPECT_TRUE(hat0.IsVisible());
    EXPECT_FALSE(hat1.IsVisible());
    mannequin->SetPartFrame(Part("duvev.hat0", 3));
    // Setting the frame edits the part list; the tick then carries it to the body, so the new
    // frame is read after it.
    mannequin->Tick(0.0f);
    EXPECT_EQ(hat0.GetCurrentFrame(), 3);
    mannequin->Destroy();
}

// The selected group's soldier stands in the details' "enemy" place; a locked
// selection hides it.
TEST_F(KyGuideMannequinTest, TheEnemiesTabShowsTheSelectedGroupsSoldier)
{
    // The tab is driven here without the menu, so the test itself moves the guide to the label
    // whose details hold the enemy place.
    m_guide.GotoLabel("enemy", false);
    KyGuideSettings settings;
    // The list order gives the indices used below: 0 grunts, with a body and kills; 1 snipers,
    // with a body but no kills, so locked; 2 ghosts, with kills but an empty asset name, so no
    // body to show.
    for (const char* id : {"grunts", "snipers", "ghosts"})
    {
        KyGuideSettingsDefs::EnemyGroup group;
        group.id = id;
        group.name = id;
        group.asset = std::string(id) == "ghosts" ? "" : "agent";
        group.anim = std::string(id) == "snipers" ? "jump" : "idle";
        group.scale = 1.5f;
        group.offsetX = 4.0f;
        group.offsetY = -8.0f;
        group.palette = KyVxaPaletteKey("enemies", "red");
        settings.m_enemyGroups.push_back(group);
    }
    KySmartPointer<KyGuideMenuItemTabEnemies> tab = new KyGuideMenuItemTabEnemies(&settings);
    KyGameUserProfile profile;
    profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute("grunts")] = 3;
    profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute("ghosts")] = 1;
    // The kills must be in the profile before this call, as the groups' locks are worked out from
    // them.
    tab->LoadPageProgress(0, &profile, nullptr);
    // The pointer is borrowed from the tab and stays the same through all selections below; it
    // must not be used after the tab is destroyed.
    const KyGuideMannequin_Enemy* mannequin = tab->GetMannequin();
    ASSERT_NE(mannequin, nullptr);
    EXPECT_FALSE(mannequin->IsVisible()) << "hidden until a group is shown";
    tab->ShowTab(m_guide);
    tab->UpdateTab(0.0f, m_guide);

    const KyMovieClipRef place = Details().GetChild("enemy");
    ASSERT_TRUE(place.IsValid());
    EXPECT_EQ(tab->GetShownGroup(), KyHash::Compute("grunts"));
    EXPECT_TRUE(mannequin->IsVisible());
    EXPECT_EQ(mannequin->GetTargetClip(), place.GetClip());
    KyMovieClipObject* body = mannequin->GetBodyClip();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsCurrentFrameLabel("idle"));
    // The offset is applied unscaled: with scale 1.5 the body stands at 4, not at 6.
    EXPECT_EQ(body->GetPosition().x, 4.0f);
    EXPECT_EQ(body->GetPosition().y, -8.0f);
    // The key is the hash of the palette's name alone; the enemies part of the palette key does
    // not enter it.
    EXPECT_EQ(mannequin->GetPaletteKey(), KyHash::Compute("red"));
    KyMovieClipRef guyBody = KyMovieClipRef(body->GetClip(), body).GetChild("guy").GetChild("body");
    if (guyBody.IsValid())
    {
        EXPECT_EQ(guyBody.GetCurrentFrame(), 1) << "the soldier stands at rest";
    }

    // The ghosts are met but have no soldier.
    ASSERT_TRUE(tab->SelectItemAt(2));
    // Selecting only moves the selection; the mannequin is compared after an update, which brings
    // it in line with the selected group.
    tab->UpdateTab(0.0f, m_guide);
    EXPECT_FALSE(mannequin->IsVisible());
    EXPECT_EQ(mannequin->GetTargetClip(), nullptr);
    EXPECT_EQ(tab->GetShownGroup(), KyGuideMenuItemTabEnemies::kNoGroup);

    // Then the snipers are locked, so nothing is shown.
    ASSERT_TRUE(tab->SelectItemAt(1));
    tab->UpdateTab(0.0f, m_guide);
    EXPECT_FALSE(mannequin->IsVisible());
    EXPECT_EQ(mannequin->GetTargetClip(), nullptr);
    EXPECT_EQ(tab->GetShownGroup(), KyGuideMenuItemTabEnemies::kNoGroup);

    // Back to the grunts, then the tab closes.
    ASSERT_TRUE(tab->SelectItemAt(0));
    tab->UpdateTab(0.0f, m_guide);
    // Losing the target for the two empty selections was not final: the same placeholder is
    // attached again.
    EXPECT_EQ(mannequin->GetTargetClip(), place.GetClip());
    // Closing needs no further update: the mannequin is hidden and its target cleared by the time
    // the call returns.
    tab->HideTab();
    EXPECT_FALSE(mannequin->IsVisible());
    EXPECT_EQ(mannequin->GetTargetClip(), nullptr);
    tab->Destroy();
}
// Outside a level the heads tab's alien wears the profile's equipment; the
// selected hat replaces only the first hat part.
TEST_F(KyGuideMannequinTest, TheHeadsTabDressesTheAlienFromTheProfileAndShowsTheSelectedHat)
{
    m_guide.GotoLabel("head", false);
    KyArmoryLibrary armory;
    // The hats get frames 3, 4 and 5, all different from their ids, so a mix-up of id and frame
    // cannot pass unnoticed.
    for (uint32_t id : {7u, 8u, 9u})
    {
        KyHatData hat;
        hat.id = id;
        hat.frame = id - 4;
        armory.AddHatData(hat);
    }
    KyGameUserProfile profile;
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 7);
    hat.SetUniqueId(11);
    ASSERT_TRUE(profile.GetInventory().AddHat(hat));
    // Equipment names the owned item, not the kind of hat: 11 leads to the inventory item with
    // that unique id, that item to hat 7, and hat 7 to frame 3.
    profile.GetEquippedItems().SetHatId(11);
    // Hat 8 is seen but not owned, which is enough to show it. Hat 9 is neither, so it stays
    // locked.
    profile.GetInventory().GetSeenHats().Set(8);

    KySmartPointer<KyGuideMenuItemTabHeads> tab = new KyGuideMenuItemTabHeads(&armory);
    const KyGuideMannequin_Duvev* mannequin = tab->GetMannequin();
    ASSERT_NE(mannequin, nullptr);
    ASSERT_NE(mannequin->GetBodyClip(), nullptr) << "the alien's own clip";
    EXPECT_FALSE(mannequin->IsVisible());
    tab->LoadPageProgress(0, &profile, nullptr);
    struct Expected
    {
        const char* name;
        uint8_t frame;
        uint8_t perpetual;
    };
    // The equipped hat's frame 3 goes to all three hat parts, and only the first of them is marked
    // perpetual.
    const Expected dressed[] = {{"duvev.hat0", 3, 1}, {"duvev.hat1", 3, 0}, {"duvev.hat2", 3, 0}, {"duvev.gun1", 1, 0}};
    ASSERT_EQ(mannequin->GetParts().size(), std::size(dressed));
    for (size_t i = 0; i < std::size(dressed); ++i)
    {
        SCOPED_TRACE(dressed[i].name);
        EXPECT_STREQ(mannequin->GetParts()[i].attachmentName.CStr(), dressed[i].name);
        EXPECT_EQ(mannequin->GetParts()[i].frame, dressed[i].frame) << "no gun equipped: frame 1";
        EXPECT_EQ(mannequin->GetParts()[i].useNamedClip, 1);
        EXPECT_EQ(mannequin->GetParts()[i].perpetual, dressed[i].perpetual);
    }

    tab->ShowTab(m_guide);
    // Items follow the order in which the hats were added, so index 1 is hat 8 with frame 4.
    ASSERT_TRUE(tab->SelectItemAt(1));
    tab->UpdateTab(0.0f, m_guide);
    const KyMovieClipRef place = Details().GetChild("duvev");
    EXPECT_TRUE(mannequin->IsVisible());
    EXPECT_EQ(mannequin->GetTargetClip(), place.GetClip());
    EXPECT_EQ(mannequin->GetParts()[0].frame, 4) << "hat 8 on the first hat part";
    EXPECT_EQ(mannequin->GetParts()[1].frame, 3) << "the other parts stay the player's";

    ASSERT_TRUE(tab->SelectItemAt(2));
    tab->UpdateTab(0.0f, m_guide);
    EXPECT_FALSE(mannequin->IsVisible()) << "hat 9 is locked";
    EXPECT_EQ(mannequin->GetTargetClip(), nullptr);
    tab->HideTab();
    tab->Destroy();
}
}  // namespace
