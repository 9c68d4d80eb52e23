// The join slot states that talk to the joining person: the join prompt, the
// prompts for a second controller, a wrong invited user, guests and another
// mission, the save-slot chooser, the label entry and the permadeath and
// difficulty choosers of a new profile.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/profile/KyProfileLabelText.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"

namespace
{
// The permadeath choice a new profile starts from.
constexpr int32_t kJoinChoosersDefaultPermadeath = 1;

constexpr const char* kJoinChoosersInputDeviceLines[] = {"ksiChooseInputDevicePrompt1", "ksiChooseInputDevicePrompt2"};
// The same question when no pad is connected: the keyboard and the mouse
// belong to the keyboard's user, so a second player needs a pad of his own.
constexpr const char* kJoinChoosersNoPadLines[] = {"ksiPlayerStagingJoinNeedsPad1", "ksiPlayerStagingJoinNeedsPad2",
                                                   "ksiChooseInputDeviceNoPad"};
// StateSignInWithSecondaryController::OnEnter turns these keys into text itself and clears
// m_localise; the other tables here go into their requests as keys.
constexpr const char* kJoinChoosersSecondaryKeys[] = {
    "ksiSignInWithSecondaryController1", "ksiSignInWithSecondaryController2", "ksiSignInWithSecondaryController3",
    "ksiSignInWithSecondaryController4"};
constexpr const char* kJoinChoosersGuestLines[] = {"ksiWarnGuestSmall1", "ksiWarnGuestSmall2", "ksiWarnGuestSmall3"};
constexpr const char* kJoinChoosersMissionLines[] = {"ksiWarnJoinMissionSmall1", "ksiWarnJoinMissionSmall2",
                                                     "ksiWarnJoinMissionSmall3", "ksiWarnJoinMissionSmall4"};

// The localised text with one argument put in: as a format only when it takes
// exactly that argument; otherwise the text as it stands, then the argument.
void KyJoinChoosersFormatText(char* out, size_t size, const char* text, const char* argument)
{
    // A translated text is used as a format only after this check, because snprintf would read
    // arguments that were never passed if the text held more conversions. With the argument "Ann",
    // "Wait for %s" gives "Wait for Ann" and a plain "Wait" gives "Wait Ann".
    if (KyProfileLabelText::FormatTakesOne(text, false))
        std::snprintf(out, size, text, argument);
    else
        std::snprintf(out, size, "%s %s", text, argument);
}

void KyJoinChoosersFormatNumber(char* out, size_t size, const char* text, uint32_t number)
{
    // The same rule for a number: with 3, both "Player %u" and a plain "Player" give "Player 3".
    if (KyProfileLabelText::FormatTakesOne(text, true))
        std::snprintf(out, size, text, number);
    else
        std::snprintf(out, size, "%s %u", text, number);
}

// ChangeSlotState takes effect only at the stack's next update, so a state that has asked to leave
// is still on top for a while. Testing for pending transitions as well keeps a late prompt answer
// or another tick from asking for a second change.
bool KyJoinChoosersIsTop(const KyGameUserJoinMonitor::UserData* data, const IBaseState* state)
{
    return data->m_stateMachine->GetTopState() == state && !data->m_stateMachine->HasPendingTransitions();
}
}  // namespace

// Walks the format and counts the conversions that fit the one argument; the first one that does
// not fit ends the walk with false. "100%% of %s" passes for a string: the doubled percent is
// skipped and one conversion is left. "%s %s" fails with two, and "%ld" or "%*d" fail because
// neither a length letter nor a star is accepted.
bool KyProfileLabelText::FormatTakesOne(const char* format, bool number)
{
    if (format == nullptr)
        return false;
    int32_t conversions = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // p stands on the second percent sign here, and the loop's own step moves past it, so it
        // cannot start a conversion.
        if (*p == '%')
            continue;
        // The test for the end of the text is needed because strchr also finds the terminating
        // zero of its set; without it the walk would run past the end of the format.
        while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr)
            ++p;
        const bool fits = number ? (*p == 'd' || *p == 'i' || *p == 'u') : *p == 's';
        // This also catches a lone percent sign at the very end, where p already stands on the
        // terminator; returning here keeps the loop from stepping beyond it.
        if (!fits)
            return false;
        ++conversions;
    }
    // A text with no conversion is refused too, so that the callers append the argument instead of
    // losing it.
    return conversions == 1;
}

// Shortens a label to at most kMaxLength bytes without splitting a UTF-8 character; null gives an
// empty label.
KyStringFixed<64> KyProfileLabelText::Cut(const char* text)
{
    // The buffer is zero-filled and one byte longer than the longest copy, so the result is
    // terminated without a further step.
    char cut[kMaxLength + 1] = {};
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > size_t(kMaxLength))
    {
        length = kMaxLength;
        // text[length] is the first byte left out. If it is a continuation byte (10xxxxxx), the
        // cut lies inside a character, so the length steps back to that character's lead byte and
        // the whole character is dropped. With a three-byte character starting at kMaxLength - 1,
        // text[kMaxLength] is its second byte, and the length ends as kMaxLength - 1.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(cut, text, length);
    return KyStringFixed<64>(cut);
}

// --- Items on the player panels ---

void KyGameUserJoinMonitor::StateChooseBase::SetPanelIndex(int32_t panel)
{
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    if (m_item == nullptr || host == nullptr)
        return;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    host->GetPlayerSetupClipPosition(panel, x, y, z);
    // The first call after an entry puts the item straight on its panel; later calls cover a fifth
    // of the distance that is left. From 0 towards 100 the item goes to 20, 36 and then 48.8. The
    // step is per call and does not depend on the frame time.
    if (m_placed)
    {
        float ox = 0.0f;
        float oy = 0.0f;
        float oz = 0.0f;
        m_item->GetPosition(ox, oy, oz);
        x = ox + (x - ox) * 0.2f;
        y = oy + (y - oy) * 0.2f;
        z = oz + (z - oz) * 0.2f;
    }
    m_item->SetPosition(x, y, z);
    // StateChooseSlot::Tick reads the panel index together with m_placed: once an item has been
    // placed, an index outside the slots ends the join.
    m_panelIndex = panel;
    m_placed = true;
}

// Moves the item only; m_placed and m_panelIndex stay as they are, so a later SetPanelIndex glides
// from the centre if the item had a panel before and jumps to its panel otherwise.
void KyGameUserJoinMonitor::StateChooseBase::CenterOnScreen()
{
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    if (m_item == nullptr || host == nullptr)
        return;
    float width = 0.0f;
    float height = 0.0f;
    host->GetScreenSize(width, height);
    m_item->SetPosition(width * 0.5f, height * 0.5f, 0.0f);
}

