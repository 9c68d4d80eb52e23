#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuItemLabel;

// A single- or multi-line edit field: a blinking caret, character input,
// caret keys with word and line moves, shift selection, select all, copy, cut,
// paste and delete (control shortcuts arrive as characters 1, 3, 24 and 22),
// pointer placement and drag selection, password masking and vertical
// scrolling by whole lines. The text is UTF-8 of at most 1021 bytes; caret
// and selection count characters, and no edit ever splits one. A child label
// draws the text. Game thread only, except OnKeyboardDone.
class KyMenuItemTextInput : public KyMenuItem
{
public:
    static constexpr int32_t kBufferSize = 1024;
    // Bytes the text may hold (the buffer less its terminator and two spare bytes).
    static constexpr int32_t kMaxTextBytes = 1021;
    static constexpr uint32_t kKeyEnter = 13;
    static constexpr uint32_t kKeyEscape = 27;

    KyMenuItemTextInput(bool multiLine, bool allowCopy, bool allowPaste, bool pointerInMenuSpace,
                        const char* initialText);
    ~KyMenuItemTextInput() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetText(const char* text);
    const char* GetText() const { return m_text; }
    int32_t GetByteCount() const { return m_byteCount; }
    int32_t GetCharacterCount() const { return m_charCount; }
    int32_t GetCaret() const { return m_caret; }
    int32_t GetSelectionLength() const { return m_selectionLength; }
    int32_t GetSelectionAnchor() const { return m_anchor; }
    int32_t GetLineCount() const { return int32_t(m_lineStarts.size()); }
    bool IsEditing() const { return m_editing; }
    void SetPassword(bool password) { m_password = password; }
    void SetMaxCharacters(int32_t count) { m_maxChars = count; }
    int32_t GetMaxCharacters() const { return m_maxChars; }
    // The text the label shows now (stars in password mode).
    std::string GetShownText() const;
    KyMenuItemLabel* GetLabel() const { return m_label; }

    void BeginEditing();
    void EndEditing();
    void Commit();
    void RequestMoveCaret(int32_t request);
    // Inserts clipboard text at the caret (carriage returns dropped, one
    // trailing line feed dropped); what the paste shortcut does with the clipboard.
    void PasteText(const char* text);

    // Input while editing: a UTF-8 character of one to four bytes, and a key.
    void OnCharacter(const char* character, bool* handled);
    void OnKey(uint32_t key, bool* handled);
    // The on-screen keyboard's answer; may come from another thread and is
    // applied at the next Tick.
    void OnKeyboardDone(bool submitted, const char* text);

    KyMenuListenerList<>& GetEditBeginListeners() { return m_editBegin; }
    KyMenuListenerList<>& GetEditEndListeners() { return m_editEnd; }
    KyMenuListenerList<const char*>& GetCommitListeners() { return m_commit; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;

private:
    struct KeyboardResult
    {
        bool m_submitted;
        std::string m_text;
    };

    static void CharacterThunk(void* self, const char* character, bool* handled);
    static void KeyThunk(void* self, uint32_t key, bool* handled);
    void Register();
    void Unregister();
    // Copies the text cut to kMaxTextBytes on a character boundary.
    void AssignText(const char* text, size_t bytes);
    void Recount();
    // Byte offset of a character index (clamped to the text).
    int32_t ByteOf(int32_t index) const;
    void EraseCharacters(int32_t from, int32_t to);
    bool InsertBytes(int32_t at, const char* bytes, int32_t count, int32_t characters);
    void DeleteSelection();
    void CopySelection();
    void RebuildLines();
    int32_t LineOf(int32_t index) const;
    int32_t LineEnd(int32_t line) const;
    float WidthOf(int32_t from, int32_t to) const;
    int32_t CharAtX(float x, int32_t lineStart, int32_t lineEnd) const;
    int32_t CharAtPoint(const Math::KyVector2& point) const;
    float GetLineY(int32_t line, float scroll);
    void ScrollToCaret();
    Math::KyVector2 PointerToItemSpace(float x, float y) const;
    void FocusForUser(int32_t user);
    static bool IsModifierDown(uint32_t left, uint32_t right);

    KyMenuListenerList<> m_editBegin;
    KyMenuListenerList<> m_editEnd;
    KyMenuListenerList<const char*> m_commit;
    bool m_editing = false;
    bool m_multiLine;
    bool m_allowCopy;
    bool m_allowPaste;
    bool m_pointerInMenuSpace;
    bool m_password = false;
    bool m_registered = false;
    float m_starWidth = 0.0f;
    KyMenuItemLabel* m_label = nullptr;
    char m_text[kBufferSize] = {};
    int32_t m_byteCount = 1;
    int32_t m_charCount = 0;
    int32_t m_maxChars = 1024;
    float m_lineHeight = 1.0f;
    float m_verticalScroll = 0.0f;
    int32_t m_caret = 0;
    float m_caretWidth = 1.0f;
    float m_caretHeight = 24.0f;
    float m_blinkHalfPeriod = 0.5f;
    int32_t m_selectionLength = 0;
    int32_t m_anchor = 0;
    float m_blinkTimer = 0.0f;
    bool m_dragging = false;
    bool m_enterHeld = false;
    std::vector<int32_t> m_lineStarts;
    KyCriticalSection m_resultLock;
    std::vector<KeyboardResult> m_results;
};
