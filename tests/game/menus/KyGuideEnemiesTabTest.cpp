// The guide's enemies tab: which enemy groups it lists, how meeting a group
// (a recorded lifetime count, presence in the running level, the level end's
// guide entry) unlocks it, and the player's total kills.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/data/KyGuideSettings.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/menus/guide/KyGuideMenuItemTabEnemies.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "engine/ui/KyMenuItemImage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// A level whose enemy guide tracker is running, and one local user.
class KyGuideEnemiesTabTest : public KyEntityTest::EntityFixture
{
protected:
    // The base fixture is set up first, since the level entity is created on top of it. The
    // tracker is added before InitializeComponents so that it is initialized together with its
    // level and can hear the messages the tests send.
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_profile.SetValid(true);
        m_user.m_profile = &m_profile;
        m_user.m_local = true;
        m_users.m_users[0] = &m_user;
        KyGameServices::Get().m_userManager = &m_users;
        m_level = KySmartPointer<KyEntity>(new KyEntity());
        m_tracker = new KyEnemyGuideExistTrackerComponent();
        m_level->AddComponent(m_tracker);
        m_level->InitializeComponents();
        // Five groups, one with an empty id. The tab leaves that one out, so its item indices are
        // grunts 0, snipers 1, drones 2 and tanks 3, although drones sits at index 3 in the
        // settings.
        for (const char* id : {"grunts", "snipers", "", "drones", "tanks"})
        {
            KyGuideSettingsDefs::EnemyGroup group;
            group.id = id;
            group.name = (std::string("guide_") + id).c_str();
            // The first description is empty on purpose: a test below expects just one description
            // key to remain.
            group.descriptions = {"", "d0"};
            group.viewSeen = std::string(id) == "drones";
            m_settings.m_enemyGroups.push_back(group);
        }
    }
    // The global user manager pointer and the user slot refer to members of this fixture, so both
    // are cleared before those members die. The level goes before the base fixture is torn down.
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        m_users.m_users[0] = nullptr;
        m_level->Destroy();
        m_level = KySmartPointer<KyEntity>();
        EntityFixture::TearDown();
    }
    // Stands in for an enemy appearing: it sends the notification straight to the subscribers,
    // with the hash of the group's id as its argument. It has an effect only while the level's
    // tracker is alive.
    void EnemyCreated(const char* group)
    {
        KyEntityMessage notify(KyHash::Compute("NotifyEnemyGuideExist"));
        notify.SetArgument<uint32_t>(KyHash::Compute(group));
        Mgr()->SendMsgToSubscribers(notify);
    }

    KyGuideSettings m_settings;
    KyGameUserManagerBase m_users;
    KyGameUser m_user;
    KyGameUserProfile m_profile;
    KySmartPointer<KyEntity> m_level;
    // A plain pointer to the component handed to m_level; nothing in the fixture deletes it.
    KyEnemyGuideExistTrackerComponent* m_tracker = nullptr;
};

TEST_F(KyGuideEnemiesTabTest, GroupsMetInTheLevelAreUnlockedAndNewAfterTheLevelEnd)
{
    EnemyCreated("snipers");
    // Has to run while the level still exists, because the groups met are collected from its
    // running tracker and then written to the users' profiles.
    KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers(KyRunMissionLevelEnd::CollectGuideEnemies());
    // The level is over: what the tab shows now comes from the saved guide entry.
    m_level->Destroy();
    KySmartPointer<KyGuideMenuItemTabEnemies> tab = new KyGuideMenuItemTabEnemies(&m_settings);
    ASSERT_EQ(tab->GetItemCount(), 4) << "a group without id is not listed";
    tab->LoadPageProgress(0, &m_profile, nullptr);
    // Item 1 is snipers, the one group met. It is unlocked with neither a lifetime count nor a
    // living level, so the saved guide entry alone must be enough.
    EXPECT_EQ(tab->GetItem(1)->state, KyGuideMenuItemTabBase::kStateUnlocked);
    EXPECT_TRUE(tab->GetItem(1)->isNew);
    EXPECT_EQ(tab->GetItem(0)->state, KyGuideMenuItemTabBase::kStateLocked);
    EXPECT_EQ(tab->GetBadgeCount(), 1);
    // Claiming changes the tab, and saving carries the claim into the profile. The second tab
    // below is built afresh and can learn of the claim only from there.
    EXPECT_TRUE(tab->ClaimItem(1));
    EXPECT_TRUE(tab->SavePageProgress(&m_profile));
    KySmartPointer<KyGuideMenuItemTabEnemies> again = new KyGuideMenuItemTabEnemies(&m_settings);
    again->LoadPageProgress(0, &m_profile, nullptr);
    EXPECT_TRUE(again->IsItemClaimed(1)) << "the claim is kept under the key the level end wrote";
    tab->Destroy();
    again->Destroy();
}