bool KyGameUserJoinMonitor::StateChooseBase::HandlePointerEvent(int32_t user, const KyInputEvent* event)
{
    // Without an item the event counts as not handled; StateChooseSlot answers the other way
    // round.
    return m_item != nullptr && m_item->PointerEvent(user, event);
}

bool KyGameUserJoinMonitor::StateChooseBase::HandlePointerGesture(int32_t user, const KyInputEvent* event)
{
    return m_item != nullptr && m_item->PointerGesture(user, event);
}

// Can be called repeatedly: the result handlers, OnExit and the destructor may all reach it for
// the same item, and only the first call finds one.
void KyGameUserJoinMonitor::StateChooseBase::DestroyItem()
{
    if (m_item == nullptr)
        return;
    IKyJoinItem* item = m_item;
    // The member is cleared before Destroy runs, so a call that comes back into this state
    // meanwhile finds no item and cannot destroy it twice.
    m_item = nullptr;
    item->Destroy();
}

// Takes over the item from the host and destroys the one held before. A null item leaves the state
// with none and answers false, which the callers treat as a chooser or prompt that could not be
// made.
bool KyGameUserJoinMonitor::StateChooseBase::AdoptItem(IKyJoinItem* item)
{
    DestroyItem();
    m_item = item;
    if (item == nullptr)
        return false;
    if (IKyJoinMonitorHost* host = Monitor()->GetHost())
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        // m_placed is left alone here, so the first SetPanelIndex still places the item directly
        // instead of gliding.
        host->GetPlayerSetupClipPosition(m_data->m_gameUserIndex, x, y, z);
        item->SetPosition(x, y, z);
    }
    return true;
}

// Null means that no input is to be read this tick, whatever the reason: no usable user, input not
// allowed, no menu pad, or a pad whose clock has not yet passed kPadStartGate. Callers simply skip
// their input then.
KyMenuGamePad* KyGameUserJoinMonitor::StateChooseBase::ReadyPad() const
{
    KyGameUser* user = User();
    if (user == nullptr || !Monitor()->IsInputAllowed())
        return nullptr;
    KyMenuGamePad* pad = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu"));
    return pad != nullptr && pad->GetClock() > kPadStartGate ? pad : nullptr;
}

// Back wins when both buttons were pressed in the same tick. m_item is not tested here, so the
// caller must hold an item.
bool KyGameUserJoinMonitor::StateChooseBase::BackOrAccept(KyMenuGamePad& pad)
{
    if (pad.GetAction(KyMenuGamePad::kBack).m_pressed)
        m_item->Back();
    else if (pad.GetAction(KyMenuGamePad::kSelect).m_pressed)
        m_item->Accept();
    else
        return false;
    return true;
}

// The pad must not be null. Nothing is fed unless the mouse was the last device used, so a resting
// pointer does not disturb somebody on a controller.
void KyGameUserJoinMonitor::StateChooseBase::FeedPointer(KyMenuGamePad* pad)
{
    if (m_item == nullptr || pad->GetLastDeviceInputType() != kInputTypeMouse)
        return;
    const KyMenuPointerState& pointer = pad->GetPointer();
    if (pointer.m_wheel != 0.0f)
        m_item->Scroll(pointer.m_wheel);
    // The item is tested again because Scroll has run the item's own code since the first test.
    if (m_item != nullptr && m_item->HitTest(pointer.m_x, pointer.m_y))
        Monitor()->SetPointerOverJoinItem();
}

// Shared by the permadeath and the difficulty state, which differ only in the kind they pass.
// False, for a missing user, host or item, makes OnEnter skip the choice and go on with a default.
bool KyGameUserJoinMonitor::StateChooseBase::CreateChooser(int32_t kind)
{
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    const KyGameUser* user = User();
    if (user == nullptr || host == nullptr)
        return false;
    KyJoinItemRequest request;
    request.m_kind = static_cast<KyJoinItemRequest::Kind>(kind);
    request.m_user = m_data->m_gameUserIndex;
    // The label goes to the item only when the user has a platform user or a session player index;
    // otherwise the request carries null.
    const bool seated = user->GetPlatformUser() != nullptr || user->GetSessionPlayerIndex() != -1;
    request.m_label = seated ? m_label.CStr() : nullptr;
    // In the difficulty state m_value is the permadeath choice made before, not a difficulty.
    request.m_value = m_value;
    return AdoptItem(host->CreateItem(request));
}

int32_t KyGameUserJoinMonitor::StateChooseBase::GetUserSaveSlot() const
{
    return Monitor()->GetUserSaveSlot(m_data->m_gameUserIndex);
}

// --- "ChooseInputDevice" ---

void KyGameUserJoinMonitor::StateChooseInputDevice::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateChooseInputDevice::OnEnter");
    KyGameUserJoinMonitor* monitor = Monitor();
    KyMenuManager* menus = monitor->GetMenuManager();
    IKyJoinMonitorHost* host = monitor->GetHost();
    m_seconds = 0.0f;
    // The question needs the prompt menu to itself: if it is not registered, or already on top
    // with another prompt, the slot goes back to idle.
    if (menus == nullptr || menus->FindRegisteredMenu("PromptMenu") == nullptr || menus->IsMenuOnTop("PromptMenu"))
    {
        ChangeSlotState("Idle");
        return;
    }
    const PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    // The glyph starts on the mouse only when the keyboard's user also has a pad; Tick alternates
    // it from there.
    m_glyphInputType = platformUsers != nullptr && platformUsers->KeyboardUserHasPad() ? kInputTypeMouse : kInputTypePad;
    m_askedWithoutPad = host != nullptr && host->CountConnectedPads() == 0;
    // With a pad connected at the start this is true at once, so losing the last pad closes the
    // question. Without one it stays false until Tick has seen a pad.
    m_sawPad = !m_askedWithoutPad;
    KyJoinPromptRequest request;
    request.m_menuName = "PromptMenu";
    request.m_inputMode = 3;
    request.m_glyphInputType = m_glyphInputType;
    if (m_askedWithoutPad)
    {
        // Only OK: nothing on this machine can answer for a second player.
        request.m_lines = kJoinChoosersNoPadLines;
        request.m_lineCount = 3;
    }
    else
    {
        request.m_lines = kJoinChoosersInputDeviceLines;
        request.m_lineCount = 2;
        request.m_layout[0] = 6;
        request.m_layout[1] = 7;
    }
    request.m_answer = &StateChooseInputDevice::OnPromptResponse;
    // The prompt calls back with this raw pointer, so the state has to outlive the prompt.
    request.m_context = this;
    if (host == nullptr || !host->ShowPrompt(request))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::StateChooseInputDevice::OnEnter",
              "Unable to display join game prompt");
        ChangeSlotState("Idle");
        return;
    }
    // Set only once the prompt is showing. The unplug path in Tick and OnPromptResponse switch it
    // off again, and OnPromptResponse reads the shared pad's last device to learn who answered.
    host->SetSharedPadAnyDevice(true);
    host->PlayMenuSound(KyMenuUtils::kSoundSelect);
}

