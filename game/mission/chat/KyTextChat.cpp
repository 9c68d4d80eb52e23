/*
 * Runs a text chat's life cycle and the path of its lines from input or network to the list box.
 * Update creates the window and registers its callbacks when the session allows chat, and takes
 * both down when it no longer does. Submitted text and received messages meet in AddLine, which
 * queues them and asks the validator for a verdict. OnLineValidated stores that verdict, and
 * ProcessLines later moves finished lines from the front of the queue into rows. The raw widget
 * pointers are null while no window exists, so the methods test them before use.
 */
#include "game/mission/chat/KyTextChat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySingleton.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyStencilState.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/ui/KyGameMenuItemChatMessage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyStringValidator.h"
#include "game/level/KyLevelAudio.h"
#include "game/components/KyPaletteComponent.h"
#include "game/mission/chat/KyTextChat_local.h"
#include "game/mission/chat/KyTextChatMessage.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"

namespace KyTextChatDetail
{
constexpr uint32_t kNetStateLobby = 4;
constexpr uint32_t kNetStatePlaying = 7;
constexpr int32_t kValidateKindChat = 1;
constexpr float kRowDimStep = 0.05f;
constexpr float kRowDimFloor = 0.75f;
constexpr uint32_t kNameBufferSize = 24;
constexpr float kOpenPadClock = 0.1f;
// Packed like the result of EquippedPaletteColour, first channel in the top byte, because
// GetSenderColor returns either one to the same caller.
const uint32_t kSenderColours[4] = {0xFFEF85FFu, 0xFFC885FFu, 0x4DC1DFFFu, 0x5B48DEFFu};

// The primary colour of the palette the user's profile has equipped, from
// the palette library's player group; false when any part is missing.
bool EquippedPaletteColour(const KyGameUser* user, uint32_t& out)
{
    const KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
    const char* palette = profile != nullptr ? KyGameUserProfileUtils::GetEquippedPaletteName(*profile) : nullptr;
    const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
    if (palette == nullptr || library == nullptr)
        return false;
    const KyVxaPaletteGroup* group = library->FindPaletteGroup(KyHash::Compute("duvev"));
    if (group == nullptr)
        return false;
    const int32_t index = group->GetPaletteIndex(KyHash::Compute("Primary Color"));
    const KyVxaPalette* colours = index >= 0 ? group->FindPalette(KyHash::Compute(palette)) : nullptr;
    if (colours == nullptr)
        return false;
    // The index found by name in the group is used as the colour slot inside the equipped palette.
    // A missing colour still returns true with all four channels zero, so the caller does not go
    // on to its table.
    const float* rgba = colours->GetColor(uint32_t(index));  // null past the colours it has: black
    out = 0;
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        // Adding 0.5 rounds to nearest, and the clamp keeps a channel within its byte: 1.0 gives
        // 255.5, cut to 255, and 0.5 gives 128. The floats 1, 0.5, 0, 1 thus pack to 0xFF8000FF.
        const float value = rgba != nullptr ? std::clamp(rgba[channel] * 255.0f + 0.5f, 0.0f, 255.0f) : 0.0f;
        out = (out << 8) | uint32_t(value);
    }
    return true;
}

// Only spaces and tabs (or nothing).
bool IsBlank(const char* text)
{
    for (; *text != 0; ++text)
        if (*text != ' ' && *text != '\t')
            return false;
    return true;
}

}  // namespace KyTextChatDetail

using namespace KyTextChatDetail;

