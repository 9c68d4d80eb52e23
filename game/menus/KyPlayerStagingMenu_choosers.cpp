// The staging screen's permadeath and difficulty choosers: a panel's states
// 1-4, the question asked before a lower heart cap, and the change itself.
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace
{
constexpr int32_t kChooserSoundSelect = 5;
constexpr const char* kReduceHeartCapLines[] = {"ksiConfirmReduceHeartCap1", "ksiConfirmReduceHeartCap2",
                                                "ksiConfirmReduceHeartCap3", "ksiConfirmReduceHeartCap4"};

KyGameUser* StagingLocalUser(KyGameUserManagerBase* users, int32_t user)
{
    auto* game = users != nullptr ? dynamic_cast<KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    return game != nullptr && game->IsNetPlayerLocal() ? game : nullptr;
}

// The user's profile values, the given defaults without a valid profile.
void ProfileChoices(KyGameUserManagerBase* users, int32_t user, int32_t& mode, int32_t& category)
{
    mode = 0;
    category = 1;
    KyGameUserProfileUtils::GetPermadeathAndDifficulty(users != nullptr ? users->GetActiveGameUser(user) : nullptr,
                                                       mode, category);
}
}  // namespace

KyChoosePermadeathMenuItem* KyPlayerStagingMenu::GetPermadeathChooser(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_permadeathChoosers[user] : nullptr;
}

KyChooseDifficultyCategoryMenuItem* KyPlayerStagingMenu::GetDifficultyChooser(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_difficultyChoosers[user] : nullptr;
}

KyMenuItem* KyPlayerStagingMenu::ShownChooser(int32_t user) const
{
    if (user < 0 || user >= kPanelCount)
        return nullptr;
    if (m_permadeathChoosers[user] != nullptr)
        return m_permadeathChoosers[user];
    return m_difficultyChoosers[user];
}

void KyPlayerStagingMenu::RemoveChoosers(int32_t user, bool permadeath, bool difficulty)
{
    if (user < 0 || user >= kPanelCount)
        return;
    if (permadeath && m_permadeathChoosers[user] != nullptr)
    {
        m_permadeathChoosers[user]->Destroy();
        m_permadeathChoosers[user] = nullptr;
    }
    if (difficulty && m_difficultyChoosers[user] != nullptr)
    {
        m_difficultyChoosers[user]->Destroy();
        m_difficultyChoosers[user] = nullptr;
    }
}

// States 1 and 3 show the mode's chooser, 2 and 4 the category's; only a
// local user gets one. Each starts on the panel's choice, else the profile's.
void KyPlayerStagingMenu::ShowChoosers(int32_t user, int32_t state)
{
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUser* local = StagingLocalUser(users, user);
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(users, user, profileMode, profileCategory);
    float position[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
    const bool mode = state == kPanelChooseModeThenCategory || state == kPanelChooseModeOnly;
    RemoveChoosers(user, !mode, mode);
    if (local == nullptr)
        return;
    KyChooseSettingMenuItem* chooser = nullptr;
    if (mode && m_permadeathChoosers[user] == nullptr)
    {
        auto* item = new KyChoosePermadeathMenuItem(users, GetMenuManager());
        item->SetValue(m_chosenModes[user] != -1 ? m_chosenModes[user] : profileMode);
        m_permadeathChoosers[user] = item;
        chooser = item;
    }
    else if (!mode && m_difficultyChoosers[user] == nullptr)
    {
        auto* item = new KyChooseDifficultyCategoryMenuItem(users, GetMenuManager());
        item->SetPermadeathMode(m_chosenModes[user] != -1 ? m_chosenModes[user] : profileMode);
        item->SetValue(m_chosenCategories[user] != -1 ? m_chosenCategories[user] : profileCategory);
        m_difficultyChoosers[user] = item;
        chooser = item;
    }
    if (chooser == nullptr)
        return;
    chooser->SetLocalUser(user);
    const PlatformUser* platform = local->GetPlatformUser();
    chooser->SetUserName(platform != nullptr ? platform->GetDisplayName() : "");
    chooser->SetPosition(position[0], position[1]);
    AddItem(chooser);
}

bool KyPlayerStagingMenu::OnLeftBumper(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    if (user < 0 || user >= kPanelCount || m_panelStates[user] == kPanelEmpty ||
        StagingLocalUser(GetUserManager(), user) == nullptr)
        return true;
    m_chosenModes[user] = -1;
    m_chosenCategories[user] = -1;
    SetUserPanelState(user, kPanelChooseModeThenCategory);
    KyMenuUtils::PlayMenuSound(kChooserSoundSelect);
    return true;
}

// Each frame: a chooser's outcome moves its panel on.
void KyPlayerStagingMenu::UpdateChoosers()
{
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        if (KyChoosePermadeathMenuItem* mode = m_permadeathChoosers[i])
        {
            if (mode->GetResult() == KyChooseSettingMenuItem::kBackedOut)
            {
                m_chosenModes[i] = -1;
                SetUserPanelState(i, kPanelInformation);
            }
            else if (mode->GetResult() == KyChooseSettingMenuItem::kAccepted)
            {
                const int32_t chosen = mode->GetValue();
                if (m_panelStates[i] == kPanelChooseModeThenCategory)
                {
                    m_chosenModes[i] = chosen;
                    SetUserPanelState(i, kPanelChooseCategoryAfterMode);
                }
                else
                {
                    int32_t profileMode = 0;
                    int32_t profileCategory = 1;
                    ProfileChoices(GetUserManager(), i, profileMode, profileCategory);
                    ChangePermadeathModeAndDifficultyCategory(i, chosen, profileCategory);
                    m_chosenModes[i] = -1;
                    SetUserPanelState(i, kPanelInformation);
                }
            }
        }
        if (KyChooseDifficultyCategoryMenuItem* category = m_difficultyChoosers[i])
        {
            if (category->GetResult() == KyChooseSettingMenuItem::kBackedOut)
            {
                m_chosenCategories[i] = -1;
                SetUserPanelState(i, m_panelStates[i] == kPanelChooseCategoryAfterMode ? kPanelChooseModeThenCategory
                                                                                       : kPanelInformation);
            }
            else if (category->GetResult() == KyChooseSettingMenuItem::kAccepted)
            {
                m_chosenCategories[i] = category->GetValue();
                ShowChangeDifficultyCategoryPrompt(i);
            }
        }
    }
}

