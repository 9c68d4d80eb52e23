#include "game/menus/KyPromptMenu.h"

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuManager.h"

KyPromptMenu::KyPromptMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus)
{
}

void KyPromptMenu::SetupPrompt(int32_t count, const char* const* lines, Answer answer, void* invoker,
                               int32_t optionWord)
{
    m_lineCount = 0;
    for (int32_t i = 0; i < count && i < kMaxLines && lines != nullptr; ++i)
        m_lines[m_lineCount++] = lines[i] != nullptr ? lines[i] : "";
    m_answer = answer;
    m_invoker = invoker;
    m_optionWord = optionWord;
}

bool KyPromptMenu::Show(const KyPromptSettings& settings, const char* name)
{
    m_settings = settings;
    m_name = name != nullptr ? name : "";
    for (int32_t i = 0; i < m_lineCount; ++i)
        KyLog(kLogStatus, g_logChannelDefault, "KyPromptMenu::Show", "%s: %s", m_name.CStr(), m_lines[i].CStr());
    if (m_menus == nullptr || m_name.IsEmpty())
        return false;
    m_menus->PushMenu(m_name.CStr());
    return m_menus->IsMenuActive(m_name.CStr());
}

void KyPromptMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_answerPending = m_answerOnFirstTick;
}

void KyPromptMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (!m_answerPending || !MayClose())
        return;
    m_answerPending = false;
    AnswerPrompt(0);
}

void KyPromptMenu::AnswerPrompt(int32_t choice)
{
    m_answerPending = false;
    if (m_menus != nullptr && !m_name.IsEmpty())
        m_menus->RemoveMenu(m_name.CStr());
    Answer answer = m_answer;
    void* invoker = m_invoker;
    m_answer = nullptr;
    m_invoker = nullptr;
    if (answer != nullptr)
        answer(invoker, choice);
}

KyGameMenuEstablishController::KyGameMenuEstablishController(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                             KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus)
{
}

void KyGameMenuEstablishController::Setup(KyGameUserBase* user, KyInputDevice* device, int32_t flag, void* owner)
{
    m_user = user;
    m_device = device;
    m_flag = flag;
    m_owner = owner;
}

void KyGameMenuEstablishController::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_closePending = m_closeOnFirstTick;
}

void KyGameMenuEstablishController::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (!m_closePending)
        return;
    m_closePending = false;
    if (m_menus != nullptr)
        m_menus->PopMenu("ErrorControllerRemovedMenu");
    m_close.Invoke();
}