void KyGameUserJoinMonitor::StateChooseInputDevice::Tick(float dt)
{
    if (!KyJoinChoosersIsTop(m_data, this))
        return;
    KyGameUserJoinMonitor* monitor = Monitor();
    KyMenuManager* menus = monitor->GetMenuManager();
    IKyJoinMonitorHost* host = monitor->GetHost();
    if (menus == nullptr || host == nullptr || !menus->IsMenuActive("PromptMenu"))
    {
        ChangeSlotState("Idle");
        return;
    }
    // Unplugging the last pad closes the question (one asked without a pad
    // waits for its answer, or for a pad that comes and goes).
    const bool pads = host->CountConnectedPads() > 0;
    // Asked without a pad, the question waits while both values are false. Plugging one in sets
    // m_sawPad, and unplugging it then meets the condition below and closes the prompt.
    m_sawPad = m_sawPad || pads;
    if (!pads && m_sawPad)
    {
        menus->PopMenu("PromptMenu");
        host->SetSharedPadAnyDevice(false);
        ChangeSlotState("Idle");
        return;
    }
    m_seconds += dt;
    // The counter restarts at zero and drops the remainder, so a tick of 2.5 seconds changes the
    // glyph once, not twice.
    if (m_seconds >= 1.0f)
    {
        m_seconds = 0.0f;
        const PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
        const bool keyboardHasPad = platformUsers != nullptr && platformUsers->KeyboardUserHasPad();
        // From the mouse glyph it always returns to the pad; from the pad it moves on only if the
        // keyboard's user has a pad. Without one, the pad glyph therefore stays.
        m_glyphInputType = m_glyphInputType == kInputTypePad && keyboardHasPad ? kInputTypeMouse : kInputTypePad;
        host->SetPromptGlyphInputType("PromptMenu", m_glyphInputType);
    }
}

// Runs from the prompt, outside the state's own tick. An accepted answer ties the answering device
// to this slot and leads on to the assignment; a refusal or a device that cannot be used leads
// back to idle.
void KyGameUserJoinMonitor::StateChooseInputDevice::OnPromptResponse(void* self, int32_t declined)
{
    auto* state = static_cast<StateChooseInputDevice*>(self);
    UserData* data = state->m_data;
    KyGameUserJoinMonitor* monitor = data->m_monitor;
    if (IKyJoinMonitorHost* host = monitor->GetHost())
        host->SetSharedPadAnyDevice(false);
    // Tested after the shared pad has been reset, so that even an answer arriving too late puts
    // the pad back to normal.
    if (!KyJoinChoosersIsTop(data, state))
        return;
    KyMenuManager* menus = monitor->GetMenuManager();
    // Zero means accepted. The device that last drove the shared pad is taken as the joining
    // person's; a refusal leaves it null and falls into the idle path below.
    KyInputDevice* device = declined == 0 && menus != nullptr ? menus->GetSharedPad().GetLastDevice() : nullptr;
    PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    // Asked without a pad, only a pad plugged in since seats anyone: the
    // keyboard's OK closes the question.
    if (state->m_askedWithoutPad && device != nullptr && PlatformUserDeviceInputType(device) != kInputTypePad)
        device = nullptr;
    if (device == nullptr || platformUsers == nullptr)
    {
        state->ChangeSlotState("Idle");
        return;
    }
    // One device never holds two slots.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (&monitor->GetSlot(slot) != data && monitor->GetSlot(slot).m_device == device)
        {
            // Nothing has been stored in this slot yet, so returning to idle leaves the other
            // slot's hold on the device untouched.
            state->ChangeSlotState("Idle");
            return;
        }
    monitor->SetSlotDevice(*data, device);
    PlatformUser* platformUser = platformUsers->FindOrCreateUserForInputDevice(device);
    KyGameUserManager* users = monitor->GetUserManager();
    if (users != nullptr && users->FindLocalUserByPlatformUser(platformUser) != nullptr)
    {
        // The platform user already belongs to a local game user. The slot keeps the device but
        // drops the user, so it holds no claim on somebody who is playing.
        data->m_platformUser = nullptr;
        state->ChangeSlotState("ErrorControllerAlreadyInUse");
        return;
    }
    // Set before the change is requested, so it is in place when the assignment state is entered.
    data->m_platformUser = platformUser;
    state->ChangeSlotState("AssignPlatformUserToGameUser");
}

// --- "SignInWithSecondaryController" ---

void KyGameUserJoinMonitor::StateSignInWithSecondaryController::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSignInWithSecondaryController::OnEnter");
    KyGameUserJoinMonitor* monitor = Monitor();
    KyMenuManager* menus = monitor->GetMenuManager();
    IKyJoinMonitorHost* host = monitor->GetHost();
    if (menus == nullptr || host == nullptr || menus->FindRegisteredMenu("ErrorPromptMenu") == nullptr)
    {
        ChangeSlotState("Idle");
        return;
    }
    // The request points at this local array, which ends with OnEnter; a host that needs the lines
    // later has to copy them.
    const char* lines[4];
    for (int32_t i = 0; i < 4; ++i)
        lines[i] = monitor->GetText(kJoinChoosersSecondaryKeys[i]);
    KyJoinPromptRequest request;
    request.m_menuName = "ErrorPromptMenu";
    request.m_lines = lines;
    request.m_lineCount = 4;
    // The lines are finished text by now and must not be looked up as keys again.
    request.m_localise = false;
    request.m_kind = 9;
    request.m_inputMode = 5;
    request.m_device = m_data->m_device;
    request.m_answer = &StateSignInWithSecondaryController::OnPromptResponse;
    request.m_context = this;
    // A prompt that cannot be shown would leave the slot waiting for nothing.
    if (!host->ShowPrompt(request))
        ChangeSlotState("Idle");
}

void KyGameUserJoinMonitor::StateSignInWithSecondaryController::OnPromptResponse(void* self, int32_t declined)
{
    auto* state = static_cast<StateSignInWithSecondaryController*>(self);
    UserData* data = state->m_data;
    if (!KyJoinChoosersIsTop(data, state))
        return;
    // Accepting means joining as a guest, so the sponsor list comes next.
    if (declined == 0)
    {
        state->ChangeSlotState("PromptSponsoredUser");
        return;
    }
    state->ChangeSlotState("Idle");
    // The change to idle has only been requested, so the slot still has its user and device here.
    // Taking the device away stops it from counting as that platform user's.
    if (data->m_platformUser != nullptr && data->m_device != nullptr)
        data->m_platformUser->RemoveInputDevice(data->m_device);
}

