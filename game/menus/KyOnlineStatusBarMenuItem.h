#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyGamePreferencesManager;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuManager;
class KyDisplayNodeRenderDelegate;
class KyScreenFontRenderDelegate;

// The small bar that tells the players whether the game is online
// ("disconnected", "connecting", "connected", "hosting", alternating with
// "private" or "public" while a session runs) and shows the session's join
// code: masked for streamers by the "hidejoincode" preference, shown while a
// player holds the right bumper, copied to the clipboard by a click. It also
// places the online options glyph. The pause menu and the staging lobby own
// one each; the owner picks the layout, passes the code and says whether the
// glyph is wanted.
class KyOnlineStatusBarMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kLayoutHidden = -1;
    static constexpr int32_t kLayoutPause = 0;
    static constexpr int32_t kLayoutCompact = 1;
    static constexpr int32_t kLayoutStaging = 2;
    // How long the line over the code says the code was copied.
    static constexpr float kCopiedSeconds = 2.0f;
    // The masked code's hint cycle: the label, the reveal glyph, the copy hint.
    static constexpr float kHintCycleSeconds = 15.0f;
    // A running session's status alternates with its privacy every 2 s.
    static constexpr float kStatusCycleSeconds = 4.0f;

    // {object, function(object, argument)}; called when either is set.
    struct Callback
    {
        void* object = nullptr;
        void (*function)(void* object, int32_t argument) = nullptr;
        bool IsSet() const { return object != nullptr || function != nullptr; }
    };

    // The join code and the line above it, drawn inside the bar's "code".
    class JoinCodeDisplay : public KyDisplayNodeObject
    {
    public:
        JoinCodeDisplay(KyGameUserManagerBase* users, KyGamePreferencesManager* preferences);
        ~JoinCodeDisplay() override;

        void Tick(float dt) override;
        void Render(KyRenderer* renderer, KyRenderContext* context) override;

        void SetCode(const char* code);
        const char* GetCode() const { return m_code.CStr(); }
        void SetCodeOffsetX(float x) { m_codeOffsetX = x; }
        float GetCodeOffsetX() const { return m_codeOffsetX; }
        void RestartHintCycle() { m_cycleTimer = 0.0f; }
        void SetHintsEnabled(bool enabled) { m_hintsEnabled = enabled; }
        bool IsRevealed() const { return m_revealed; }
        // The clip the display is drawn in: its world position places the hit area.
        void SetHostClip(const KyMovieClipRef& clip) { m_hostClip = clip; }
        // The string id of the line above the code this frame (empty while the
        // reveal glyph stands in its place).
        const char* GetLineKey() const;
        // True while the reveal glyph takes the line's place.
        bool IsRevealHintShown() const;
        // The code's area as last drawn (world coordinates of its clip).
        bool IsInCodeArea(float x, float y) const;
        // Copies the code to the clipboard (the real one, even masked); the
        // line then says so for 2 s. False (nothing changes) when the copy fails.
        bool Copy();
        KyMenuItemButtonHelp* GetRevealHelp() const { return m_revealHelp; }
        // Places the code's area around the hosting clip's world position.
        void SetHitArea(float clipX, float clipY);

    private:
        bool IsHideOptionOn() const;
        void UpdateRevealed();

        KyGameUserManagerBase* m_users;
        KyGamePreferencesManager* m_preferences;
        KyStringFixed<64> m_code;
        KyMenuItemButtonHelp* m_revealHelp = nullptr;
        KyMovieClipRef m_hostClip;
        float m_codeOffsetX = 96.0f;
        float m_cycleTimer = 0.0f;
        float m_copiedTimer = kCopiedSeconds;
        bool m_hintsEnabled = false;
        bool m_revealed = false;
        bool m_hitValid = false;
        float m_hitLeft = 0.0f, m_hitTop = 0.0f, m_hitRight = 0.0f, m_hitBottom = 0.0f;
    };

    // Writes a text to the system clipboard; true when it took it. The
    // engine's own unless a test sets another (null puts the engine's back).
    using ClipboardWriter = bool (*)(const char* text);
    static void SetClipboardWriter(ClipboardWriter writer);

    KyOnlineStatusBarMenuItem(KyGameUserManagerBase* users, KyGameSessionManagerBase* sessions, KyMenuManager* menus,
                              KyGamePreferencesManager* preferences);
    ~KyOnlineStatusBarMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Destroy() override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;

    // The same layout again does nothing.
    void SetLayout(int32_t layout);
    int32_t GetLayout() const { return m_layout; }
    void SetJoinCode(const char* code);
    void SetShowOptionsHelp(bool show) { m_showOptionsHelp = show; }
    bool GetShowOptionsHelp() const { return m_showOptionsHelp; }
    void SetOptionsCallback(const Callback& callback) { m_onOptions = callback; }

    // This frame's status label of the bar's "status" and the string id of its text.
    const char* GetStatusLabel() const { return m_statusLabel; }
    const char* GetStatusKey() const { return m_statusKey; }
    JoinCodeDisplay* GetJoinCodeDisplay() const { return m_joinCode; }
    KyMenuItemImage* GetImage() const { return m_image; }
    KyMenuItemButtonHelp* GetOptionsHelp() const { return m_optionsHelp; }

private:
    static bool OnOptionsTapped(void* self, int32_t user);
    void ReleaseParts();
    void UpdateStatus(float dt);
    void DetachTexts();
    void AttachTexts();

    KyGameUserManagerBase* m_users;
    KyGameSessionManagerBase* m_sessions;
    KyMenuManager* m_menus;
    Callback m_onOptions;
    int32_t m_layout = kLayoutHidden;
    bool m_showOptionsHelp = true;
    float m_statusTimer = 0.0f;
    const char* m_statusLabel = "disconnected";
    const char* m_statusKey = "ksiOnlineStatusBarDisconnected";
    KyMenuItemImage* m_image = nullptr;
    KyMenuItemButtonHelp* m_optionsHelp = nullptr;
    JoinCodeDisplay* m_joinCode = nullptr;
    KyDisplayNodeRenderDelegate* m_codeDelegate = nullptr;
    KyScreenFontRenderDelegate* m_statusText = nullptr;
};
