#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"

class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuItemTextInput;
class KyMenuManager;

// "TextInputMenu": the popup for typing one line of text (a save name, a
// join code): the panel "ui.savename" with one or two instruction lines, the
// input box and the OK and Cancel glyphs. Callers subscribe to the accept
// listeners (called with the committed text) and the cancel listeners
// (called when the input ended without a commit) before they push it; each
// showing ends by exactly one of the two and starts without listeners.
class KyTextInputMenu : public KyMenuBase
{
public:
    // The input box never holds more characters than this.
    static constexpr uint32_t kMaxLength = 1024;

    KyTextInputMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    // The name the menu is registered under ("TextInputMenu" unless set):
    // the name it removes itself by.
    void SetMenuName(const char* name) { m_menuName = name != nullptr ? name : ""; }

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;

    // The single instruction line (a localisation key); no second line.
    void SetPrompt(const char* promptKey);
    void SetPromptLines(const char* promptKey, const char* line1Key, const char* line2Key);
    // The input box takes min(n, 1024) characters.
    void SetMaxLength(uint32_t length);
    uint32_t GetMaxLength() const { return m_maxLength; }
    uint32_t GetInputMaxLength() const;
    // Only that user's input counts (input mode 4).
    void SetOwner(int32_t localSlot);
    void SetText(const char* text) { m_text = text != nullptr ? text : ""; }
    const char* GetText() const { return m_text.CStr(); }
    KyMenuItemTextInput* GetInput() const { return m_input; }
    KyMenuItemImage* GetPanel() const { return m_panel; }
    const char* GetLine1Text() const;
    const char* GetLine2Text() const;

    KyCallbackList<const char*>& GetAcceptListeners() { return m_acceptListeners; }
    KyCallbackList<>& GetCancelListeners() { return m_cancelListeners; }

private:
    static void OnInputCommitted(void* self, const char* text);
    static void OnInputEnded(void* self);
    static bool OnOkGlyph(void* self, int32_t user);
    static bool OnCancelGlyph(void* self, int32_t user);
    void Layout();
    void Close();
    void Reset();

    KyCallbackList<const char*> m_acceptListeners;
    KyCallbackList<> m_cancelListeners;
    KyMenuManager* m_menus;
    KyMenuItemImage* m_panel = nullptr;
    KyMenuItemTextInput* m_input = nullptr;
    KyMenuItemLabel* m_line1 = nullptr;
    KyMenuItemLabel* m_line2 = nullptr;
    KyMenuItemButtonHelp* m_okGlyph = nullptr;
    KyMenuItemButtonHelp* m_cancelGlyph = nullptr;
    KyStringFixed<64> m_menuName{"TextInputMenu"};
    KyStringFixed<64> m_text;
    KyStringFixed<64> m_promptKey;
    KyStringFixed<64> m_line1Key;
    KyStringFixed<64> m_line2Key;
    uint32_t m_maxLength = kMaxLength;
    bool m_committed = false;
    bool m_ended = false;
};
