/*
 * Runs a screen's optional activation around the base menu's enter and exit, and puts the pause
 * menu over the screen. TogglePauseMenu stores static hooks in the pause menu's configuration,
 * with the screen as their context; the exit and quit hooks cast it back, close the menu and then
 * call the screen's virtual handlers. Menus are addressed by name through the manager, and without
 * a manager the pause and feedback calls do nothing.
 */
#include "engine/ui/KyContiguousMenuBase.h"

#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
constexpr const char* kContiguousPauseMenu = "PauseMenu";
constexpr const char* kContiguousFeedbackMenu = "FeedbackMenu";

// Adds 0.5 and truncates toward zero.
int32_t KyContiguousRound(float value) { return int32_t(value + 0.5f); }
}  // namespace

KyContiguousMenuBase::KyContiguousMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                           KyMenuManager* manager)
    : KyMenuBase(users, link, kViewWidth, kViewHeight), m_manager(manager)
{
    SetKindFlags(GetKindFlags() | kKindContiguous);
}

void KyContiguousMenuBase::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // The mode starts at -1, so activation runs only after SetEnterMode(1), and then on a menu
    // whose base has already entered.
    if (m_enterMode == 1)
        OnEnterActivate(previousState);
}

void KyContiguousMenuBase::OnExit(const char* nextState)
{
    // Deactivation comes before the base's exit, the reverse of the order on enter.
    if (m_exitMode == 1)
        OnExitDeactivate();
    KyMenuBase::OnExit(nextState);
}

bool KyContiguousMenuBase::GetScreenRect(const KyCameraOrthographic* camera, int32_t, int32_t,
                                         KyMenuScreenRect& out) const
{
    const Math::KyVector3& position = GetRootView()->GetPosition();
    Math::KyVector3 a(position.x, position.y, 0.0f);
    Math::KyVector3 b(position.x + kScreenWidth, position.y + kScreenHeight, 0.0f);
    if (camera != nullptr)
    {
        a = camera->WorldToScreen(a);
        b = camera->WorldToScreen(b);
    }
    out.m_valid = true;
    out.m_x = KyContiguousRound(a.x);
    out.m_y = KyContiguousRound(a.y);
    // The size is rounded from the unrounded corners: x from 10.4 to 1290.6 gives a width of 1280,
    // not the 1281 between two rounded edges.
    out.m_width = KyContiguousRound(b.x - a.x);
    out.m_height = KyContiguousRound(b.y - a.y);
    return true;
}

bool KyContiguousMenuBase::OnPassThroughInput(int32_t)
{
    OpenFeedbackMenu();
    return true;
}

void KyContiguousMenuBase::OpenFeedbackMenu()
{
    if (m_manager != nullptr && !m_manager->IsMenuActive(kContiguousFeedbackMenu))
        m_manager->PushMenu(kContiguousFeedbackMenu);
}

void KyContiguousMenuBase::ClosePauseMenu()
{
    if (m_manager != nullptr && m_manager->IsMenuActive(kContiguousPauseMenu))
        m_manager->RemoveMenu(kContiguousPauseMenu);
}

IKyPauseMenuConfigurable* KyContiguousMenuBase::FindPauseMenu() const
{
    KyMenuBase* menu = m_manager != nullptr ? m_manager->FindRegisteredMenu(kContiguousPauseMenu) : nullptr;
    // Null without a manager, for a name that finds no menu, or for a menu that does not implement
    // the interface.
    return dynamic_cast<IKyPauseMenuConfigurable*>(menu);
}

void KyContiguousMenuBase::TogglePauseMenu(int32_t user, const int32_t (&settings)[KyPauseMenuConfig::kSettingCount])
{
    if (m_manager == nullptr)
        return;
    if (m_manager->IsMenuActive(kContiguousPauseMenu))
    {
        m_manager->RemoveMenu(kContiguousPauseMenu);
        return;
    }
    // A pause menu that takes no configuration is still opened, just without this screen's hooks
    // and settings.
    if (IKyPauseMenuConfigurable* pause = FindPauseMenu())
    {
        KyPauseMenuConfig config;
        config.m_reset = &KyContiguousMenuBase::ResetPauseMenuHooks;
        // The contexts are raw pointers, so the screen must outlive the configuration or have it
        // reset first.
        config.m_resetContext = this;
        config.m_exit = &KyContiguousMenuBase::OnPauseExitHook;
        config.m_exitContext = this;
        config.m_quit = &KyContiguousMenuBase::OnPauseQuitHook;
        config.m_quitContext = this;
        for (int32_t i = 0; i < KyPauseMenuConfig::kSettingCount; ++i)
            config.m_settings[i] = settings[i];
        pause->SetPauseConfig(config);
    }
    m_manager->SetControllingUserIndex(user);
    m_manager->PushMenu(kContiguousPauseMenu);
}

void KyContiguousMenuBase::ResetPauseMenuHooks(void* self)
{
    if (IKyPauseMenuConfigurable* pause = static_cast<KyContiguousMenuBase*>(self)->FindPauseMenu())
        pause->ResetPauseConfig();
}

void KyContiguousMenuBase::OnPauseExitHook(void* self, int32_t user)
{
    // The cast from void* adjusts no address, so the context must have been stored as a
    // KyContiguousMenuBase pointer, as TogglePauseMenu does.
    KyContiguousMenuBase* screen = static_cast<KyContiguousMenuBase*>(self);
    screen->ClosePauseMenu();
    screen->OnPauseExitConfirmed(user);
}

void KyContiguousMenuBase::OnPauseQuitHook(void* self)
{
    KyContiguousMenuBase* screen = static_cast<KyContiguousMenuBase*>(self);
    screen->ClosePauseMenu();
    screen->OnPauseQuitConfirmed();
}
