#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class KyGameSessionManager;
class KyGameUserBase;
class KyInputDevice;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuManager;

// "ErrorControllerRemovedMenu": the prompt shown when a user's controller
// went, or when a keyboard user must add a pad. It names the user and asks
// for a press on the controller that user wants; Back offers to drop the
// user instead (with a confirmation); a keyboard user's Back keeps the
// keyboard. It closes with a short slide of its panel ("ui.prompt.large").
// Kinds: 0 establish, 1 confirm the drop, 2 a keyboard user adds a pad.
// Presses count only once the panel's intro has played; a press on another
// user's controller is refused.
class KyGameMenuEstablishController : public KyMenuBase
{
public:
    static constexpr int32_t kKindEstablish = 0;
    static constexpr int32_t kKindConfirmDrop = 1;
    static constexpr int32_t kKindKeyboardAddsPad = 2;
    static constexpr int32_t kLineCount = 4;
    static constexpr uint8_t kGlyphsPad = 1;
    static constexpr uint8_t kGlyphsKeyboard = 2;
    static constexpr float kSlideSeconds = 0.1f;
    static constexpr float kSlideDistance = 360.0f;
    static constexpr uint32_t kLineColour = 0xDD83FFFFu;

    KyGameMenuEstablishController(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                                  KyGameSessionManager* sessions);
    ~KyGameMenuEstablishController() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void PlaySound(int32_t sound, int32_t user) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnHoldBackComplete(int32_t user) override { return OnBack(user); }

    // The user the prompt is about and the device given (the removed one or
    // the user's first); flag 1 (its pad went) asks a keyboard user to add a pad.
    void Setup(KyGameUserBase* user, KyInputDevice* device, int32_t flag, void* owner);
    void ResetSetup() { Setup(nullptr, nullptr, 0, nullptr); }
    KyCallbackList<>& GetCloseCallbacks() { return m_close; }
    KyGameUserBase* GetSetupUser() const { return m_user; }
    // For drivers with nobody at the controls: the prompt closes on its
    // first tick as if the controller had been found.
    void SetCloseOnFirstTick(bool on) { m_closeOnFirstTick = on; }

    int32_t GetKind() const { return m_kind; }
    const char* GetLine(int32_t index) const;
    uint8_t GetGlyphInputType() const { return m_glyphInputType; }
    bool IsClosing() const { return m_closing; }
    // The panel's intro has played: presses count from now on.
    bool IsIntroDone() const;
    KyMenuItemImage* GetPanel() const { return m_panel; }
    KyMenuItemButtonHelp* GetAcceptGlyph() const { return m_acceptGlyph; }
    KyMenuItemButtonHelp* GetBackGlyph() const { return m_backGlyph; }

private:
    static bool OnBackGlyph(void* self, int32_t user);
    static bool OnAcceptGlyph(void* self, int32_t user);
    void ShowKind(int32_t kind);
    void Layout();
    void UpdateGlyphTypes(float dt);
    void StartClose();

    KyCallbackList<> m_close;
    KyMenuManager* m_menus;
    KyGameSessionManager* m_sessions;
    KyMenuItemImage* m_panel = nullptr;
    KyMenuItemButtonHelp* m_acceptGlyph = nullptr;
    KyMenuItemButtonHelp* m_backGlyph = nullptr;
    KyStringFixed<512> m_lines[kLineCount];
    KyGameUserBase* m_user = nullptr;
    KyInputDevice* m_device = nullptr;
    void* m_owner = nullptr;
    int32_t m_initialKind = kKindEstablish;
    int32_t m_kind = -1;
    float m_glyphTimer = 0.0f;
    uint8_t m_glyphInputType = kGlyphsPad;
    float m_slide = 0.0f;
    float m_panelY = 0.0f;
    bool m_closing = false;
    bool m_exitDone = false;
    bool m_closeOnFirstTick = false;
};
