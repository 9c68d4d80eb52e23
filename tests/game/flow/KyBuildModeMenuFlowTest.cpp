// The build-mode menu in the running game, asked for on the command line:
// the front end opens it before the first screen and waits while it is on
// top; the keyboard picks a row, leaving sets the build mode and clears the
// menus, and the first screen follows. Back keeps the mode it opened on.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyBuildModeMenu.h"
#include "game/online/KyBuildMode.h"
#include "platform/window/PlatformKeyCodes.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyBuildModeMenuFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void TearDown() override
    {
        KyBuildMode::Reset();
        KyShippedLevelFlowTest<KyLocalSessionNet>::TearDown();
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks) { return RunPlayedTicksUntil(done, maxTicks); }
    void Ticks(int count)
    {
        RunUntil([] { return false; }, count);
    }
    // A key of the machine's keyboard, which nobody holds yet: scan code,
    // virtual key and whether the scan code is an extended one (the arrows).
    void Tap(uint32_t scan, uint32_t key, uint32_t extended = 0)
    {
        PlatformKeyboardInputDevice* keyboard = PlatformInputDeviceManager::GetInstance()->GetKeyboard();
        keyboard->OnRawKey(scan, extended, key);
        Ticks(1);
        keyboard->OnRawKey(scan, extended | PlatformKeyCodes::kRawKeyBreak, key);
        Ticks(2);
    }
    void TapDown() { Tap(0x50, 0x28, PlatformKeyCodes::kRawKeyE0); }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    static KyBuildModeMenu* BuildModeMenu()
    {
        return dynamic_cast<KyBuildModeMenu*>(Menus()->FindRegisteredMenu("BuildModeMenu"));
    }
    // Start-up with the offer, to the menu on top.
    void ReachTheMenu()
    {
        m_game->SetOfferBuildModeAtFrontEnd(true);
        ASSERT_TRUE(m_start.RunTicksUntil([] { return Menus()->IsMenuOnTop("BuildModeMenu"); }));
        EXPECT_TRUE(m_game->IsTopGameState(KyGameStateNames::kFrontEnd));
        ASSERT_NE(BuildModeMenu(), nullptr);
    }
};

TEST_F(KyBuildModeMenuFlowTest, TheChosenRowSetsTheModeAndTheFirstScreenFollows)
{
    // The English texts as the program reads them (through the resources).
    const KyDictionary::ResourceReader previousReader = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationUtils::SetLanguageId(0);
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    ReachTheMenu();
    KyDictionary::SetResourceReader(previousReader);
    KyMenuItemListBox* rows = BuildModeMenu()->GetListBox();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetItemCount(), 3u);
    const char* shown[] = {"Normal", "Trade Show", "Beta"};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(static_cast<KyMenuItemTextListBoxItem*>(rows->GetItemAt(i))->GetText(), shown[i]);
    EXPECT_EQ(rows->GetSelectedIndex(), 0) << "the mode in force";

    // The front end waits under the menu: no first screen yet.
    Ticks(60);
    EXPECT_TRUE(Menus()->IsMenuOnTop("BuildModeMenu"));
    EXPECT_FALSE(Menus()->IsMenuActive("InitialInteractiveMenu"));

    TapDown();
    EXPECT_EQ(rows->GetSelectedIndex(), 1);
    Tap(0x1C, 0x0D);  // enter
    EXPECT_EQ(KyBuildMode::Get(), 1);
    EXPECT_TRUE(KyBuildMode::IsChosen());
    EXPECT_FALSE(Menus()->IsMenuActive("BuildModeMenu"));
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("InitialInteractiveMenu"); }, 120))
        << "the first screen opens once the mode is chosen";
}

TEST_F(KyBuildModeMenuFlowTest, BackKeepsTheModeItOpenedOn)
{
    ReachTheMenu();
    TapDown();
    Tap(0x01, 0x1B);  // escape
    EXPECT_EQ(KyBuildMode::Get(), 0);
    EXPECT_FALSE(Menus()->IsMenuActive("BuildModeMenu"));
    ASSERT_TRUE(RunUntil([] { return Menus()->IsMenuOnTop("InitialInteractiveMenu"); }, 120));
}
}  // namespace
