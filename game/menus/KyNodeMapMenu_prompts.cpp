// The prompts the players see once the node map is made, before the map
// runs, each at most once a visit and in this order: the tutorial, the
// level-mismatch prompt, a permadeath notice for each local player whose
// profile holds one, and the mothership reminders.
#include <cstdio>

#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyBaseEmptyState.h"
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

// The prompt states' steps: 1 see whether the prompt is due, 2 shown and
// waiting for its answer, 3 done.
class KyNodeMapMenu::PromptStateBase : public KyBaseEmptyState
{
public:
    explicit PromptStateBase(KyNodeMapMenu* owner) : m_owner(owner) {}
    void OnEnter(const char*) override { m_step = 1; }
    static void OnAnswered(void* self, int32_t) { static_cast<PromptStateBase*>(self)->m_step = 3; }

protected:
    KyNodeMapMenu* m_owner;
    int32_t m_step = 0;
};

// The first visit's how-to prompt.
class KyNodeMapMenu::CheckTutorialPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void Tick(float) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            m_step = 3;
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChangeNestedState("CheckLevelMismatchPromptState");
    }
};

// This machine built a map other than the first build's.
class KyNodeMapMenu::CheckLevelMismatchPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void Tick(float) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            CheckDisplayPrompt();
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("CheckPermadeathPromptState");
    }

private:
    void CheckDisplayPrompt()
    {
        m_step = 3;
        const int32_t kind = m_owner->m_entryRequest.kind;
        if (kind == 1 || kind == 2 || !m_owner->m_mapMismatch)
            return;
        m_owner->m_mapMismatch = false;
        const char* lines[] = {"ksiLevelMismatchNodeMapPrompt1", "ksiLevelMismatchNodeMapPrompt2",
                               "ksiLevelMismatchNodeMapPrompt3", "ksiLevelMismatchNodeMapPrompt4"};
        if (KyGameMenuUtils::ShowPromptOfIds(KyMenuManager::PeekInstance(), lines, kPromptButtonsOk,
                                             kMismatchPromptKind, &PromptStateBase::OnAnswered, this) == 1)
        {
            m_step = 2;
            return;
        }
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::CheckLevelMismatchPromptState::CheckDisplayPrompt",
              "Unable to display prompt");
    }
};

// Each local player's pending permadeath notice, one player after the other.
class KyNodeMapMenu::CheckPermadeathPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void OnEnter(const char* previous) override
    {
        PromptStateBase::OnEnter(previous);
        m_nextUser = 0;
    }
    void Tick(float) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            CheckDisplayPrompt();
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("CheckMothershipMessagesState");
    }
    static void OnNoticeAnswered(void* self, int32_t)
    {
        auto* state = static_cast<CheckPermadeathPromptState*>(self);
        ++state->m_owner->m_answeredPermadeathPrompts;
        // The scan goes on from the same player: his notice is gone now.
        state->m_step = 1;
    }

private:
    void CheckDisplayPrompt()
    {
        const int32_t kind = m_owner->m_entryRequest.kind;
        auto* users = const_cast<KyGameUserManagerBase*>(m_owner->GetUserManager());
        IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
        for (; kind != 1 && kind != 2 && users != nullptr && steps != nullptr && m_nextUser < 4 &&
               m_nextUser < users->GetUserCount();
             ++m_nextUser)
        {
            const KyGameUserBase* user = users->GetActiveGameUser(m_nextUser);
            if (user == nullptr || !user->IsNetPlayerLocal() || !steps->HasPermadeathNotice(users, m_nextUser))
                continue;
            char name[256] = {};
            std::snprintf(name, sizeof(name), "%s", PromptText("ksiUnknownUser"));
            steps->GetUserName(users, m_nextUser, name, sizeof(name));
            char first[512] = {};
            FormatPermadeathLine(PromptText("ksiPostPermadeathPrompt1"), name, first, sizeof(first));
            const char* lines[] = {first, PromptText("ksiPostPermadeathPrompt2"), PromptText("ksiPostPermadeathPrompt3"),
                                   PromptText("ksiPostPermadeathPrompt4")};
            // A notice that cannot show yet is tried again the next frame.
            if (KyGameMenuUtils::ShowPromptOfTexts(KyMenuManager::PeekInstance(), lines, kPromptButtonsOk,
                                                   kPermadeathPromptKind, &OnNoticeAnswered, this) != 1)
                return;
            steps->ClearPermadeathNotice(users, m_nextUser);
            m_step = 2;
            return;
        }
        m_step = 3;
    }

    int32_t m_nextUser = 0;
};

// The reminders of what the mothership offers.
class KyNodeMapMenu::CheckMothershipMessagesState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void OnEnter(const char*) override { m_step = 4; }
    void Tick(float) override
    {
        if (m_step != 4)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("RunState");
    }
};

IBaseState* KyNodeMapMenu::NewTutorialPromptState() { return new CheckTutorialPromptState(this); }
IBaseState* KyNodeMapMenu::NewLevelMismatchPromptState() { return new CheckLevelMismatchPromptState(this); }
IBaseState* KyNodeMapMenu::NewPermadeathPromptState() { return new CheckPermadeathPromptState(this); }
IBaseState* KyNodeMapMenu::NewMothershipMessagesState() { return new CheckMothershipMessagesState(this); }
