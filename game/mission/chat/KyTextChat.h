#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/mission/chat/KyTextChatLine.h"

class IKyNetPlayer;
class KyEntity;
class KyGamePreferencesManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
class KyGameUserManager;
class KyMenuItemLabel;
class KyMenuItemListBox;
class KyMenuItemTextInput;
class KyMenuItemView;
class KyCameraOrthographic;
class KyRenderContext;
class KyRenderTarget;
class KyRenderer;
class KyStringValidator;
struct KyInputEvent;

// The in-game text chat of a network session: an input line opened with the
// menu action "MenuTextChat", lines sent to every peer as message 184 and
// logged locally at once, received lines taken from the peers, every line run
// through the string validator and shown in the order added, in a small
// window at the bottom of the screen that slides up for new lines and closes
// again after a while. Exists (window, handlers) only while the machine is in
// the lobby or in play of an active network session and "textchatenabled" is
// on. The game manager owns it. Game thread only.
class KyTextChat
{
public:
    static constexpr int32_t kMaxInputCharacters = 900;
    static constexpr uint32_t kMaxRows = 64;
    static constexpr int32_t kMaxShownLines = 5;
    static constexpr float kKeepOpenTime = 5.0f;
    static constexpr float kSlideTime = 0.4f;
    static constexpr float kSpamPerSubmission = 2.0f;
    static constexpr float kSpamLockAt = 10.0f;
    static constexpr float kSpamUnlockBelow = 5.0f;
    static constexpr float kWheelStep = 10.0f;
    static constexpr float kLogMargin = 40.0f;
    static constexpr uint32_t kFallbackColour = 0x777777FFu;

    enum WindowState : int32_t
    {
        kHidden = 0,
        kOpening = 1,
        kOpen = 2,
        kClosing = 3,
    };

    // The renderer (may be null) gets the window's three stencil states.
    KyTextChat(KyGameSessionManagerBase* session, KyGamePreferencesManager* preferences, KyGameUserManager* users,
               KyRenderer* renderer);
    ~KyTextChat();
    KyTextChat(const KyTextChat&) = delete;
    KyTextChat& operator=(const KyTextChat&) = delete;

    // The game's validator, made right after the chat; null shows lines unvalidated.
    void SetStringValidator(KyStringValidator* validator) { m_validator = validator; }

    void Update(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    // The input line exists and is being edited.
    bool IsInputActive() const;
    void Destroy();

    // --- Callbacks ---
    bool HandleChatMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);
    void OnInputSubmitted(const char* text);
    void OnInputCancelled();
    static void OnLineValidated(void* self, uint32_t handle, int32_t result, const char* text, int64_t context);
    static bool HandleInputEvent(KyEntity* entity, const KyInputEvent& event);
    void CreateRenderTarget();
    void ReleaseRenderTarget();

    // --- Operations (the window's too) ---
    void OpenInput();
    void SendChatMessage(const char* text, KyGameUserBase* user);
    void AddLine(IKyNetPlayer* sender, const char* text);
    void ProcessLines();
    uint32_t GetSenderColor(const IKyNetPlayer* sender) const;
    void Show();
    void UpdateSlide(float dt);
    // A wheel movement of the value (wheel units); only while open.
    void ApplyWheel(float value);
    void UpdateBoxFrame(float dt);

    // --- State ---
    bool IsCreated() const { return m_created; }
    bool IsSpamLocked() const { return m_spamLocked; }
    float GetSpamMeter() const { return m_spamMeter; }
    float GetTimer() const { return m_timer; }
    int32_t GetWindowState() const { return m_windowState; }
    int32_t GetShownLines() const { return m_shownLines; }
    float GetScrollOffset() const { return m_scrollOffset; }
    bool IsScrolled() const { return m_scrolled; }
    float GetFramePosition() const { return m_framePosition; }
    const std::vector<KyTextChatLine>& GetLines() const { return m_lines; }
    KyMenuItemView* GetRootView() const { return m_rootView.Get(); }
    KyMenuItemListBox* GetListBox() const { return m_listBox; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    KyMenuItemTextInput* GetTextInput() const { return m_textInput; }
    const KyMovieClipHandle& GetBoxClip() const { return m_boxClip; }
    const KyBounds2D& GetBoxRect() const { return m_boxRect; }
    void GetOpenPosition(float& x, float& y) const
    {
        x = m_openPosition[0];
        y = m_openPosition[1];
    }
    void GetHiddenPosition(float& x, float& y) const
    {
        x = m_hiddenPosition[0];
        y = m_hiddenPosition[1];
    }
    int32_t GetStencilStateIndex(int32_t which) const { return m_stencilStates[which]; }
    bool HasRenderTarget() const { return m_renderTarget != nullptr; }
    // The bank of the last sound picked ("sb_chat_anonymous_team" or "sb_mushroomattack").
    const char* GetLastSoundBank() const { return m_lastSoundBank; }
    // Sum of the row heights from the row index to the last.
    float SumRowHeights(uint32_t from) const;
    float GetListHeight() const;

private:
    bool IsWanted() const;
    void Create();
    void DisplayLine(const KyTextChatLine& line);
    void PlaySound(const char* bank);
    void SetRootPosition(float x, float y);
    static void SubmitThunk(void* self, const char* text);
    static void CancelThunk(void* self);
    static void DeviceLostThunk(void* self);
    static void DeviceResetThunk(void* self);
    static bool MessageThunk(void* self, const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to);

    KyGameSessionManagerBase* m_session;
    KyGamePreferencesManager* m_preferences;
    KyGameUserManager* m_users;
    KyRenderer* m_renderer;
    KyStringValidator* m_validator = nullptr;
    bool m_created = false;
    KySmartPointer<KyMenuItemView> m_rootView;
    KyBounds2D m_viewBounds;
    KyMenuItemListBox* m_listBox = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyMenuItemTextInput* m_textInput = nullptr;
    KyMovieClipHandle m_boxClip;
    float m_framePosition = 1.0f;
    float m_frameVelocity = 0.0f;
    bool m_spamLocked = false;
    float m_spamMeter = 0.0f;
    float m_timer = kKeepOpenTime;
    int32_t m_shownLines = 0;
    bool m_scrolled = false;
    float m_scrollOffset = 0.0f;
    float m_openPosition[2] = {};
    float m_hiddenPosition[2] = {};
    float m_slideFrom[2] = {};
    int32_t m_windowState = kHidden;
    KyRenderTarget* m_renderTarget = nullptr;
    KyCameraOrthographic* m_camera = nullptr;
    const char* m_lastSoundBank = nullptr;
    // The chat whose input receiver is registered (the dispatcher's callbacks carry no object).
    static KyTextChat* s_inputChat;
    KyBounds2D m_boxRect;
    int32_t m_chatSound[2] = {-1, -1};
    int32_t m_stencilStates[3] = {-1, -1, -1};
    bool m_inputRegistered = false;
    std::vector<KyTextChatLine> m_lines;
};