TEST_F(KyGuideEnemiesTabTest, LifetimeCountsAndPresenceInTheLevelUnlockAndCount)
{
    // The recorded flag is separate from the lifetime count because an entry holding 0 differs
    // from having no entry at all.
    struct Case
    {
        const char* group;
        bool recorded;
        uint32_t lifetime;
        bool present;
        int32_t state;
        int32_t count;
    };
    // Any one source unlocks a group: grunts has an entry of 0 kills and snipers is merely
    // present. The count adds the two sources, so drones shows 4 recorded plus 1 present, which is
    // 5.
    const Case cases[] = {
        {"grunts", true, 0, false, KyGuideMenuItemTabBase::kStateUnlocked, 0},
        {"snipers", false, 0, true, KyGuideMenuItemTabBase::kStateUnlocked, 1},
        {"drones", true, 4, true, KyGuideMenuItemTabBase::kStateUnlocked, 5},
        {"tanks", false, 0, false, KyGuideMenuItemTabBase::kStateLocked, 0},
    };
    for (const Case& c : cases)
    {
        // The write must stay conditional: indexing the map creates the entry, and an entry
        // unlocks its group even at 0, so snipers and tanks would no longer test what they should.
        if (c.recorded)
            m_profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute(c.group)] = c.lifetime;
        if (c.present)
            EnemyCreated(c.group);
    }
    // Two kinds of kill, 7 and 2, add up to the total of 9 expected below. The 4 kills recorded
    // for drones are not part of it.
    m_profile.m_lifetimeStats.nonTutorialKills[KyLifetimeStats::kKillGun] = 7;
    m_profile.m_lifetimeStats.nonTutorialKills[KyLifetimeStats::kKillVampire] = 2;
    KySmartPointer<KyGuideMenuItemTabEnemies> tab = new KyGuideMenuItemTabEnemies(&m_settings);
    tab->LoadPageProgress(0, &m_profile, nullptr);
    // The cases are in the tab's order, without the group that has no id, so one index serves
    // both.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].group);
        EXPECT_EQ(tab->GetItem(int32_t(i))->state, cases[i].state);
        // Nothing has been claimed or saved in this profile, so every unlocked group is still new;
        // the three of them make up the badge count.
        EXPECT_EQ(tab->GetItem(int32_t(i))->isNew, cases[i].state == KyGuideMenuItemTabBase::kStateUnlocked);
        EXPECT_EQ(tab->GetEntries()[i].count, cases[i].count);
    }
    EXPECT_EQ(tab->GetBadgeCount(), 3);
    EXPECT_EQ(tab->GetTotalKills(), 9u) << "no player statistics: the lifetime counters only";
    EXPECT_EQ(tab->GetEntries()[0].descriptionKeys.size(), 1u) << "empty descriptions are dropped";
    tab->Destroy();
}

// The shipped guide draws each met group's icon and has the detail anchors.
class KyGuideEnemiesTabClipTest : public KyGlyphDataFixture
{
};

TEST_F(KyGuideEnemiesTabClipTest, TheShippedGuideShowsTheGroupsIconAndDetails)
{
    // The file is registered before the image is created, since the image looks up its clip by
    // name.
    KyMenuAnimData::AddFile("anim/ui", "ui_guide");
    KySmartPointer<KyMenuItemImage> image = new KyMenuItemImage("guide");
    ASSERT_NE(image->GetClip(), nullptr);
    KyMovieClipRef guide(image->GetClip()->GetClip(), image->GetClip());
    // The clip is put on its enemy page before the tab is shown, because the tab draws into the
    // clip it is handed.
    guide.GotoLabel("enemy", false);
    KyGuideSettings settings;
    KyGuideSettingsDefs::EnemyGroup group;
    group.id = "grunts";
    group.name = "guide_grunts";
    group.descriptions = {"guide_grunts_0"};
    settings.m_enemyGroups.push_back(group);
    KySmartPointer<KyGuideMenuItemTabEnemies> tab = new KyGuideMenuItemTabEnemies(&settings);
    KyGameUserProfile profile;
    // No level or tracker is set up here, so the recorded count is what unlocks the group and lets
    // its icon appear.
    profile.m_lifetimeStats.killsByEnemyGroup[KyHash::Compute("grunts")] = 3;
    tab->LoadPageProgress(0, &profile, nullptr);
    // The clips are inspected only after the tab has been shown and updated once; a time step of
    // zero is enough for that.
    tab->ShowTab(guide);
    tab->UpdateTab(0.0f, guide);
    KyMovieClipRef icon = guide.GetChild("itempage").GetChild("page").GetChild("item0").GetChild("icon");
    ASSERT_TRUE(icon.IsValid());
    KyStringFixed<64> label;
    // The icon is chosen in two steps: the outer clip's frame names the kind of item, and a child
    // clip of the same name stands on the frame labelled with the group's id.
    ASSERT_TRUE(icon.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "enemy");
    KyMovieClipRef agent = icon.GetChild("enemy");
    ASSERT_TRUE(agent.IsValid());
    ASSERT_TRUE(agent.GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "grunts") << "the group's own icon";
    KyMovieClipRef details = guide.GetChild("details");
    // Checks only that the children exist, not what they display. All three description fields
    // must be there even though this group fills just one.
    for (const char* child : {"label", "kills", "totalkills", "desc0", "desc1", "desc2", "check"})
        EXPECT_TRUE(details.GetChild(child).IsValid()) << child;
    // The tab is hidden and destroyed before the image, whose clip it has been drawing into.
    tab->HideTab();
    tab->Destroy();
    image->Destroy();
}
}  // namespace
