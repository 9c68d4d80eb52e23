// A person joining the running game chooses a save slot through the join
// monitor's real items (the game's join host makes them): an empty slot, a
// label typed in "TextInputMenu", permadeath and difficulty; the new profile
// is written to that slot's file, and after the game is started again on the
// same storage the slot lists the profile with its label and settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyChooseSlotMenu.h"
#include "engine/core/KyLocalizedText.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/flow/KySaveSlotChoiceSupport.h"
#include "tests/game/flow/KyThreadServedStorage.h"

namespace
{
class ChooseSlotFlowTest : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }
    void TearDown() override { m_start.StopGame(); }
    void Start()
    {
        m_game = m_start.StartShippedGame();
        ASSERT_TRUE(m_start.RunToFrontEnd());
        m_menus = KyMenuManager::GetInstance();
    }
    bool Run(const std::function<bool()>& done, int ticks = 1200)
    {
        return m_start.RunTicksUntil(done, ticks);
    }
    // The join monitor's item of that type under its display node; null when none.
    template <class Item>
    Item* FindItem() const
    {
        return KySaveSlotChoice::FindJoinItem<Item>(m_game);
    }
    // The first person at the machine, seated without a profile, starts the save-slot choice.
    int32_t JoinFirstPerson()
    {
        PlatformUser* person = &m_person;
        KyGameUserJoinMonitor* monitor = m_game->GetJoinMonitor();
        monitor->Activate(KyGameUserJoinMonitor::kModeProfileFlow, 1);
        const int32_t slot = monitor->AssignPlatformUserToAvailableGameUser(person);
        EXPECT_GE(slot, 0);
        EXPECT_TRUE(monitor->RequestChooseSaveSlotForUser(slot));
        return slot;
    }
    KyChooseSlotMenuItem* WaitForSlotList()
    {
        return KySaveSlotChoice::WaitForTheList(m_game,
                                                [this](const std::function<bool()>& done, int ticks) { return Run(done, ticks); });
    }
    KyGameUser* User(int32_t slot) const
    {
        return dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager())->GetLocalGameUser(slot);
    }

    // Made before the game, so that the game's profiles read and write it.
    KyThreadServedStorage m_storage;
    PlatformUser m_person;
    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
    KyMenuManager* m_menus = nullptr;
};
}  // namespace

