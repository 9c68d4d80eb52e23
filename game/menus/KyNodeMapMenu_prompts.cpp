// The prompts the players see once the node map is built, before the map
// runs: the level-mismatch prompt, then a permadeath notice for each local
// player whose profile holds one.
#include <cstdio>

#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/profile/KyProfileLabelText.h"

namespace
{
constexpr int32_t kPromptButtonsOk = 0;
constexpr int32_t kMismatchPromptKind = 5;
constexpr int32_t kPermadeathPromptKind = 5;

// The localised text, else the key itself.
const char* PromptText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}
}  // namespace

void KyNodeMapMenu::FormatPermadeathLine(const char* text, const char* name, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    text = text != nullptr ? text : "";
    name = name != nullptr ? name : "";
    // The text comes from the dictionary: it is a format only when it takes
    // exactly the one name.
    if (KyProfileLabelText::FormatTakesOne(text, false))
        std::snprintf(out, size, text, name);
    else
        std::snprintf(out, size, "%s %s", text, name);
}

void KyNodeMapMenu::OnLevelMismatchAnswered(void* self, int32_t)
{
    static_cast<KyNodeMapMenu*>(self)->m_promptStep = kPromptPermadeath;
}

void KyNodeMapMenu::OnPermadeathAnswered(void* self, int32_t)
{
    auto* menu = static_cast<KyNodeMapMenu*>(self);
    ++menu->m_answeredPermadeathPrompts;
    // The scan goes on from the same player: its notice is gone now.
    menu->m_promptStep = kPromptPermadeath;
}

void KyNodeMapMenu::TickPrompts()
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (m_promptStep == kPromptLevelMismatch)
    {
        if (m_mapMismatch)
        {
            m_mapMismatch = false;
            const char* lines[] = {"ksiLevelMismatchNodeMapPrompt1", "ksiLevelMismatchNodeMapPrompt2",
                                   "ksiLevelMismatchNodeMapPrompt3", "ksiLevelMismatchNodeMapPrompt4"};
            if (KyGameMenuUtils::ShowPromptOfIds(menus, lines, kPromptButtonsOk, kMismatchPromptKind,
                                                 &KyNodeMapMenu::OnLevelMismatchAnswered, this) == 1)
            {
                m_promptStep = kPromptLevelMismatchShown;
                return;
            }
            KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::CheckLevelMismatchPromptState::CheckDisplayPrompt",
                  "Unable to display prompt");
        }
        // On to the notices in the same frame.
        m_promptStep = kPromptPermadeath;
    }
    if (m_promptStep != kPromptPermadeath)
        return;
    auto* users = const_cast<KyGameUserManagerBase*>(GetUserManager());
    IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
    for (; users != nullptr && steps != nullptr && m_promptUser < 4 && m_promptUser < users->GetUserCount();
         ++m_promptUser)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(m_promptUser);
        if (user == nullptr || !user->IsNetPlayerLocal() || !steps->HasPermadeathNotice(users, m_promptUser))
            continue;
        char name[256] = {};
        std::snprintf(name, sizeof(name), "%s", PromptText("ksiUnknownUser"));
        steps->GetUserName(users, m_promptUser, name, sizeof(name));
        char first[512] = {};
        FormatPermadeathLine(PromptText("ksiPostPermadeathPrompt1"), name, first, sizeof(first));
        const char* lines[] = {first, PromptText("ksiPostPermadeathPrompt2"),
                               PromptText("ksiPostPermadeathPrompt3"),
                               PromptText("ksiPostPermadeathPrompt4")};
        // A notice that cannot show yet is tried again the next frame.
        if (KyGameMenuUtils::ShowPromptOfTexts(menus, lines, kPromptButtonsOk, kPermadeathPromptKind,
                                               &KyNodeMapMenu::OnPermadeathAnswered, this) != 1)
            return;
        steps->ClearPermadeathNotice(users, m_promptUser);
        m_promptStep = kPromptPermadeathShown;
        return;
    }
    m_promptStep = kPromptsDone;
}