// The four pointers are kept, not owned. Without a renderer the stencil indices stay at -1.
KyTextChat::KyTextChat(KyGameSessionManagerBase* session, KyGamePreferencesManager* preferences,
                       KyGameUserManager* users, KyRenderer* renderer)
    : m_session(session), m_preferences(preferences), m_users(users), m_renderer(renderer)
{
    if (m_renderer == nullptr)
        return;
    // The chat owns stencil bit value 2: set where the frame is drawn, cleared
    // where its background is, tested by the log's text.
    KyStencilState write;
    write.m_enable = 1;
    write.m_failOperation = kStencilOpKeep;
    write.m_passOperation = kStencilOpReplace;
    write.m_reference = 0x02;
    // Both masks confine the work to the one bit, so other users of the stencil buffer keep
    // theirs. With the test state a stored 0x07 passes, since 0x07 & 0x02 equals the reference,
    // while 0x05 does not.
    write.m_readMask = 0x02;
    write.m_writeMask = 0x02;
    write.m_compareFunction = kCompareAlways;
    KyStencilState clear = write;
    clear.m_reference = 0x00;
    KyStencilState test = write;
    test.m_passOperation = kStencilOpKeep;
    // Drawing the text must not alter the mark that the text itself is tested against.
    test.m_writeMask = 0x00;
    test.m_compareFunction = kCompareEqual;
    const char* names[3] = {"ChatStencilStateWriteStencil", "ChatStencilStateClearStencil",
                            "ChatStencilStateTestStencil"};
    const KyStencilState* states[3] = {&write, &clear, &test};
    for (int32_t i = 0; i < 3; ++i)
    {
        const uint32_t id = KyHash::Compute(names[i]);
        m_stencilStates[i] = m_renderer->RegisterStencilState(id, *states[i]);
        if (m_stencilStates[i] < 0)  // a chat made again on the same renderer
            m_stencilStates[i] = m_renderer->GetStencilStateIndexById(id);
    }
}

// The validator must still be alive here, because Destroy cancels pending requests through it. The
// camera is freed only here, not in Destroy, so it can outlast a single window.
KyTextChat::~KyTextChat()
{
    if (m_created)
        Destroy();
    m_lines.clear();
    delete m_camera;
    m_camera = nullptr;
    ReleaseRenderTarget();
    if (m_inputRegistered)
        if (KyInputDispatcher* input = KyInputDispatcher::PeekInstance())
            input->UnregisterReceiver(&KyTextChat::HandleInputEvent);
    if (s_inputChat == this)
        s_inputChat = nullptr;
}

bool KyTextChat::IsWanted() const
{
    if (m_session == nullptr || m_preferences == nullptr)
        return false;
    IKyNet* net = m_session->GetNetworkSystem();
    if (net == nullptr)
        return false;
    const uint32_t state = net->GetState();
    return (state == kNetStateLobby || state == kNetStatePlaying) && m_session->IsNetworkSessionActive() &&
           m_preferences->GetSharedPreferences().m_textChatEnabled != 0;
}

void KyTextChat::Update(float dt)
{
    const bool wanted = IsWanted();
    // Runs on the change from unwanted to wanted, not each frame. Each listener and handler added
    // here has its matching removal in Destroy, with the same function and object; a new one needs
    // both halves.
    if (wanted && !m_created)
    {
        Create();
        CreateRenderTarget();
        if (m_renderer != nullptr)
        {
            m_renderer->GetDeviceLostListeners().Add(&KyTextChat::DeviceLostThunk, this);
            m_renderer->GetDeviceRestoredListeners().Add(&KyTextChat::DeviceResetThunk, this);
        }
        if (KyGameSessionMessageDispatcher* dispatcher = m_session->GetDispatcher())
            dispatcher->AddHandler(KyTextChatMessage::kType, this, &KyTextChat::MessageThunk);
        m_spamLocked = false;
        m_spamMeter = 0.0f;
        // Set last: until then AddLine refuses lines.
        m_created = true;
    }
    else if (!wanted && m_created)
    {
        Destroy();
    }
    if (!m_created)
        return;

    // Comes before the slide update, so a line shown now resets the timer and opens the window in
    // time for this frame's movement.
    ProcessLines();

    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
        if (menus->WasTextChatPressed(kOpenPadClock))
            OpenInput();

    if (m_rootView)
        m_rootView->Tick(dt);
    UpdateSlide(dt);
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
        ApplyWheel(menus->GetSharedPadWheel());
    UpdateBoxFrame(dt);

    // The meter drains by one per second and stops at zero. The lock is lifted only below 5, not
    // as soon as the meter drops under the 10 that sets it, so a sender at 10 has to wait a little
    // over five seconds.
    m_spamMeter = m_spamMeter > dt ? m_spamMeter - dt : 0.0f;
    if (m_spamMeter < kSpamUnlockBelow)
        m_spamLocked = false;
}