// --- "InvalidPlatformUser" ---

void KyGameUserJoinMonitor::StateInvalidPlatformUser::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateInvalidPlatformUser::OnEnter");
    if (!ShowPrompt())
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::StateInvalidPlatformUser::OnEnter",
              "Unable to display incorrect user prompt");
        ChangeSlotState("Idle");
    }
}

// Builds the lines and shows the prompt. The buffer and the array are local, so the pointers in
// the request are good only until this call returns.
bool KyGameUserJoinMonitor::StateInvalidPlatformUser::ShowPrompt()
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinMonitorHost* host = monitor->GetHost();
    if (host == nullptr)
        return false;
    // The invited user's name is an argument, never a format.
    char first[1024];
    KyJoinChoosersFormatText(first, sizeof(first), monitor->GetText("ksiInviteIncorrectUser1"),
                             monitor->GetRequiredUserName());
    const char* lines[4] = {first, monitor->GetText("ksiInviteIncorrectUser2"),
                            monitor->GetText("ksiInviteIncorrectUser3"), monitor->GetText("ksiInviteIncorrectUser4")};
    KyJoinPromptRequest request;
    request.m_menuName = "PromptMenu";
    request.m_lines = lines;
    request.m_lineCount = 4;
    // The first line already contains the user's name and the others are finished text, so nothing
    // is left to translate.
    request.m_localise = false;
    request.m_kind = 5;
    request.m_inputMode = 4;
    request.m_user = m_data->m_gameUserIndex;
    request.m_glyphInputType = PlatformUserDeviceInputType(m_data->m_device);
    request.m_answer = &StateInvalidPlatformUser::OnPromptResponse;
    request.m_context = this;
    return host->ShowPrompt(request);
}

// Both answers end the join; there is nothing to choose, so the value is ignored.
void KyGameUserJoinMonitor::StateInvalidPlatformUser::OnPromptResponse(void* self, int32_t /*declined*/)
{
    auto* state = static_cast<StateInvalidPlatformUser*>(self);
    if (KyJoinChoosersIsTop(state->m_data, state))
        state->ChangeSlotState("Idle");
}

void KyGameUserJoinMonitor::StateInvalidPlatformUser::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateInvalidPlatformUser::OnExit");
}

// --- "PromptSponsoredUser" ---

KyGameUserJoinMonitor::StatePromptSponsoredUser::StatePromptSponsoredUser(UserData* data)
    : StateChooseBase(data), m_pad(std::make_unique<KyMenuGamePad>())
{
}

// Defined here because the header only declares KyMenuGamePad, and the unique_ptr needs the
// complete type to delete it. The base destructor then destroys an item that is still held.
KyGameUserJoinMonitor::StatePromptSponsoredUser::~StatePromptSponsoredUser() = default;

void KyGameUserJoinMonitor::StatePromptSponsoredUser::OnEnter(const char* previousState)
{
    LogEntry("KyGameUserJoinMonitor::StatePromptSponsoredUser::OnEnter");
    // Remembered for CheckResult, where going back leads to the second-controller prompt only if
    // the guest came from there.
    m_fromGuestPrompt = previousState != nullptr && std::strcmp(previousState, "SignInWithSecondaryController") == 0;
    // A new pad for each entry carries over no button state or clock from an earlier visit, so the
    // start gate counts afresh.
    m_pad = std::make_unique<KyMenuGamePad>();
    m_panelIndex = -1;
    m_placed = false;
    // The list offers the playing users; without one (or without a host) the
    // guest signs in as before.
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    KyJoinItemRequest request;
    request.m_kind = KyJoinItemRequest::kSponsorChooser;
    request.m_user = m_data->m_gameUserIndex;
    request.m_platformUser = m_data->m_platformUser;
    request.m_device = m_data->m_device;
    if (m_data->m_device == nullptr || host == nullptr || !AdoptItem(host->CreateItem(request)))
    {
        // The device has not been taken from its holder at this point, so the sign-in state finds
        // it as it was.
        ChangeSlotState("SignIn");
        return;
    }
    // The device stops being the sponsor's while the guest chooses, so its
    // presses reach only this list and not the menus of the person playing.
    if (PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance())
        if (PlatformUser* holder = platformUsers->FindUserByInputDevice(m_data->m_device))
            holder->RemoveInputDevice(m_data->m_device);
}

void KyGameUserJoinMonitor::StatePromptSponsoredUser::Tick(float dt)
{
    if (!KyJoinChoosersIsTop(m_data, this) || m_item == nullptr)
        return;
    KyInputDevice* device = m_data->m_device;
    // The pad is updated here, since the guest has no game user whose menu pad ReadyPad could
    // find. With no device the count is zero, but the pad is still updated.
    m_pad->UpdateFromDevices(dt, &device, device != nullptr ? 1 : 0);
    // BackOrAccept does its work inside the condition, so navigation is read only in a tick where
    // neither button was pressed.
    if (Monitor()->IsInputAllowed() && m_pad->GetClock() > kPadStartGate && !BackOrAccept(*m_pad))
    {
        if (m_pad->GetRepeat(KyMenuGamePad::kRepeatUp).IsActivated())
            m_item->Navigate(0);
        else if (m_pad->GetRepeat(KyMenuGamePad::kRepeatDown).IsActivated())
            m_item->Navigate(1);
    }
    CheckResult();
}

void KyGameUserJoinMonitor::StatePromptSponsoredUser::CheckResult()
{
    if (m_item == nullptr)
        return;
    const int32_t result = m_item->GetResult();
    if (result == IKyJoinItem::kChoiceBack)
    {
        DestroyItem();
        ChangeSlotState(m_fromGuestPrompt ? "SignInWithSecondaryController" : "Idle");
    }
    else if (result == IKyJoinItem::kChoiceChosen)
    {
        // The choice is read before DestroyItem, which clears m_item.
        const int32_t sponsor = m_item->GetChoice();
        DestroyItem();
        SeatGuestOf(sponsor);
    }
}