TEST_F(ChooseSlotFlowTest, ANewProfileChosenInAnEmptySlotIsThereAfterARestart)
{
    const int32_t user = JoinFirstPerson();
    KyChooseSlotMenuItem* list = WaitForSlotList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSlotStatus(3), KyChooseSlotMenuItem::kEmpty);
    // Down three rows to the fourth slot, and take it.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(list->OnNavigate(user, 1));
    ASSERT_EQ(list->GetSelectedRow(), 3);
    EXPECT_TRUE(list->OnAcceptSelection(user));

    // The label is typed in the game's text input menu.
    ASSERT_TRUE(Run([&] { return m_menus->IsMenuActive("TextInputMenu"); }));
    auto* input = dynamic_cast<KyTextInputMenu*>(m_menus->FindRegisteredMenu("TextInputMenu"));
    input->GetInput()->SetText("Marla");
    EXPECT_TRUE(input->OnAcceptSelection(user));

    // Permakeep (the second box), then insane (the top box).
    KyChoosePermadeathMenuItem* permadeath = nullptr;
    ASSERT_TRUE(Run([&] { return (permadeath = FindItem<KyChoosePermadeathMenuItem>()) != nullptr; }));
    Run([] { return false; }, 5);
    permadeath->OnNavigate(user, 1);
    EXPECT_EQ(permadeath->GetValue(), 0);
    permadeath->OnAcceptSelection(user);
    KyChooseDifficultyCategoryMenuItem* difficulty = nullptr;
    ASSERT_TRUE(Run([&] { return (difficulty = FindItem<KyChooseDifficultyCategoryMenuItem>()) != nullptr; }));
    Run([] { return false; }, 5);
    EXPECT_EQ(difficulty->GetPermadeathMode(), 0);
    difficulty->OnNavigate(user, 0);
    EXPECT_EQ(difficulty->GetValue(), 2);
    difficulty->OnAcceptSelection(user);

    // The user plays the new profile, saved to the fourth slot's file.
    ASSERT_TRUE(Run([&] {
        return m_game->GetJoinMonitor()->AreAllSlotsIdle() && !m_storage.File("vykb_save/user4.dat").empty();
    }));
    ASSERT_NE(User(user), nullptr);
    ASSERT_NE(User(user)->m_profile, nullptr);
    EXPECT_TRUE(User(user)->m_profile->IsValid());
    EXPECT_EQ(User(user)->m_profile->m_permadeathMode, 0u);
    EXPECT_EQ(User(user)->m_profile->GetDifficultyCategory(), 2u);
    EXPECT_NE(m_storage.File("vykb_save/user4.dat").find("Marla"), std::string::npos);

    // Started again on the same storage: the slot lists the profile.
    m_start.StopGame();
    Start();
    const int32_t again = JoinFirstPerson();
    KyChooseSlotMenuItem* relisted = WaitForSlotList();
    ASSERT_NE(relisted, nullptr);
    EXPECT_EQ(relisted->GetSlotStatus(3), KyChooseSlotMenuItem::kHoldsProfile);
    EXPECT_STREQ(relisted->GetSaveSlotItem(3)->GetUserLabel(), "Marla");
    EXPECT_EQ(relisted->GetSlotSummary(3)->permadeathMode, 0);
    EXPECT_EQ(relisted->GetSlotSummary(3)->difficultyCategory, 2);
    EXPECT_EQ(relisted->GetSlotStatus(0), KyChooseSlotMenuItem::kEmpty);
    // Deleting the slot asks first, and only the held accept deletes its file.
    relisted->SelectRow(3);
    ASSERT_TRUE(relisted->OnDelete(again));
    ASSERT_TRUE(relisted->GetPrompt()->IsShowing());
    EXPECT_FALSE(relisted->OnAcceptSelection(again));
    Run([] { return false; }, 10);
    EXPECT_TRUE(relisted->GetPrompt()->IsShowing());
    EXPECT_FALSE(m_storage.File("vykb_save/user4.dat").empty());
    EXPECT_TRUE(relisted->OnHoldSelectComplete(again));
    ASSERT_TRUE(Run([&] { return relisted->GetSlotStatus(3) == KyChooseSlotMenuItem::kEmpty; }));
    EXPECT_TRUE(m_storage.File("vykb_save/user4.dat").empty());
    // The default label, as the game's dictionary (when one is loaded) writes it.
    const char* format = KyGetLocalizedText("ksiDefaultUserLabel");
    EXPECT_STREQ(relisted->GetSaveSlotItem(3)->GetShownLabel(), format != nullptr ? "Player 4" : "4");
    // Backing out ends the join: the person is let go.
    EXPECT_TRUE(relisted->OnBack(again));
    EXPECT_TRUE(Run([&] { return m_game->GetJoinMonitor()->AreAllSlotsIdle(); }));
}

TEST_F(ChooseSlotFlowTest, TheChooseSlotMenuClosesAtOnceWithoutANetworkSession)
{
    m_menus->PushMenu("ChooseSlotMenu");
    ASSERT_TRUE(Run([&] { return m_menus->IsMenuActive("ChooseSlotMenu"); }, 5));
    EXPECT_TRUE(Run([&] { return !m_menus->IsMenuActive("ChooseSlotMenu"); }, 3));
    EXPECT_FALSE(m_game->GetJoinMonitor()->IsActive());
    EXPECT_TRUE(m_game->GetJoinMonitor()->GetAllowMultipleJoins());
}