bool KyTextChat::IsInputActive() const { return m_textInput != nullptr && m_textInput->IsEditing(); }

void KyTextChat::OpenInput()
{
    Show();
    if (m_textInput == nullptr)
        return;
    if (m_label != nullptr)
    {
        m_label->SetText("");
        m_label->SetTextKey("ksiTextChatInput");
        m_label->SetVisible(true);
    }
    m_textInput->SetVisible(true);
    m_textInput->SetText("");
    m_textInput->BeginEditing();
    // Opening the input also brings back earlier rows, up to the limit: 12 rows in the list show
    // 5, 3 rows show 3.
    const int32_t rows = m_listBox != nullptr ? int32_t(m_listBox->GetItemCount()) : 0;
    m_shownLines = std::min(rows, kMaxShownLines);
}

void KyTextChat::OnInputSubmitted(const char* text)
{
    if (text == nullptr)
        return;
    // Five quick submissions raise the meter from 0 to 10, and the sixth is refused and sets the
    // lock. Refused ones add nothing, so retrying does not prolong the wait. This test precedes
    // the blank test, so blank text also gets the refusal sound while locked.
    if (m_spamMeter >= kSpamLockAt || m_spamLocked)
    {
        m_spamLocked = true;
        PlaySound("sb_mushroomattack");
        return;
    }
    if (IsBlank(text))
        return;
    // Charged once per submission, however many pieces the newlines make of it.
    m_spamMeter += kSpamPerSubmission;
    KyGameUserBase* user = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
    // Every newline ends a piece; the piece after the last one is sent too.
    const char* start = text;
    for (;;)
    {
        const char* end = std::strchr(start, '\n');
        if (end == nullptr)
        {
            SendChatMessage(start, user);
            break;
        }
        KyStringFixed<64> piece;
        piece.AssignChars(start, int32_t(end - start));
        SendChatMessage(piece.CStr(), user);
        start = end + 1;
    }
}

void KyTextChat::OnInputCancelled()
{
    if (m_textInput != nullptr)
    {
        m_textInput->SetVisible(false);
        m_textInput->SetText("");
    }
    if (m_label != nullptr)
        m_label->SetVisible(false);
}

void KyTextChat::SendChatMessage(const char* text, KyGameUserBase* user)
{
    KyTextChatMessage message;
    message.Build(text);
    KyGameSessionUtils::SendMessage(message.m_bytes, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                    nullptr, nullptr);
    // Without a local user the message has still gone out to the peers, but there is no sender to
    // log it under.
    if (user == nullptr)
        return;
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    // A user that is not a KyGameUser yields a null sender, which AddLine drops.
    AddLine(gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr, text);
}

bool KyTextChat::HandleChatMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    char text[KyTextChatMessage::kTextSize];
    if (!KyTextChatMessage::Read(message, text))
        return false;
    AddLine(from, text);
    return true;
}

void KyTextChat::AddLine(IKyNetPlayer* sender, const char* text)
{
    if (!m_created || m_listBox == nullptr || sender == nullptr || sender->IsMuted())
        return;
    KyTextChatLine line;
    line.m_sender = sender;
    line.m_text = text != nullptr ? text : "";
    if (m_validator != nullptr)
        line.m_request = m_validator->RequestValidate(kValidateKindChat, sender->GetOnlineId(), line.m_text.CStr(),
                                                      this, &KyTextChat::OnLineValidated, 0);
    else
        line.m_status = KyStringValidator::kResultSuccess;  // nothing to validate with: shown as typed
    m_lines.push_back(line);
}