// Gives the device a platform user of its own and passes that to the assignment state. The
// sponsor's index is used only in the log line here.
void KyGameUserJoinMonitor::StatePromptSponsoredUser::SeatGuestOf(int32_t sponsor)
{
    KyInputDevice* device = m_data->m_device;
    PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    if (device == nullptr || platformUsers == nullptr)
    {
        ChangeSlotState("Idle");
        return;
    }
    // OnEnter already freed the device, but it may have a holder again by now. It must be freed
    // before the lookup below, which could otherwise return that holder instead of a new user.
    if (PlatformUser* holder = platformUsers->FindUserByInputDevice(device))
        holder->RemoveInputDevice(device);
    PlatformUser* guest = platformUsers->FindOrCreateUserForInputDevice(device);
    KyGameUserManager* users = Monitor()->GetUserManager();
    // A platform user who already is a local game user would end up in two places, so the join
    // stops.
    if (guest == nullptr || (users != nullptr && users->FindLocalUserByPlatformUser(guest) != nullptr))
    {
        ChangeSlotState("Idle");
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StatePromptSponsoredUser::SeatGuestOf",
          "Input device %p joins as a guest sponsored by local user %d", static_cast<void*>(device), sponsor);
    m_data->m_platformUser = guest;
    ChangeSlotState("AssignPlatformUserToGameUser");
}

void KyGameUserJoinMonitor::StatePromptSponsoredUser::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StatePromptSponsoredUser::OnExit");
    // Does nothing after a result, when CheckResult has destroyed the item; it matters when the
    // state is left in another way.
    DestroyItem();
}

// --- "ShowGuestWarning" ---

void KyGameUserJoinMonitor::StateShowGuestWarning::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateShowGuestWarning::OnEnter");
    // The select press that led here may still count as pressed in the first tick; skipping that
    // tick keeps it from answering the warning unseen.
    m_skipInputThisTick = true;
    m_panelIndex = -1;
    m_placed = false;
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    KyJoinItemRequest request;
    request.m_kind = KyJoinItemRequest::kPromptItem;
    request.m_user = m_data->m_gameUserIndex;
    request.m_options[2] = 4.0f;
    request.m_lastOption = false;
    request.m_lines = kJoinChoosersGuestLines;
    request.m_lineCount = 3;
    request.m_answer = &StateShowGuestWarning::OnPromptResponse;
    request.m_context = this;
    // Without a prompt the warning cannot be answered: go on as after it.
    if (host == nullptr || !AdoptItem(host->CreateItem(request)))
        ChangeSlotState("TryBypassChooseSlot");
}

void KyGameUserJoinMonitor::StateShowGuestWarning::Tick(float /*dt*/)
{
    // Only select is read: this warning can be confirmed but not backed out of with the pad.
    KyMenuGamePad* pad = m_item != nullptr && m_data->m_device != nullptr ? ReadyPad() : nullptr;
    if (pad != nullptr && !m_skipInputThisTick && pad->GetAction(KyMenuGamePad::kSelect).m_pressed)
        m_item->Accept();
    // Cleared even when no pad was ready, so exactly one tick is skipped after the entry.
    m_skipInputThisTick = false;
}

// Every answer goes on to the save-slot step; the warning only informs.
void KyGameUserJoinMonitor::StateShowGuestWarning::OnPromptResponse(void* self, int32_t /*declined*/)
{
    auto* state = static_cast<StateShowGuestWarning*>(self);
    if (!KyJoinChoosersIsTop(state->m_data, state))
        return;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateShowGuestWarning::OnPromptResponse",
          "Changing to kStateTryBypassChooseSlot");
    state->ChangeSlotState("TryBypassChooseSlot");
}

void KyGameUserJoinMonitor::StateShowGuestWarning::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateShowGuestWarning::OnExit");
    DestroyItem();
}

// --- "WarnNewMission" ---

bool KyGameUserJoinMonitor::StateWarnNewMission::ShouldWarn() const
{
    // Warns when the user's profile has a valid id that differs from the host's. With user A and
    // host B it warns; with equal ids, an invalid user id, a missing profile or the host as the
    // joining user it does not.
    const KyGameUser* user = User();
    const KyGameUser* host = Monitor()->GetHostGameUser();
    bool warn = false;
    if (user != nullptr && host != nullptr && user != host && user->m_profile != nullptr && host->m_profile != nullptr)
        warn = user->m_profile->m_uuid.IsValid() && !user->m_profile->m_uuid.Equals(host->m_profile->m_uuid);
    // Called on every path, also when no comparison was possible and warn is still false.
    Monitor()->ApplyNewMissionWarningOverride(warn);
    return warn;
}

void KyGameUserJoinMonitor::StateWarnNewMission::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateWarnNewMission::OnEnter");
    m_panelIndex = -1;
    m_placed = false;
    IKyJoinMonitorHost* host = Monitor()->GetHost();
    if (!ShouldWarn())
    {
        ChangeSlotState("SucceedUserAssignment");
        return;
    }
    KyJoinItemRequest request;
    request.m_kind = KyJoinItemRequest::kPromptItem;
    request.m_user = m_data->m_gameUserIndex;
    request.m_options[0] = 115.0f;
    request.m_options[2] = 2.0f;
    request.m_options[3] = 3.0f;
    request.m_lines = kJoinChoosersMissionLines;
    request.m_lineCount = 4;
    request.m_answer = &StateWarnNewMission::OnPromptResponse;
    request.m_context = this;
    // Without a prompt the warning cannot be shown: the join goes on.
    if (host == nullptr || !AdoptItem(host->CreateItem(request)))
        ChangeSlotState("SucceedUserAssignment");
}

// The item reports its answer through OnPromptResponse, so no result is polled here. The pointer
// is fed whether or not a button was pressed.
void KyGameUserJoinMonitor::StateWarnNewMission::Tick(float /*dt*/)
{
    KyMenuGamePad* pad = m_item != nullptr ? ReadyPad() : nullptr;
    if (pad == nullptr)
        return;
    BackOrAccept(*pad);
    FeedPointer(pad);
}

void KyGameUserJoinMonitor::StateWarnNewMission::OnPromptResponse(void* self, int32_t declined)
{
    auto* state = static_cast<StateWarnNewMission*>(self);
    UserData* data = state->m_data;
    if (!KyJoinChoosersIsTop(data, state))
        return;
    if (declined == 0)
    {
        state->ChangeSlotState("SucceedUserAssignment");
        return;
    }
    // Declining gives up the chosen save slot first, because the next state starts the choice of a
    // slot again.
    state->GiveUpSaveSlot(data->m_monitor->GetUserSaveSlot(data->m_gameUserIndex));
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateWarnNewMission::OnPromptResponse",
          "Changing to kStateTryBypassChooseSlot after cancel");
    state->ChangeSlotState("TryBypassChooseSlot");
}

void KyGameUserJoinMonitor::StateWarnNewMission::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateWarnNewMission::OnExit");
    DestroyItem();
}

// --- "ChooseSlot" ---

