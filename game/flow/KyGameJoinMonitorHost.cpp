/*
 * Turns the join flows' requests into calls on the menus, the error handler, the notification
 * queue and the loading screen, which are looked up again at each call because they may not exist
 * yet or any more. A prompt's answer comes back through the host: ShowPrompt stores the caller's
 * callback and context, and OnPromptAnswer translates the menu's answer for them. Text input
 * callbacks go straight onto the menu's listeners, and the host remembers the functions so that
 * RemoveTextInputListeners can name them again. There is room for one set of each, so a later
 * request overwrites the stored one.
 */
#include "game/flow/KyGameJoinMonitorHost.h"

#include "engine/core/KyLocalizedText.h"
#include "engine/input/KyInputUtils.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyJoinItems.h"
#include "game/online/KyGameUserManager.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/KyTextInputMenu.h"

const char* KyGameJoinMonitorHost::GetText(const char* key)
{
    return KyGetLocalizedText(key);
}

namespace
{
KyMenuManager* JoinHostMenus() { return KyMenuManager::PeekInstance(); }
}  // namespace

// The join flows ask through the prompt menus: two labels (layout) or a
// question (kind 9) give Yes and No, anything else one OK; the answer comes
// back as declined = any answer but accept.
bool KyGameJoinMonitorHost::ShowPrompt(const KyJoinPromptRequest& request)
{
    KyMenuManager* menus = JoinHostMenus();
    // A null name, an unregistered menu or a menu of another type all end in null here. The
    // request is then refused before anything is stored, so a callback kept from an earlier prompt
    // stays as it was.
    auto* prompt = menus != nullptr && request.m_menuName != nullptr
                       ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu(request.m_menuName))
                       : nullptr;
    if (prompt == nullptr)
        return false;
    // One label is enough: kind 0 with layout {12, 0} gives Yes and No, and only the Yes label is
    // replaced below.
    const bool question = request.m_kind == 9 || request.m_layout[0] != 0 || request.m_layout[1] != 0;
    m_promptAnswer = request.m_answer;
    m_promptContext = request.m_context;
    // A negative line count becomes 0 before the cast, since -1 as unsigned would be a huge count.
    prompt->SetupPrompt(uint32_t(request.m_lineCount < 0 ? 0 : request.m_lineCount), request.m_lines,
                        request.m_localise, &KyGameJoinMonitorHost::OnPromptAnswer, this,
                        question ? KyGameMenuItemPrompt::kButtonsYesNo : KyGameMenuItemPrompt::kButtonsOk, false,
                        false);
    if (request.m_inputMode != 0)
        prompt->SetInputMode(request.m_inputMode);
    if (request.m_inputMode == KyMenuBase::kInputOwnerUser)
        prompt->SetOwnerUser(request.m_user);
    if (request.m_inputMode == KyMenuBase::kInputOneDevice)
        prompt->SetInputDevice(request.m_device);
    // Zero in the request means "not given": the settings keep their own defaults for those
    // fields.
    KyPromptSettings settings;
    if (request.m_kind != 0)
        settings.kind = request.m_kind;
    if (request.m_layout[0] != 0)
        settings.yesLabelId = request.m_layout[0];
    if (request.m_layout[1] != 0)
        settings.noLabelId = request.m_layout[1];
    return prompt->Show(settings, request.m_menuName);
}

// The menu calls back through a plain function pointer, so the host comes in as self and must
// still exist when the answer arrives.
void KyGameJoinMonitorHost::OnPromptAnswer(void* self, int32_t answer)
{
    auto* host = static_cast<KyGameJoinMonitorHost*>(self);
    const auto callback = host->m_promptAnswer;
    void* context = host->m_promptContext;
    // Both fields are cleared before the call, so a callback that opens the next prompt through
    // ShowPrompt keeps what it stores there. A second answer finds null and does nothing.
    host->m_promptAnswer = nullptr;
    host->m_promptContext = nullptr;
    if (callback != nullptr)
        callback(context, answer == KyGameMenuItemPrompt::kAnswerAccept ? 0 : 1);
}

// The glyphs follow their users' devices; the prompt item shows no device of its own.
void KyGameJoinMonitorHost::SetPromptGlyphInputType(const char*, int32_t) {}

bool KyGameJoinMonitorHost::ShowTextInput(const KyJoinTextInputRequest& request)
{
    KyMenuManager* menus = JoinHostMenus();
    auto* input = menus != nullptr ? dynamic_cast<KyTextInputMenu*>(menus->FindRegisteredMenu("TextInputMenu")) : nullptr;
    // A menu already in use is refused, which leaves its text and listeners to the flow that
    // opened it.
    if (input == nullptr || menus->IsMenuActive("TextInputMenu"))
        return false;
    input->SetPromptLines(request.m_title, request.m_lines[0], request.m_lines[1]);
    input->SetText(request.m_defaultText);
    // A limit of 0 or less means the menu's own maximum; 16 stays 16.
    input->SetMaxLength(request.m_maxLength > 0 ? uint32_t(request.m_maxLength) : KyTextInputMenu::kMaxLength);
    // User 0 is a valid owner; a negative index leaves the owner unset here.
    if (request.m_user >= 0)
        input->SetOwner(request.m_user);
    m_textEntered = request.m_entered;
    m_textCancelled = request.m_cancelled;
    if (m_textEntered != nullptr)
        input->GetAcceptListeners().Add(m_textEntered, request.m_context);
    if (m_textCancelled != nullptr)
        input->GetCancelListeners().Add(m_textCancelled, request.m_context);
    menus->PushMenu("TextInputMenu");
    return menus->IsMenuActive("TextInputMenu");
}