// Answers may arrive in any order, so the line is found by its handle and only marked; showing it
// is left to ProcessLines. The validator's text replaces the typed one, and an answer for a handle
// no longer queued is ignored.
void KyTextChat::OnLineValidated(void* self, uint32_t handle, int32_t result, const char* text, int64_t)
{
    auto* chat = static_cast<KyTextChat*>(self);
    for (KyTextChatLine& line : chat->m_lines)
    {
        if (line.m_request != handle)
            continue;
        line.m_status = result;
        line.m_text = text != nullptr ? text : "";
        return;
    }
}

// Stops at the first line still waiting, which keeps rows in the order added. With success,
// pending, success queued, only the first is shown and erased; the third waits behind the second.
// Failed and cancelled lines are erased without a row.
void KyTextChat::ProcessLines()
{
    size_t done = 0;
    for (; done < m_lines.size(); ++done)
    {
        const KyTextChatLine& line = m_lines[done];
        if (line.m_status == KyStringValidator::kResultSuccess)
            DisplayLine(line);
        else if (line.m_status != KyStringValidator::kResultFailed &&
                 line.m_status != KyStringValidator::kResultCancelled)
            break;
    }
    m_lines.erase(m_lines.begin(), m_lines.begin() + ptrdiff_t(done));
}

void KyTextChat::DisplayLine(const KyTextChatLine& line)
{
    if (m_listBox == nullptr)
        return;
    char name[kNameBufferSize] = {};
    KyGameUser* user = m_users != nullptr ? m_users->FindGameUserByNetworkPlayer(line.m_sender) : nullptr;
    // A user can only be non-null when m_users is, so the second test may use it. The network
    // player's name is the fallback, cut to 23 characters plus the terminator.
    if (user == nullptr || !m_users->GetUserName(user, name, sizeof(name)))
    {
        const char* playerName = line.m_sender->GetName();
        std::snprintf(name, sizeof(name), "%s", playerName != nullptr ? playerName : "");
    }
    KySmartPointer<KyGameMenuItemChatMessage> row(new KyGameMenuItemChatMessage());
    row->SetMessage(m_viewBounds.m_right - m_viewBounds.m_left, name, GetSenderColor(line.m_sender),
                    line.m_prefix.CStr(), line.m_text.CStr());
    m_listBox->AddItem(row.Get());
    // The 65th row pushes out the oldest, at index 0.
    if (m_listBox->GetItemCount() > kMaxRows)
        m_listBox->RemoveItemAt(0);
    PlaySound("sb_chat_anonymous_team");
    m_shownLines = std::min(m_shownLines + 1, kMaxShownLines);
    m_scrollOffset = 0.0f;
    m_timer = kKeepOpenTime;
    Show();
    const uint32_t count = m_listBox->GetItemCount();
    // Each new row ages the others, so all are dimmed again. The newest gets 1.0, the one before
    // it 0.95, and from the fifth older row on the floor of 0.75 holds.
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* message = dynamic_cast<KyGameMenuItemChatMessage*>(m_listBox->GetItemAt(i));
        if (message != nullptr)
            message->SetMessageGrey(std::max(1.0f - kRowDimStep * float(count - i - 1), kRowDimFloor));
    }
}

void KyTextChat::PlaySound(const char* bank)
{
    KyAudioLibrary* library = KyAudioLibrary::PeekInstance();
    if (library == nullptr)
        return;
    // Keeps the pointer, not the characters, so the bank name must outlive the call; the callers
    // here pass literals. It is recorded even when no ambient audio is there to play it.
    m_lastSoundBank = bank;
    KyLevelAudio audio(KySingleton<KyAudioManager>::PeekInstance(), library, nullptr);
    if (!audio.HasAmbientAudio())
        return;
    // Only one chat sound is kept at a time: when several lines appear in one frame, each stops
    // the sound of the one before.
    audio.StopSound({m_chatSound[0], m_chatSound[1]});
    const char* label = audio.PickSoundInBank(bank);
    const IKyLevelAudio::Handle handle = label != nullptr ? audio.PlayManagedSound(label) : IKyLevelAudio::Handle();
    m_chatSound[0] = handle.slot;
    m_chatSound[1] = handle.serial;
}