void KyGameUserJoinMonitor::StateChooseSlot::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateChooseSlot::OnEnter");
    m_seconds = 0.0f;
    m_placed = false;
    m_panelIndex = -1;
    KyGameUserJoinMonitor* monitor = Monitor();
    // With the profile flow on, only the slot states are prepared here and Tick opens the list
    // after its delay. Otherwise the list is skipped and no new profile is asked for.
    if ((monitor->GetModeFlags() & kModeProfileFlow) != 0)
    {
        monitor->InitSaveSlotStates(m_data->m_gameUserIndex);
        return;
    }
    m_data->m_createNewProfile = 0;
    ChangeSlotState("LoadGlobalUserPreferences");
}

bool KyGameUserJoinMonitor::StateChooseSlot::CreateItem()
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinMonitorHost* host = monitor->GetHost();
    if (User() == nullptr || host == nullptr)
        return false;
    KyJoinItemRequest request;
    request.m_kind = KyJoinItemRequest::kSaveSlotChooser;
    request.m_user = m_data->m_gameUserIndex;
    request.m_platformUser = m_data->m_platformUser;
    request.m_device = m_data->m_device;
    request.m_monitor = monitor;
    // Switching users needs the platform's sign-in dialog, which this
    // platform does not have.
    request.m_allowSwitchUser = false;
    return AdoptItem(host->CreateItem(request));
}

void KyGameUserJoinMonitor::StateChooseSlot::Tick(float dt)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    if (!KyJoinChoosersIsTop(m_data, this))
        return;
    const float before = m_seconds;
    m_seconds += dt;
    // A negative delay is raised to zero; otherwise the test below could never hold, since the
    // time starts at zero.
    const float delay = std::max(monitor->GetSaveSlotMenuDelay(), 0.0f);
    // True in the one tick that crosses the delay. With a delay of 0.5 and ticks of 0.2, the third
    // tick goes from 0.4 to 0.6 and opens the list. With no delay, the first tick of non-zero
    // length does.
    if (before <= delay && delay < m_seconds)
    {
        if (!CreateItem())
        {
            monitor->ReleaseJoiningUser(*m_data);
            ChangeSlotState("Idle");
            return;
        }
        // CheckResult stored this slot when a list was last answered from the same device, so the
        // list opens on it.
        if (const DeviceSaveSlot* remembered = monitor->FindDeviceSaveSlot(m_data->m_device))
            m_item->Preselect(remembered->m_saveSlot);
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateChooseSlot::Tick",
              "The save-slot list opens for user %d", m_data->m_gameUserIndex);
    }
    UpdateInput();
    CheckResult();
    // CheckResult may just have requested the next state; going on would add a second change on
    // top of it.
    if (!KyJoinChoosersIsTop(m_data, this))
        return;
    const KyGameUser* user = User();
    // When the user is gone the item is only told to go back. CheckResult then does the clean-up
    // when the item reports a cancel, so both cases share one path.
    if (m_item != nullptr && (user == nullptr || user->GetPlatformUser() == nullptr))
        m_item->Back();
    // Until the first SetPanelIndex the index is -1 for every new list, so only a placed item may
    // be judged by it.
    if (m_placed && (m_panelIndex < 0 || m_panelIndex >= kSlotCount))
    {
        monitor->ReleaseJoiningUser(*m_data);
        ChangeSlotState("Idle");
    }
}

void KyGameUserJoinMonitor::StateChooseSlot::UpdateInput()
{
    KyMenuGamePad* pad = m_item != nullptr ? ReadyPad() : nullptr;
    if (pad == nullptr)
        return;
    // One action is taken per tick, the first that applies: back, select, hold, up, down, delete,
    // rename, switch user. While select is held, each tick passes the same 0.1 and the later ones
    // are not read.
    if (!BackOrAccept(*pad))
    {
        if (pad->GetHold(KyMenuGamePad::kHoldSelect).m_held)
            m_item->Hold(0.1f);
        else if (pad->GetRepeat(KyMenuGamePad::kRepeatUp).IsActivated())
            m_item->Navigate(0);
        else if (pad->GetRepeat(KyMenuGamePad::kRepeatDown).IsActivated())
            m_item->Navigate(1);
        else if (pad->GetAction(KyMenuGamePad::kDelete).m_pressed)
            m_item->Delete();
        else if (pad->GetAction(KyMenuGamePad::kRename).m_pressed)
            m_item->Rename();
        else if (pad->GetAction(KyMenuGamePad::kRPadUp).m_pressed)
            m_item->SwitchUser();
    }
    FeedPointer(pad);
}

// Copies the list's view of each slot into the monitor. It must run before DestroyItem; without an
// item it leaves the monitor's states alone, so the second call from OnExit after a result is
// harmless.
void KyGameUserJoinMonitor::StateChooseSlot::StoreSlotStates()
{
    if (m_item == nullptr)
        return;
    for (int32_t slot = 0; slot < kMaxSaveSlots; ++slot)
    {
        const int32_t itemState = m_item->GetSlotState(slot);
        // The item and the monitor number the states differently: 2 stays 2, 3 becomes 1, 4
        // becomes 3, and anything else becomes 0.
        const int32_t cached = itemState == 2 ? 2 : itemState == 3 ? 1 : itemState == 4 ? 3 : 0;
        Monitor()->SetSaveSlotState(m_data->m_gameUserIndex, slot, cached);
    }
}

void KyGameUserJoinMonitor::StateChooseSlot::CheckResult()
{
    if (m_item == nullptr)
        return;
    KyGameUserJoinMonitor* monitor = Monitor();
    const int32_t index = m_data->m_gameUserIndex;
    switch (m_item->GetResult())
    {
    case IKyJoinItem::kSlotCanceled:
        StoreSlotStates();
        DestroyItem();
        monitor->ReleaseJoiningUser(*m_data);
        ChangeSlotState("Idle");
        break;
    case IKyJoinItem::kSlotSelected:
    {
        // Choice and emptiness are read while the item still exists. An empty slot sets
        // m_createNewProfile to 1, an occupied one to 0.
        const int32_t slot = m_item->GetChoice();
        monitor->SetUserSaveSlot(index, slot);
        m_data->m_createNewProfile = m_item->IsChoiceEmpty() ? 1 : 0;
        StoreSlotStates();
        DestroyItem();
        ChangeSlotState("LoadGlobalUserPreferences");
        monitor->RememberDeviceSaveSlot(m_data->m_device, slot);
        break;
    }
    case IKyJoinItem::kSlotUserChanged:
    {
        StoreSlotStates();
        DestroyItem();
        if (IKyJoinProfiles* profiles = monitor->GetProfiles())
            profiles->ClearUserProfile(index);
        PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
        // Looked up again from the device, because the slot's stored platform user is the one from
        // before the switch.
        PlatformUser* platformUser = platformUsers != nullptr ? platformUsers->FindUserByInputDevice(m_data->m_device)
                                                              : nullptr;
        if (platformUser == nullptr)
        {
            // The slot still has its game user index here, as it is reset only further down, so
            // the release works on the user who was joining.
            monitor->ReleaseJoiningUser(*m_data);
            ChangeSlotState("Idle");
            break;
        }
        m_data->m_platformUser = platformUser;
        m_data->m_gameUserIndex = -1;
        // Hands the old index to the assignment state, since the slot's own was just reset. For a
        // user at index 2 the slot holds -1 and the target is 2.
        Sibling<StateAssignPlatformUserToGameUser>("AssignPlatformUserToGameUser")->m_targetGameUserIndex = index;
        ChangeSlotState("AssignPlatformUserToGameUser");
        break;
    }
    default:
        break;
    }
}