// A category with a lower heart cap than the profile's is asked about
// first, one user at a time; any other is taken at once.
void KyPlayerStagingMenu::ShowChangeDifficultyCategoryPrompt(int32_t user)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ShowChangeDifficultyCategoryPrompt";
    const int32_t chosen = m_chosenCategories[user];
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(GetUserManager(), user, profileMode, profileCategory);
    if (!KyGameUserProfileUtils::HasValidProfile(StagingLocalUser(GetUserManager(), user)) ||
        !KyGameUserProfileUtils::HoldsFewerHearts(chosen, profileCategory))
    {
        ApplyChosenCategory(user);
        return;
    }
    if (m_confirmingUser == user)
        return;
    if (m_confirmingUser != -1)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "A user is currently confirming change difficulty so we can't show a prompt for a different user");
        m_chosenCategories[user] = -1;
        SetUserPanelState(user, kPanelInformation);
        return;
    }
    m_confirmingUser = user;
    m_confirmingCategory = chosen;
    // A question nobody can answer would hold the panel for ever: the choice goes.
    if (!KyGameMenuUtils::ShowOwnedYesNoPrompt(GetMenuManager(), kReduceHeartCapLines, user,
                                               &KyPlayerStagingMenu::OnReduceHeartCapAnswer, this, kFunction))
    {
        m_confirmingUser = -1;
        m_confirmingCategory = -1;
        m_chosenCategories[user] = -1;
        SetUserPanelState(user, kPanelInformation);
    }
}

// The chosen category with the chosen mode (state 2) or the profile's.
void KyPlayerStagingMenu::ApplyChosenCategory(int32_t user)
{
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(GetUserManager(), user, profileMode, profileCategory);
    const int32_t mode = m_panelStates[user] == kPanelChooseCategoryAfterMode && m_chosenModes[user] != -1
                             ? m_chosenModes[user]
                             : profileMode;
    ChangePermadeathModeAndDifficultyCategory(user, mode, m_chosenCategories[user]);
    m_chosenModes[user] = -1;
    m_chosenCategories[user] = -1;
    SetUserPanelState(user, kPanelInformation);
}

void KyPlayerStagingMenu::OnReduceHeartCapAnswer(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    const int32_t user = menu->m_confirmingUser;
    const int32_t category = menu->m_confirmingCategory;
    menu->m_confirmingUser = -1;
    menu->m_confirmingCategory = -1;
    if (!menu->m_active || user < 0 || user >= kPanelCount)
        return;
    if (answer == 0)
    {
        menu->m_chosenCategories[user] = category;
        menu->ApplyChosenCategory(user);
        return;
    }
    // Not taken: the panel's chooser again, fresh.
    const int32_t state = menu->m_panelStates[user];
    menu->RemoveChoosers(user, true, true);
    menu->SetUserPanelState(user, state);
}

bool KyPlayerStagingMenu::ChangePermadeathModeAndDifficultyCategory(int32_t user, int32_t mode, int32_t category)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ChangePermadeathModeAndDifficultyCategory";
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUser* local = StagingLocalUser(users, user);
    if (local == nullptr || !KyGameUserProfileUtils::ChangePermadeathAndDifficulty(local, mode, category))
        return false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute("InformChangeUserDifficultyCategory"));
        message.SetArgument(user);
        entities->SendMsgToSubscribers(message);
    }
    IKyGameFlow* flow = IKyGameFlow::Peek();
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    const int32_t localSlot = seats != nullptr ? seats->GetLocalSlotOfUser(local) : -1;
    KyGameUserProfileManager* profiles = flow != nullptr ? flow->GetProfileManager() : nullptr;
    if (profiles == nullptr || !profiles->RequestSaveSaveSlotPreferences(localSlot))
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to save save slot preferences after changing difficulty category");
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    if (sessions != nullptr && sessions->IsNetworkSessionActive())
        KyGameUserProfileUtils::SendProfile(sessions, flow->GetPreferencesManager(), local, nullptr);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d plays permadeath mode %d, difficulty category %d",
          int(user), int(mode), int(category));
    return true;
}