uint32_t KyTextChat::GetSenderColor(const IKyNetPlayer* sender) const
{
    if (sender == nullptr || m_users == nullptr)
        return kFallbackColour;
    uint32_t colour = 0;
    if (EquippedPaletteColour(m_users->FindGameUserByNetworkPlayer(sender), colour))
        return colour;
    const uint32_t index = sender->GetSessionUserIndex();
    // The first three users get their own entries, and any index from 3 up shares the last, so
    // index 6 uses entry 3.
    return kSenderColours[std::min<uint32_t>(index, 3)];
}

// Leaves the object reusable: if chat is still wanted, the next Update builds a new window.
void KyTextChat::Destroy()
{
    m_shownLines = 0;
    m_windowState = kHidden;
    if (m_validator != nullptr)
    {
        for (KyTextChatLine& line : m_lines)
        {
            if (line.m_request == 0)
                continue;
            // The cancel answers at once; the line goes with the others below.
            const uint32_t request = line.m_request;
            // Zeroed before the cancel, so the callback it triggers finds no line with that handle
            // and leaves the list being walked untouched.
            line.m_request = 0;
            m_validator->Cancel(request);
        }
    }
    m_lines.clear();
    if (m_textInput != nullptr)
    {
        // The listeners go before EndEditing, so that ending the edit cannot call back into
        // OnInputCancelled during the teardown.
        m_textInput->GetCommitListeners().Remove(&KyTextChat::SubmitThunk, this);
        m_textInput->GetEditEndListeners().Remove(&KyTextChat::CancelThunk, this);
        if (m_textInput->IsEditing())
            m_textInput->EndEditing();
    }
    if (m_rootView)
        m_rootView->Destroy();
    m_rootView = nullptr;
    // These raw pointers refer to widgets of the window just destroyed. Clearing them makes late
    // calls such as AddLine or OpenInput return early.
    m_listBox = nullptr;
    m_label = nullptr;
    m_textInput = nullptr;
    if (m_boxClip.Get() != nullptr)
        m_boxClip.RemoveFromParentAndRelease();
    ReleaseRenderTarget();
    if (m_renderer != nullptr)
    {
        m_renderer->GetDeviceLostListeners().Remove(&KyTextChat::DeviceLostThunk, this);
        m_renderer->GetDeviceRestoredListeners().Remove(&KyTextChat::DeviceResetThunk, this);
    }
    if (m_session != nullptr)
        if (KyGameSessionMessageDispatcher* dispatcher = m_session->GetDispatcher())
            dispatcher->RemoveHandler(KyTextChatMessage::kType, this, &KyTextChat::MessageThunk);
    // The input receiver goes too: it would otherwise outlive the window.
    if (m_inputRegistered)
    {
        if (KyInputDispatcher* input = KyInputDispatcher::PeekInstance())
            input->UnregisterReceiver(&KyTextChat::HandleInputEvent);
        m_inputRegistered = false;
    }
    // Cleared only if it still names this chat, so another chat's registration is not lost.
    if (s_inputChat == this)
        s_inputChat = nullptr;
    m_created = false;
}

void KyTextChat::SubmitThunk(void* self, const char* text) { static_cast<KyTextChat*>(self)->OnInputSubmitted(text); }
void KyTextChat::CancelThunk(void* self) { static_cast<KyTextChat*>(self)->OnInputCancelled(); }
// Only the render target follows the device; the window and its rows stay as they are through a
// loss and restore.
void KyTextChat::DeviceLostThunk(void* self) { static_cast<KyTextChat*>(self)->ReleaseRenderTarget(); }
void KyTextChat::DeviceResetThunk(void* self) { static_cast<KyTextChat*>(self)->CreateRenderTarget(); }
bool KyTextChat::MessageThunk(void* self, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    return static_cast<KyTextChat*>(self)->HandleChatMessage(message, from, to);
}