void KyGameUserJoinMonitor::StateChooseSlot::OnSaveSlotTaken(int32_t slot)
{
    if (m_item != nullptr)
        m_item->OnSaveSlotTaken(slot);
}

bool KyGameUserJoinMonitor::StateChooseSlot::HandlePointerEvent(int32_t user, const KyInputEvent* event)
{
    // Before the list opens there is no item, and events count as handled, so they are not passed
    // on during the delay.
    return m_item == nullptr || m_item->PointerEvent(user, event);
}

bool KyGameUserJoinMonitor::StateChooseSlot::HandlePointerInput(int32_t a, int32_t b)
{
    return m_item == nullptr || m_item->PointerInput(a, b);
}

bool KyGameUserJoinMonitor::StateChooseSlot::HandlePointerGesture(int32_t user, const KyInputEvent* event)
{
    return m_item == nullptr || m_item->PointerGesture(user, event);
}

bool KyGameUserJoinMonitor::StateChooseSlot::HandleScroll(int32_t /*user*/, float amount)
{
    if (m_item != nullptr)
        m_item->Scroll(amount);
    // Scrolling is taken in any case, with or without a list.
    return true;
}

void KyGameUserJoinMonitor::StateChooseSlot::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateChooseSlot::OnExit");
    // The states have to be saved before the item that holds them is destroyed.
    StoreSlotStates();
    DestroyItem();
}

// --- "SetNewProfileLabel" ---

void KyGameUserJoinMonitor::StateSetNewProfileLabel::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSetNewProfileLabel::OnEnter");
    m_saveSlot = -1;
    auto* permadeath = Sibling<StateChoosePermadeath>("ChoosePermadeath");
    if (m_data->m_skipChoices != 0)
    {
        // ChoosePermadeath skips itself too while m_skipChoices is set, and then passes on its own
        // fallback instead of this value.
        permadeath->m_value = kJoinChoosersDefaultPermadeath;
        ChangeSlotState("ChoosePermadeath");
        return;
    }
    if (Monitor()->GetPlayMode() == 1)
    {
        char label[32];
        // Keeps the number between 1 and 4: index 2 gives "player 3", an unset index of -1 gives
        // 1, and index 7 gives 4.
        const int32_t number = std::min(std::max(m_data->m_gameUserIndex + 1, 1), 4);
        std::snprintf(label, sizeof(label), "player %u", static_cast<uint32_t>(number));
        TakeLabel(label);
        return;
    }
    // Without a text input the flow goes on to the next choice instead of leaving the slot
    // waiting.
    if (!ShowTextInput())
    {
        permadeath->m_value = kJoinChoosersDefaultPermadeath;
        ChangeSlotState("ChoosePermadeath");
    }
}

bool KyGameUserJoinMonitor::StateSetNewProfileLabel::ShowTextInput()
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinMonitorHost* host = monitor->GetHost();
    KyMenuManager* menus = monitor->GetMenuManager();
    if (host == nullptr || menus == nullptr || menus->FindRegisteredMenu("TextInputMenu") == nullptr)
        return false;
    // Kept so that cancelling can give up this slot.
    m_saveSlot = monitor->GetUserSaveSlot(m_data->m_gameUserIndex);
    char defaultText[256];
    // Coming back from the permadeath chooser offers the label entered before. Otherwise the
    // default text gets the slot number counted from one, so slot 0 shows 1.
    if (m_labelReturned)
        std::snprintf(defaultText, sizeof(defaultText), "%s", m_label.CStr());
    else
        KyJoinChoosersFormatNumber(defaultText, sizeof(defaultText), monitor->GetText("ksiDefaultUserLabel"),
                                   static_cast<uint32_t>(m_saveSlot + 1));
    KyJoinTextInputRequest request;
    request.m_user = m_data->m_gameUserIndex;
    request.m_defaultText = defaultText;
    request.m_title = "ksiEnterUserLabel";
    request.m_lines[0] = "ksiEnterUserLabelLine1";
    request.m_lines[1] = "ksiEnterUserLabelLine2";
    request.m_maxLength = kLabelMaxLength;
    request.m_entered = &StateSetNewProfileLabel::OnUserLabelInput;
    request.m_cancelled = &StateSetNewProfileLabel::OnCancelUserLabelInput;
    request.m_context = this;
    return host->ShowTextInput(request);
}

// Used for both a typed and a generated label. The label is stored in the permadeath state because
// this state's OnExit clears its own copy.
void KyGameUserJoinMonitor::StateSetNewProfileLabel::TakeLabel(const char* text)
{
    auto* permadeath = Sibling<StateChoosePermadeath>("ChoosePermadeath");
    permadeath->m_label = KyProfileLabelText::Cut(text);
    permadeath->m_value = kJoinChoosersDefaultPermadeath;
    if (IKyJoinMonitorHost* host = Monitor()->GetHost())
        host->PlayMenuSound(KyMenuUtils::kSoundSelect);
    ChangeSlotState("ChoosePermadeath");
}

void KyGameUserJoinMonitor::StateSetNewProfileLabel::OnUserLabelInput(void* self, const char* text)
{
    auto* state = static_cast<StateSetNewProfileLabel*>(self);
    // The listeners go first, even for a late answer, so this state is not called again for an
    // entry that has ended.
    if (IKyJoinMonitorHost* host = state->Monitor()->GetHost())
        host->RemoveTextInputListeners(state);
    if (KyJoinChoosersIsTop(state->m_data, state))
        state->TakeLabel(text);
}

