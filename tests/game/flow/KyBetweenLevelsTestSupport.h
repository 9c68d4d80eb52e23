/*
 * Lets tests of the flow between levels run without real profiles or players and then check what
 * the flow did. The fixture owns a step recorder that installs itself as the profile steps, so
 * calls made through that interface end up as strings in one ordered list. A test builds the user
 * manager with the number of local and remote users it needs, brings up a registered screen by
 * name, and compares the list with the sequence it expects.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/KySurveyMenu.h"
#include "game/menus/KyPostLevelBackgroundMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

// Records the profile steps in the order the sub-states take them.
class KyRecordingProfileSteps : public KyMissionProfileSteps
{
public:
    // The destructor installs null whichever instance is current, so keep one recorder alive at a
    // time; a second one going away would also uninstall the first.
    KyRecordingProfileSteps() { KyMissionProfileSteps::Install(this); }
    ~KyRecordingProfileSteps() override { KyMissionProfileSteps::Install(nullptr); }
    void CompleteCurrentNodeMapNode(KyGameUserManagerBase*) override { m_steps.push_back("CompleteNode"); }
    // Only the completed flag reaches the list, as "RecordLevel 1" or "RecordLevel 0"; the results
    // data is ignored.
    void RecordLevelResultForCurrentUsers(KyGameUserManagerBase*, bool completed, const KyLevelResultsData&) override
    {
        m_steps.push_back(std::string("RecordLevel ") + (completed ? "1" : "0"));
    }
    // Queries leave no entry in the list. The answer is whatever the test has set, until
    // ResolvePendingRelicChoices clears it.
    bool AnyUserHasPendingRelicChoice(KyGameUserManagerBase*) override { return m_relicPending; }
    void ResolvePendingRelicChoices(KyGameUserManagerBase*) override
    {
        m_steps.push_back("ResolveRelic");
        m_relicPending = false;
    }
    void ResetMissionStatsForCurrentUsers(bool a, bool b) override
    {
        // The two flags are written as digits with no space between them: a true and b false give
        // "ResetMissionStats 10".
        m_steps.push_back("ResetMissionStats " + std::to_string(a) + std::to_string(b));
    }
    void ApplyNodeMapEntriesForCurrentUsers(KyGameUserManagerBase*) override { m_steps.push_back("ApplyNodeMap"); }
    void ResetNodeMapForCurrentUsers(KyGameUserManagerBase*, bool completed) override
    {
        m_steps.push_back("ResetNodeMap " + std::to_string(completed));
    }
    void ClearFirstCollectedItemListsForCurrentUsers(KyGameUserManagerBase*) override
    {
        m_steps.push_back("ClearFirstCollected");
    }
    void ResetMissionItems(KyGameUserManagerBase*) override { m_steps.push_back("ResetMissionItems"); }
    int32_t CountMissionItemsOfCurrentUsers(KyGameUserManagerBase*) override { return m_missionItems; }
    void CommitLockbox(KyGameUserBase*, bool inform, int32_t a, int32_t b) override
    {
        // The user is not recorded. Inform true with 2 and 5 gives "CommitLockbox 1 2 5".
        m_steps.push_back("CommitLockbox " + std::to_string(inform) + " " + std::to_string(a) + " " +
                          std::to_string(b));
    }
    void SetSessionProfilesDirty(KyGameUserManagerBase*) override { m_steps.push_back("SessionDirty"); }

    std::vector<std::string> m_steps;
    bool m_relicPending = false;
    int32_t m_missionItems = 0;
};

// Users of a test: a host flag, present users and whether another machine plays.
class KyBetweenLevelsUsers : public KyGameUserManagerBase
{
public:
    // Local users take the first slots and remote ones follow: local 1 and remote 2 make slot 0
    // local and slots 1 and 2 remote, while the remaining slots are not filled. Users beyond
    // kMaxUsers are dropped.
    explicit KyBetweenLevelsUsers(int32_t local, int32_t remote = 0, bool host = true)
    {
        m_host = host;
        for (int32_t i = 0; i < local + remote && i < kMaxUsers; ++i)
        {
            m_owned[i].m_local = i < local;
            m_users[i] = &m_owned[i];
        }
        // Taken from the argument and not from the filled slots, so HasNoRemotePlayers reports a
        // remote player even when the cap left no slot for one.
        m_remote = remote > 0;
    }
    // The slots point into m_owned, which is destroyed before the base class destructor runs;
    // clearing them keeps the base from seeing dangling pointers.
    ~KyBetweenLevelsUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < kMaxUsers ? m_users[index] : nullptr;
    }
    bool HasNoRemotePlayers() const override { return !m_remote; }
    // Storage for the users. The manager's slots hold plain pointers into it, so the users live
    // exactly as long as this object.
    KyGameUserBase m_owned[kMaxUsers];
    bool m_remote = false;
};

// The menu manager with the screens between levels registered; none of them
// acts on its own.
class KyBetweenLevelsMenus : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        KyGameMenuUtils::RegisterRootMenus(nullptr, nullptr);
        m_nodeMap = Register(new KyNodeMapMenu(nullptr, nullptr), "NodeMapMenu");
        m_playerSetup = Register(new KyPlayerSetupMenu(nullptr, nullptr), "PlayerSetupMenu");
        m_lockbox = Register(new KyLockboxLevelMenu(nullptr, nullptr), "LockboxLevelMenu");
        m_contiguous = Register(new KyContiguousMenu(nullptr, nullptr, nullptr, m_menus), "ContiguousMenu");
        m_synopsis = Register(new KyMissionSynopsisMenu(nullptr, nullptr), "SynopsisMenu");
        m_results = Register(new KyPostLevelV2Menu(nullptr, nullptr), "PostLevelV2Menu");
        m_relic = Register(new KyChooseRelicMenu(nullptr, nullptr), "ChooseRelicMenu");
        m_metrics = Register(new KyPostLevelMetricsMenu(nullptr, nullptr), "PostLevelMetricsMenu");
        m_endStory = Register(new KyEndStoryMenu(nullptr, nullptr), "EndStoryMenu");
        m_background = Register(new KyPostLevelBackgroundMenu(nullptr, nullptr), "PostLevelBackgroundMenu");
        Register(new KyEmptyMenu(nullptr, nullptr), "PauseMenu");
        Register(new KyEmptyMenu(nullptr, nullptr), "EmptyContiguous");
        m_menus->Tick(0.0f);
    }
    // Hands the menu back with its own type, so SetUp can register and store it in one statement.
    // A refused registration is reported, but set-up goes on.
    template <class Menu>
    Menu* Register(Menu* menu, const char* name)
    {
        EXPECT_TRUE(m_menus->RegisterMenu(name, menu, 0));
        return menu;
    }
    // The zero-length tick gives the manager one update after the push without advancing time.
    void Show(const char* name)
    {
        m_menus->PushMenu(name);
        m_menus->Tick(0.0f);
    }

    KyMenuManager* m_menus = nullptr;
    KyNodeMapMenu* m_nodeMap = nullptr;
    KyPlayerSetupMenu* m_playerSetup = nullptr;
    KyLockboxLevelMenu* m_lockbox = nullptr;
    KyContiguousMenu* m_contiguous = nullptr;
    KyMissionSynopsisMenu* m_synopsis = nullptr;
    KyPostLevelV2Menu* m_results = nullptr;
    KyChooseRelicMenu* m_relic = nullptr;
    KyPostLevelMetricsMenu* m_metrics = nullptr;
    KyEndStoryMenu* m_endStory = nullptr;
    KyPostLevelBackgroundMenu* m_background = nullptr;
    // As a member it is installed before SetUp runs, and each test starts with an empty list
    // because gtest builds a new fixture per test.
    KyRecordingProfileSteps m_steps;
};
