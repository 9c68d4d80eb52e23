// The guide's weapons tab: the starting gun, the reward sets' guns and the
// relics as mutations, unlocked by the profile's gun unlocks and held relics;
// a selected mutation plays its preview video in the details.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/media/KyVideoLibrary.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenuItemTabWeapons.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/profile/KyLootManager_local.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
using Tab = KyGuideMenuItemTabBase;

// Fills a gun reward for both the reward sets and the profile's unlock, so a listing and the
// unlock that opens it share the same type and idHash.
KyPerformanceRewardItem GunReward(const char* id)
{
    KyPerformanceRewardItem reward;
    reward.type = kPerformanceRewardGun;
    reward.id = id;
    reward.idHash = KyHash::Compute(id);
    reward.unlock = true;
    return reward;
}

TEST(KyGuideWeaponsTabTest, GunsThenMutationsAreListedAndUnlockedFromTheProfile)
{
    KyArmoryLibrary armory;
    for (const char* id : {"blaster", "duvev_blaster", "shotgun"})
    {
        KyGunData gun;
        gun.id = id;
        gun.name = id;
        // The shotgun alone gets frame 2, so the displayFrame check on entry 1 shows that the
        // frame came from that gun's own data and not from a default.
        gun.weapondisplay.frame = std::string(id) == "shotgun" ? 2 : 1;
        // One of the two description keys is blank, and the entry is expected to keep a single
        // key.
        gun.guidedescriptions = {"", "line"};
        armory.AddGunData(gun);
    }
    KyPerformanceScoreData rewards;
    KyPerformanceRewardItem hat;
    hat.type = kPerformanceRewardHat;
    // The hat is no gun and "missing" has no armory definition, so this set adds just the shotgun.
    // With the starting gun in front, the second set's two guns and the two relics, the list is 1
    // + 1 + 2 + 2 = 6 entries.
    rewards.rewardSets.push_back({KyHash::Compute("a"), {GunReward("shotgun"), hat, GunReward("missing")}});
    rewards.rewardSets.push_back({KyHash::Compute("b"), {GunReward("blaster"), GunReward("shotgun")}});
    KyRelicLibrary relics;
    // The relics are given names but no ids here, and their items are still expected under the
    // hash of the name.
    std::vector<KyRelicData> list(2);
    list[0].m_name = "jetpack";
    list[0].m_icon = "icon_jetpack";
    list[1].m_name = "assault";
    relics.SetRelics(list);

    KySmartPointer<KyGuideMenuItemTabWeapons> tab = new KyGuideMenuItemTabWeapons(&armory, &rewards, &relics);
    const uint32_t expected[] = {KyHash::Compute("duvev_blaster"), KyHash::Compute("shotgun"),
                                 KyHash::Compute("blaster"),       KyHash::Compute("shotgun"),
                                 KyHash::Compute("jetpack"),       KyHash::Compute("assault")};
    ASSERT_EQ(tab->GetItemCount(), 6) << "a gun without a definition is skipped; a listed gun is listed again";
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(tab->GetItem(i)->hash, expected[i]) << i;
    EXPECT_EQ(tab->GetEntries()[1].displayFrame, 2);
    EXPECT_EQ(tab->GetEntries()[1].descriptionKeys.size(), 1u);
    EXPECT_TRUE(tab->GetEntries()[4].isMutation);

    KyGameUserProfile profile;
    profile.AddUnlock(GunReward("shotgun"));
    // The summary is rebuilt after the unlock is added and before the tab reads the profile.
    profile.RebuildUnlockSummary();
    KyInventoryItem relic;
    // A mutation is opened by a relic held in the inventory, matched by the hash of its name, and
    // not by a reward unlock.
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("assault"));
    ASSERT_TRUE(profile.GetInventory().AddRelic(relic));
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(1)->state, Tab::kStateUnlocked);
    EXPECT_EQ(tab->GetItem(3)->state, Tab::kStateLocked) << "one unlock opens the first listing only";
    EXPECT_EQ(tab->GetItem(5)->state, Tab::kStateUnlocked);
    EXPECT_EQ(tab->GetItem(0)->state, Tab::kStateLocked);
    // Counts the two entries that this load opened, the shotgun at 1 and "assault" at 5.
    EXPECT_EQ(tab->GetBadgeCount(), 2);
    tab->Destroy();

    // Without libraries even the starting gun is left out, because it too needs an armory
    // definition.
    KySmartPointer<KyGuideMenuItemTabWeapons> empty = new KyGuideMenuItemTabWeapons(nullptr, nullptr, nullptr);
    EXPECT_EQ(empty->GetItemCount(), 0);
    empty->Destroy();
}