void KyGameUserJoinMonitor::StateSetNewProfileLabel::OnCancelUserLabelInput(void* self)
{
    auto* state = static_cast<StateSetNewProfileLabel*>(self);
    KyGameUserJoinMonitor* monitor = state->Monitor();
    IKyJoinMonitorHost* host = monitor->GetHost();
    if (host != nullptr)
        host->RemoveTextInputListeners(state);
    if (!KyJoinChoosersIsTop(state->m_data, state))
        return;
    // m_saveSlot is still valid, since OnExit resets it only when the requested change takes
    // effect.
    state->GiveUpSaveSlot(state->m_saveSlot);
    if (host != nullptr)
        host->PlayMenuSound(KyMenuUtils::kSoundBack);
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateSetNewProfileLabel::OnCancelUserLabelInput",
          "Changing to kStateTryBypassChooseSlot after cancel");
    state->ChangeSlotState("TryBypassChooseSlot");
}

void KyGameUserJoinMonitor::StateSetNewProfileLabel::OnExit(const char* /*nextState*/)
{
    m_saveSlot = -1;
    m_label = "";
    // Without this reset the next person to use this slot would be offered the previous label.
    // OnEnter must not clear these fields, because the permadeath state fills them before this
    // state is entered.
    m_labelReturned = false;
}

// --- "ChoosePermadeath" and "ChooseDifficulty" ---

void KyGameUserJoinMonitor::StateChoosePermadeath::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateChoosePermadeath::OnEnter");
    m_saveSlot = -1;
    m_placed = false;
    m_panelIndex = -1;
    if (m_data->m_skipChoices != 0 || !CreateItem())
    {
        auto* difficulty = Sibling<StateChooseDifficulty>("ChooseDifficulty");
        // A skipped or failed chooser passes on 0, whatever m_value held. If the difficulty is
        // skipped as well, LoadProfile receives permadeath choice 0 and difficulty 1.
        difficulty->m_value = 0;
        difficulty->m_label = m_label;
        ChangeSlotState("ChooseDifficulty");
        return;
    }
    m_saveSlot = GetUserSaveSlot();
}

bool KyGameUserJoinMonitor::StateChoosePermadeath::CreateItem() { return CreateChooser(KyJoinItemRequest::kPermadeathChooser); }

void KyGameUserJoinMonitor::StateChooseBase::Tick(float /*dt*/)
{
    TickChooser();
}

// Input goes to the item first, so a press and its result are handled in the same tick.
// CheckResult runs even when no pad is ready.
void KyGameUserJoinMonitor::StateChooseBase::TickChooser()
{
    if (!KyJoinChoosersIsTop(m_data, this))
        return;
    if (KyMenuGamePad* pad = m_item != nullptr ? ReadyPad() : nullptr)
    {
        if (!BackOrAccept(*pad))
        {
            if (pad->GetRepeat(KyMenuGamePad::kRepeatUp).IsActivated())
                m_item->Navigate(0);
            else if (pad->GetRepeat(KyMenuGamePad::kRepeatDown).IsActivated())
                m_item->Navigate(1);
        }
    }
    CheckResult();
    const KyGameUser* user = User();
    // An item still held means that CheckResult found no result and requested no change, so ending
    // the flow here cannot clash with another one.
    if (m_item != nullptr && (user == nullptr || user->GetPlatformUser() == nullptr))
    {
        DestroyItem();
        GiveUpSaveSlot(m_saveSlot);
        ChangeSlotState("Idle");
    }
}

void KyGameUserJoinMonitor::StateChoosePermadeath::CheckResult()
{
    if (m_item == nullptr)
        return;
    const int32_t result = m_item->GetResult();
    if (result == IKyJoinItem::kChoiceBack)
    {
        DestroyItem();
        auto* label = Sibling<StateSetNewProfileLabel>("SetNewProfileLabel");
        // Hands the label back so that the text input opens with it instead of the default.
        label->m_label = m_label;
        label->m_labelReturned = true;
        if (Monitor()->GetPlayMode() == 1)
        {
            // In this play mode the label is generated without asking, so returning to it would
            // lead straight back here. Back therefore ends the join: the claim is dropped and the
            // user released.
            Monitor()->SetSaveSlotClaimed(m_data->m_gameUserIndex, m_saveSlot, false);
            Monitor()->ReleaseJoiningUser(*m_data);
            ChangeSlotState("Idle");
        }
        else
            ChangeSlotState("SetNewProfileLabel");
    }
    else if (result == IKyJoinItem::kChoiceChosen)
    {
        const int32_t choice = m_item->GetChoice();
        DestroyItem();
        auto* difficulty = Sibling<StateChooseDifficulty>("ChooseDifficulty");
        // The difficulty state's m_value carries the permadeath choice through to GoLoadProfile.
        difficulty->m_value = choice;
        difficulty->m_label = m_label;
        ChangeSlotState("ChooseDifficulty");
    }
}

void KyGameUserJoinMonitor::StateChooseDifficulty::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateChooseDifficulty::OnEnter");
    m_saveSlot = -1;
    m_placed = false;
    m_panelIndex = -1;
    if (m_data->m_skipChoices != 0 || !CreateItem())
    {
        // Difficulty 1 stands in when the choice is skipped or no chooser could be made; the
        // permadeath choice in m_value is kept.
        GoLoadProfile(1);
        return;
    }
    m_saveSlot = GetUserSaveSlot();
}

bool KyGameUserJoinMonitor::StateChooseDifficulty::CreateItem() { return CreateChooser(KyJoinItemRequest::kDifficultyChooser); }

// Fills the load state before requesting it. The two flags mark the profile as a new one whose
// settings are still to be applied, with m_value as the permadeath choice and the argument as the
// difficulty.
void KyGameUserJoinMonitor::StateChooseDifficulty::GoLoadProfile(int32_t difficulty)
{
    auto* load = Sibling<StateLoadProfile>("LoadProfile");
    load->m_applyNewSettings = true;
    load->m_applyStartingHearts = true;
    load->m_permadeathChoice = m_value;
    load->m_difficulty = difficulty;
    load->m_label = m_label;
    ChangeSlotState("LoadProfile");
}

void KyGameUserJoinMonitor::StateChooseDifficulty::CheckResult()
{
    if (m_item == nullptr)
        return;
    const int32_t result = m_item->GetResult();
    if (result == IKyJoinItem::kChoiceBack)
    {
        DestroyItem();
        // Returns the earlier choice so the permadeath chooser is created with it; choosing 0
        // there and going back passes 0 again. The label needs no copying, since that state still
        // holds its own.
        Sibling<StateChoosePermadeath>("ChoosePermadeath")->m_value = m_value;
        ChangeSlotState("ChoosePermadeath");
    }
    else if (result == IKyJoinItem::kChoiceChosen)
    {
        const int32_t difficulty = m_item->GetChoice();
        DestroyItem();
        GoLoadProfile(difficulty);
    }
}