void KyGameJoinMonitorHost::RemoveTextInputListeners(void* context)
{
    KyMenuManager* menus = JoinHostMenus();
    auto* input = menus != nullptr ? dynamic_cast<KyTextInputMenu*>(menus->FindRegisteredMenu("TextInputMenu")) : nullptr;
    if (input == nullptr)
        return;
    // Removal pairs the stored function with the given context, so the caller must pass the same
    // context it gave in the request.
    if (m_textEntered != nullptr)
        input->GetAcceptListeners().Remove(m_textEntered, context);
    if (m_textCancelled != nullptr)
        input->GetCancelListeners().Remove(m_textCancelled, context);
}

IKyJoinItem* KyGameJoinMonitorHost::CreateItem(const KyJoinItemRequest& request)
{
    KyJoinItems::Services services;
    // The cast also gives null when the user manager is of another type. Create is called even
    // then, with whichever services were found.
    services.m_users = m_game != nullptr ? dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager()) : nullptr;
    services.m_menus = JoinHostMenus();
    services.m_profiles = m_game != nullptr ? m_game->GetProfileManager() : nullptr;
    services.m_monitor = m_game != nullptr ? m_game->GetJoinMonitor() : nullptr;
    return KyJoinItems::Create(request, services);
}

void KyGameJoinMonitorHost::SetSharedPadAnyDevice(bool on)
{
    // Without a menu manager the setting is dropped, not remembered for later.
    if (KyMenuManager* menus = JoinHostMenus())
        menus->GetSharedPad().SetAnyDevice(on);
}

bool KyGameJoinMonitorHost::HasError()
{
    const KyGameErrorHandler* errors = m_game != nullptr ? m_game->GetErrorHandler() : nullptr;
    // Errors still waiting in the queue count too, not just the one on show.
    return errors != nullptr && errors->IsErrorActive();
}

// The handler shows its own lines for the error type (kind); requestType is the prompt's input mode.
void KyGameJoinMonitorHost::RequestError(int32_t requestType, int32_t kind, const char* const*, int32_t)
{
    // The two numbers swap places on the way: requestType 3 with kind 5 becomes error type 5
    // (kErrorChoseExistingUser) with input mode 3 (kInputModeUser).
    if (KyGameErrorHandler* errors = m_game != nullptr ? m_game->GetErrorHandler() : nullptr)
        errors->RequestError(KyGameErrorHandler::MakeRequest(kind, requestType));
}

// True means that the record was queued, not that it is on screen yet. The title travels in the
// message field and the body in the player name field.
bool KyGameJoinMonitorHost::ShowNotification(int32_t kind, const char* title, const char* body)
{
    KyNotificationQueue* queue = m_game != nullptr ? m_game->GetNotificationQueue() : nullptr;
    if (queue == nullptr)
        return false;
    // The texts are shown as they stand, each cut to its field.
    KyNotificationRecord record;
    record.m_kind = kind;
    record.m_message = KyGameMenuUtils::CutToNameField(title);
    record.m_playerName = KyGameMenuUtils::CutToNameField(body);
    queue->Push(record);
    return true;
}

bool KyGameJoinMonitorHost::HasLoadingScreen() { return m_game != nullptr && m_game->GetLoadingScreen() != nullptr; }

// The game manager makes the screen late in Initialize and deletes it in Shutdown; outside that
// span this answers false.
bool KyGameJoinMonitorHost::IsLoadingScreenShowing()
{
    const KyGameLoadingScreen* screen = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    return screen != nullptr && screen->IsShowing();
}

void KyGameJoinMonitorHost::GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z)
{
    // The places of the menus' placement clip, read once.
    float place[3];
    KyGameMenuUtils::GetPlayerSetupClipPosition(panel, place);
    if (!m_panelsPlaced)
    {
        // The first call fills place a second time, so the caller gets the position as it stands
        // after the initialization.
        m_panelsPlaced = true;
        KyGameMenuUtils::InitializePlayerSetupClipPositions();
        KyGameMenuUtils::GetPlayerSetupClipPosition(panel, place);
    }
    x = place[0];
    y = place[1];
    z = place[2];
}

void KyGameJoinMonitorHost::GetScreenSize(float& width, float& height)
{
    KyCameraOrthographic::GetScreenSize(width, height);
}

int32_t KyGameJoinMonitorHost::CountConnectedPads() { return KyInputUtils::CountConnectedGamePads(); }

void KyGameJoinMonitorHost::PlayMenuSound(int32_t sound) { KyMenuUtils::PlayMenuSound(sound); }
