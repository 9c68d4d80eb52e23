// The results screen's input: accept, the stats toggle, navigation,
// scrolling, taps and the pointer, and the ready timers' messages.
#include "game/menus/KyPostLevelV2Menu.h"

#include "game/menus/KyPostLevelV2Menu_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/online/KyReadyTimerServices.h"
#include "engine/ui/KyMenuItemButtonHelp.h"

// The first press while the user's panel still animates only finishes that animation; a later one
// marks the user ready with the timer of the current phase. False means the press was not taken,
// true that it was used up, even when no timer was there to receive it.
bool KyPostLevelV2Menu::OnAcceptSelection(int32_t user)
{
    const char* state = GetStateName();
    const bool phase1 = std::strcmp(state, "WaitForTransitionToPhase2State") == 0;
    if (LoadingScreenShows() || m_stateMachine == nullptr ||
        (!phase1 && std::strcmp(state, "WaitForExitToNextMenuState") != 0))
    {
        // A press the results do not take: why, so that a player left on
        // the results while the others go on shows it.
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::OnAcceptSelection",
              "Not ready on the results: user %d pressed in state %s%s", int(user), state != nullptr ? state : "none",
              LoadingScreenShows() ? " under the loading screen" : "");
        return false;
    }
    KyMenuUtils::PlayMenuSound(KyResultsLocal::kSoundSelect);
    const int32_t slot = FindUserSlot(user);
    KyPostLevelV2UserMenuItem* panel = GetUserPanel(slot);
    // A panel that is shown and not yet in its done state uses up the press: it jumps to its final
    // figures and the ready flag stays as it was, so going on takes another press.
    if (panel != nullptr && panel->GetShownState() == 1 && !panel->IsDone())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::OnAcceptSelection",
              "Advancing display to end for user %u", uint32_t(user));
        panel->AdvanceDisplayToEnd();
        return true;
    }
    if (KyGameMenuReadyTimer* timer = GetPhaseTimer(phase1 ? 0 : 1))
    {
        // Only a change of the flag is logged; pressing again sets the same value without another
        // line.
        if (timer->GetReadyFlag(user) != 1)
            KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::OnAcceptSelection",
                  "Ready on the results (phase %d): user %u", phase1 ? 1 : 2, uint32_t(user));
        timer->SetReadyFlag(user, 1);
        timer->SetFinishWhenAllReady(true);
    }
    return true;
}

// Opening the stats needs the panel shown and the screen waiting for exit, while closing them
// needs only active stats in a valid mode. A press that does neither still returns true and goes
// no further.
bool KyPostLevelV2Menu::OnRPadUp(int32_t user)
{
    const int32_t slot = FindUserSlot(user);
    if (std::strcmp(GetStateName(), "AutoShowStats") == 0 || slot < 0)
        return true;
    if (m_slots[slot].panel->GetShownState() == 1 && IsWaitingForExit())
        ShowStats(slot, true, true);
    else if (m_slots[slot].stats->IsActive() && m_slots[slot].stats->GetShownMode() != 255)
        ShowStats(slot, false, true);
    return true;
}

// The shown panel gets the direction first, and the stats get it only when the panel did not use
// it. A shown mode of 255 means no stats page to move in.
bool KyPostLevelV2Menu::OnNavigate(int32_t user, int32_t direction)
{
    const int32_t slot = FindUserSlot(user);
    if (LoadingScreenShows() || slot < 0)
        return false;
    if (m_slots[slot].panel->GetShownState() == 1 && m_slots[slot].panel->OnNavigate(user, direction))
        return true;
    return m_slots[slot].stats->GetShownMode() != 255 && m_slots[slot].stats->IsActive() &&
           m_slots[slot].stats->OnNavigate(user, direction);
}

bool KyPostLevelV2Menu::OnScroll(int32_t user, float amount)
{
    const int32_t slot = FindUserSlot(user);
    if (LoadingScreenShows() || slot < 0)
        return false;
    return m_slots[slot].stats->GetShownMode() != 255 && m_slots[slot].stats->IsActive() &&
           m_slots[slot].stats->OnScroll(user, amount);
}

bool KyPostLevelV2Menu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (LoadingScreenShows())
        return false;
    // The prompt's own tap is the tapper's accept.
    if (IsContinuePromptShown() && m_continuePrompt->OnGestureTapLeft(user, event))
        return true;
    // Looked up after the prompt, so a tapper without a slot can still tap the prompt.
    const int32_t slot = FindUserSlot(user);
    if (slot < 0)
        return false;
    Slot& own = m_slots[slot];
    // The stats see the tap only when the panel is hidden or refused it.
    if (!(own.panel->GetShownState() == 1 && own.panel->OnGestureTapLeft(user, event)) && own.stats->IsActive())
        own.stats->OnGestureTapLeft(user, event);
    return true;
}

// The point carries no user, so the slot is that of the user who owns the pointer. The order
// matches the tap handler: the prompt, the panel, then the stats.
bool KyPostLevelV2Menu::HitTestPointer(const Math::KyVector2& point)
{
    if (LoadingScreenShows() || GetUserManager() == nullptr)
        return false;
    if (IsContinuePromptShown() && m_continuePrompt->HitTestPointer(point))
        return true;
    const int32_t slot = FindUserSlot(KyMenuUtils::GetPointerUserIndex(GetUserManager()));
    if (slot < 0)
        return false;
    const Slot& own = m_slots[slot];
    return (own.panel->GetShownState() == 1 && own.panel->HitTestPointer(point)) ||
           (own.stats->IsActive() && own.stats->HitTestPointer(point));
}

// Offered to the shown panel first, then to active stats; a user with a slot has the pointer used
// up even when neither reacts.
bool KyPostLevelV2Menu::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    const int32_t slot = FindUserSlot(user);
    if (LoadingScreenShows() || slot < 0)
        return false;
    Slot& own = m_slots[slot];
    if (!(own.panel->GetShownState() == 1 && own.panel->OnPointer(user, pointer)) && own.stats->IsActive())
        own.stats->OnPointer(user, pointer);
    return true;
}

bool KyPostLevelV2Menu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    // The size is checked before the type and the timer's byte are read. Null, short or foreign
    // messages are dropped and reported as handled.
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return true;
    // Offset 6 names the timer: 0 the first phase's, 1 the second's.
    KyGameMenuReadyTimer* timer = GetPhaseTimer(message[6]);
    // The timer gets the message from byte 4 on, so the byte read here at offset 6 is at offset 2
    // for it.
    return timer == nullptr || timer->OnReadyMessage(message + 4, size - 4, user);
}

// This and the two functions below let widgets call the menu through a plain function pointer and
// an owner pointer. The cast checks nothing, so self must be the menu itself.
bool KyPostLevelV2Menu::IsWaitingQuery(void* self) { return static_cast<KyPostLevelV2Menu*>(self)->IsWaitingForExit(); }

bool KyPostLevelV2Menu::AcceptQuery(void* self, int32_t user)
{
    return static_cast<KyPostLevelV2Menu*>(self)->OnAcceptSelection(user);
}

bool KyPostLevelV2Menu::ToggleQuery(void* self, int32_t user)
{
    return static_cast<KyPostLevelV2Menu*>(self)->OnRPadUp(user);
}