// The shipped guide clip, relics and video list, with a video player on a
// device as the running game has.
class KyGuideWeaponsTabVideoTest : public KyGlyphDataFixture
{
protected:
    // The video manager is set up before the device, and the two data files are read last.
    // TearDown goes the other way: the device goes first, then the video manager, then the base
    // fixture.
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyVideoManager::GetInstance()->Initialize(nullptr);
        ASSERT_TRUE(PlatformDirectX::Create(new PlatformGfxNullSystem()));
        // The parameters have to be set before CreateDevice, which is handed them back through
        // GetPresentParameters.
        PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        KyVideoLibrary::LoadVideoMetadata("design\\video\\video.xml", KyResourceManager::GetInstance());
        ASSERT_TRUE(KyRelicLibraryReader::Load("design\\global\\relics.xml", KyResourceManager::GetInstance(), &m_relics));
    }
    void TearDown() override
    {
        PlatformDirectX::Destroy();
        KyVideoManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
    }
    KyRelicLibrary m_relics;
};

// Selecting an unlocked mutation starts its video in the details' "video"
// child; another mutation replaces it; a locked entry or a gun stops it.
TEST_F(KyGuideWeaponsTabVideoTest, ASelectedMutationPlaysItsPreviewVideoInTheDetails)
{
    // Both animation files are added before the image is made, since the image's clip and the
    // alien inside it are looked up from here on.
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KyMenuAnimData::AddFile("anim/duvev", "duvev");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    // The clip is moved to the weapon page first, so that "details" and its children are looked up
    // on the frame the tab works with.
    guide.GotoLabel("weapon", false);
    KyMovieClipRef place = guide.GetChild("details").GetChild("video");
    KyMovieClipRef alienPlace = guide.GetChild("details").GetChild("duvev");
    ASSERT_TRUE(place.IsValid()) << "the details keep a place for the video";
    KyArmoryLibrary armory;
    KyGunData gun;
    gun.id = "duvev_blaster";
    gun.name = "duvev_blaster";
    gun.weapondisplay.frame = 2;
    armory.AddGunData(gun);
    // Without reward sets the list is the starting gun at column 0 followed by the relics, so
    // column i shows relic i - 1.
    KySmartPointer<KyGuideMenuItemTabWeapons> tab = new KyGuideMenuItemTabWeapons(&armory, nullptr, &m_relics);
    ASSERT_EQ(tab->GetItemCount(), 1 + int32_t(m_relics.GetRelics().size()));
    // Every shipped relic names a video of the shipped list.
    for (size_t i = 1; i < tab->GetEntries().size(); ++i)
    {
        const char* video = tab->GetEntries()[i].video.CStr();
        EXPECT_TRUE(KyVideoManager::GetInstance()->HasVideo(video)) << "relic " << i << " names '" << video << "'";
    }
    // The gun and the first two mutations are unlocked; the third is locked.
    KyGameUserProfile profile;
    // The gun is opened through the guide's stored progress, under the page's hash and the item's
    // hash, where the first test uses a reward unlock.
    profile.GetGuideProgress().SetItemState(KyHash::Compute("weapon"), KyHash::Compute("duvev_blaster"), 2);
    for (size_t i = 0; i < 2 && i < m_relics.GetRelics().size(); ++i)
    {
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(m_relics.GetRelics()[i].m_name.CStr()));
        ASSERT_TRUE(profile.GetInventory().AddRelic(relic));
    }
    tab->LoadPageProgress(0, &profile, nullptr);
    tab->ShowTab(guide);
    // Selecting and updating go together because the checks below read the video and the alien
    // after an update. The update passes no time, so nothing depends on how far a video has
    // played.
    const auto select = [&](int32_t column) {
        tab->SelectItemAt(column);
        tab->UpdateTab(0.0f, guide);
    };
    select(1);
    ASSERT_NE(tab->GetVideo(), nullptr);
    EXPECT_EQ(tab->GetVideoKey(), KyHash::Compute(tab->GetEntries()[1].video.CStr()));
    EXPECT_NE(tab->GetVideo()->GetPlaybackState(), -1) << "the video plays";
    EXPECT_TRUE(tab->IsVideoDrawnIn(place));
    KyMenuItemVideo* first = tab->GetVideo();
    select(1);
    EXPECT_EQ(tab->GetVideo(), first) << "the same mutation keeps its video";
    select(2);
    ASSERT_NE(tab->GetVideo(), nullptr);
    // The key tells which video is on. Comparing with the first pointer would prove nothing, since
    // a new item may be placed at the address of a freed one.
    EXPECT_EQ(tab->GetVideoKey(), KyHash::Compute(tab->GetEntries()[2].video.CStr()));
    select(3);
    EXPECT_EQ(tab->GetVideo(), nullptr) << "a locked mutation shows nothing";
    EXPECT_EQ(tab->GetVideoKey(), KyGuideMenuItemTabWeapons::kNoVideo);
    select(2);
    ASSERT_NE(tab->GetVideo(), nullptr);
    // This pointer is taken once and read again after later selections, so the tab has to keep the
    // same mannequin while its target clip comes and goes.
    const KyGuideMannequin_Duvev* alien = tab->GetMannequin();
    ASSERT_NE(alien, nullptr);
    EXPECT_EQ(alien->GetTargetClip(), nullptr) << "a mutation shows no alien";
    select(0);
    EXPECT_EQ(tab->GetVideo(), nullptr) << "a gun shows no video";
    EXPECT_EQ(alien->GetTargetClip(), alienPlace.GetClip()) << "the alien holds the gun";
    ASSERT_EQ(alien->GetParts().size(), 4u);
    EXPECT_EQ(alien->GetParts()[3].frame, 2) << "the gun part on the gun's display frame";
    select(2);
    EXPECT_EQ(alien->GetTargetClip(), nullptr);
    tab->HideTab();
    EXPECT_EQ(tab->GetVideo(), nullptr) << "hiding the tab stops the video";
    EXPECT_FALSE(tab->IsVideoDrawnIn(place));
    tab->Destroy();

    // A mutation without a video shows none and no alien; its key stays "none".
    KyRelicData silent = m_relics.GetRelics().front();
    // The copy still carries the first relic's name and id. Both are replaced, and the id is the
    // one the held relic is made with below, so the entry opens for this profile.
    silent.m_name = "silent";
    silent.m_id = KyHash::Compute("silent");
    silent.m_video = "";
    KyRelicLibrary quiet;
    quiet.SetRelics({silent});
    KySmartPointer<KyGuideMenuItemTabWeapons> still = new KyGuideMenuItemTabWeapons(&armory, nullptr, &quiet);
    KyGameUserProfile holder;
    KyInventoryItem held;
    held.InitRelic(KyInventoryItem::kRelic, silent.m_id);
    ASSERT_TRUE(holder.GetInventory().AddRelic(held));
    still->LoadPageProgress(0, &holder, nullptr);
    // The second tab shows itself on the same guide clip, which is possible because the first was
    // hidden and destroyed before.
    still->ShowTab(guide);
    ASSERT_TRUE(still->SelectItemAt(1));
    still->UpdateTab(0.0f, guide);
    ASSERT_NE(still->GetItem(1), nullptr);
    // The entry must be open here, otherwise the missing video could simply come from a locked
    // mutation.
    EXPECT_EQ(still->GetItem(1)->state, KyGuideMenuItemTabBase::kStateUnlocked);
    EXPECT_EQ(still->GetVideo(), nullptr);
    EXPECT_EQ(still->GetVideoKey(), 0xFFFFFFFFu);
    ASSERT_NE(still->GetMannequin(), nullptr);
    EXPECT_EQ(still->GetMannequin()->GetTargetClip(), nullptr);
    still->HideTab();
    still->Destroy();
    // The image goes last, since the guide, the video's place and the alien's place all refer to
    // clips inside it.
    image->Destroy();
}
}  // namespace
