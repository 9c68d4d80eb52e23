/*
 * Edits UTF-8 text in a fixed buffer by keyboard, clipboard and pointer, and draws it through a
 * child label with its own caret and selection. Caret, anchor and line starts are character
 * indices, which ByteOf turns into buffer offsets. Code that changes the buffer must bring the
 * counts up to date and then call RebuildLines, because measuring, hit testing and drawing all
 * read them. Characters and keys arrive through input listeners registered only while editing,
 * between BeginEditing and EndEditing or Commit. On-screen keyboard results are queued and applied
 * in Tick; Render hands the shown text to the label each frame.
 */
#include "engine/ui/KyMenuItemTextInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderUtils.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "platform/window/PlatformWindow.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemTextInput, KyMenuItem::GetStaticType())

namespace
{
// OnKey tests these four as one range, from left shift to right control, so they have to stay
// consecutive with these two at the ends.
constexpr uint32_t kTextInputKeyLeftShift = 160;
constexpr uint32_t kTextInputKeyRightShift = 161;
constexpr uint32_t kTextInputKeyLeftControl = 162;
constexpr uint32_t kTextInputKeyRightControl = 163;
constexpr uint32_t kTextInputSelectionColour = 0x0000FF33u;

// Bytes of the UTF-8 character at p, by its lead byte, never past the
// terminator (a stray continuation byte counts as one character).
int32_t KyTextInputCharBytes(const char* p)
{
    const uint8_t lead = uint8_t(p[0]);
    // The lead byte alone sets the length, and the loop below stops early at a terminator: 0xE2
    // followed directly by '\0' gives 1 rather than 3, so walking a cut string never steps over
    // its end.
    const int32_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    int32_t bytes = 1;
    while (bytes < want && p[bytes] != '\0')
        ++bytes;
    return bytes;
}

// The longest prefix of at most limit bytes that ends on a character boundary.
size_t KyTextInputCutBytes(const char* text, size_t bytes, size_t limit)
{
    size_t at = 0;
    while (at < bytes && text[at] != '\0')
    {
        const size_t step = size_t(KyTextInputCharBytes(text + at));
        // A character that doesn't fit whole is left out. For "aé" (1 + 2 bytes) and a limit of 2,
        // 'a' is taken, then 1 + 2 > 2 stops the loop and the result is 1.
        if (at + step > limit || at + step > bytes)
            break;
        at += step;
    }
    return at;
}

// A newline is not a blank, so word moves treat it like a letter and run across "foo\nbar" as one
// word.
bool KyTextInputIsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// The text is stored and counted before the caret is put at its end, and the line table must exist
// before anything asks for a caret's line. A null initial text is the same as an empty one.
KyMenuItemTextInput::KyMenuItemTextInput(bool multiLine, bool allowCopy, bool allowPaste, bool pointerInMenuSpace,
                                         const char* initialText)
    : m_multiLine(multiLine), m_allowCopy(allowCopy), m_allowPaste(allowPaste), m_pointerInMenuSpace(pointerInMenuSpace)
{
    AssignText(initialText != nullptr ? initialText : "", initialText != nullptr ? std::strlen(initialText) : 0);
    Recount();
    m_caret = m_anchor = m_charCount;
    RebuildLines();
    m_label = KyMenuItemFactory::CreateLabel(0, 0.0f, 0.0f, false);
    m_label->SetAlignment(1);
    m_label->SetText(m_text);
    AddChild(m_label, 0);
    SetItemFlag(kItemPointerSelectable, true);
    SetWidth(500.0f);
    SetHeight(50.0f);
    m_lineHeight = KyMenuUtils::GetFontLineHeight(0) + 1.0f;
    float starHeight = 0.0f;
    KyMenuUtils::MeasureText(0, "*", 1, 1.0f, 1.0f, m_starWidth, starHeight);
}

// The input listeners hold a bare pointer to this item, so it must be taken off them before it
// goes away.
KyMenuItemTextInput::~KyMenuItemTextInput() { Unregister(); }

// --- text storage ---------------------------------------------------------------

void KyMenuItemTextInput::AssignText(const char* text, size_t bytes)
{
    const size_t kept = KyTextInputCutBytes(text, bytes, size_t(kMaxTextBytes));
    std::memcpy(m_text, text, kept);
    m_text[kept] = '\0';
}

void KyMenuItemTextInput::Recount()
{
    int32_t chars = 0;
    int32_t at = 0;
    while (m_text[at] != '\0')
    {
        at += KyTextInputCharBytes(m_text + at);
        ++chars;
    }
    // The byte count includes the terminator, the character count does not: "é!" gives 4 and 2.
    m_byteCount = at + 1;
    m_charCount = chars;
}

// Walks from the start of the buffer, so its cost grows with the index. In "aéb" index 2 gives
// offset 3; an index past the end gives the offset of the terminator.
int32_t KyMenuItemTextInput::ByteOf(int32_t index) const
{
    int32_t at = 0;
    for (int32_t i = 0; i < index && m_text[at] != '\0'; ++i)
        at += KyTextInputCharBytes(m_text + at);
    return at;
}

// Removes characters [from, to) and recounts, but leaves the caret, the anchor and the line table
// to the caller.
void KyMenuItemTextInput::EraseCharacters(int32_t from, int32_t to)
{
    from = std::clamp(from, 0, m_charCount);
    to = std::clamp(to, from, m_charCount);
    const int32_t a = ByteOf(from);
    const int32_t b = ByteOf(to);
    // m_byteCount - b covers the terminator too, so the text stays terminated. Erasing 1 to 3 of
    // "abcd" moves 2 bytes, 'd' and '\0', to offset 1.
    std::memmove(m_text + a, m_text + b, size_t(m_byteCount - b));
    Recount();
}

// Inserts before character index at, or returns false and changes nothing when count is not
// positive or the text would outgrow the buffer. The counts are added up rather than recounted, so
// characters must match what the bytes hold. Caret and line table are the caller's job.
bool KyMenuItemTextInput::InsertBytes(int32_t at, const char* bytes, int32_t count, int32_t characters)
{
    if (count <= 0 || (m_byteCount - 1) + count > kMaxTextBytes)
        return false;
    const int32_t offset = ByteOf(at);
    // The tail moves first, terminator included, to open the gap the new bytes are copied into.
    std::memmove(m_text + offset + count, m_text + offset, size_t(m_byteCount - offset));
    std::memcpy(m_text + offset, bytes, size_t(count));
    m_byteCount += count;
    m_charCount += characters;
    return true;
}

// Replaces the text, drops the selection and puts the caret at the end. No listener is called, and
// the label shows the new text at the next Render.
void KyMenuItemTextInput::SetText(const char* text)
{
    AssignText(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    Recount();
    m_selectionLength = 0;
    m_caret = m_anchor = m_charCount;
    RebuildLines();
}

// Records the character index at which each line begins: "ab\ncd" gives 0 and 3, and a trailing
// newline adds an empty last line. The first entry is always there, so the line LineOf returns can
// index the table even for empty text.
void KyMenuItemTextInput::RebuildLines()
{
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    int32_t index = 0;
    for (int32_t at = 0; m_text[at] != '\0'; ++index)
    {
        if (m_text[at] == '\n')
            m_lineStarts.push_back(index + 1);
        at += KyTextInputCharBytes(m_text + at);
    }
}

int32_t KyMenuItemTextInput::LineOf(int32_t index) const
{
    int32_t line = 0;
    for (int32_t i = 0; i < int32_t(m_lineStarts.size()); ++i)
        if (m_lineStarts[size_t(i)] <= index)
            line = i;
    return line;
}

// The end is the index of the line's newline, not the one after it, so a caret placed there stays
// on this line. The last line ends at the character count.
int32_t KyMenuItemTextInput::LineEnd(int32_t line) const
{
    return line + 1 < int32_t(m_lineStarts.size()) ? m_lineStarts[size_t(line + 1)] - 1 : m_charCount;
}

// The caret may lie on either side of the anchor, so both ends are sorted first and the caret
// lands on the lower one. Without a selection nothing changes, which lets callers run it before
// every insertion.
void KyMenuItemTextInput::DeleteSelection()
{
    if (m_selectionLength == 0 || m_charCount == 0)
        return;
    const int32_t lo = std::min(m_caret, m_anchor);
    const int32_t hi = std::max(m_caret, m_anchor);
    EraseCharacters(lo, hi);
    m_caret = m_anchor = lo;
    m_selectionLength = 0;
    RebuildLines();
}

void KyMenuItemTextInput::CopySelection()
{
    if (m_selectionLength == 0)
        return;
    const int32_t a = ByteOf(std::min(m_caret, m_anchor));
    const int32_t b = ByteOf(std::max(m_caret, m_anchor));
    PlatformWindow::SetClipboardText(std::string(m_text + a, size_t(b - a)).c_str());
}

void KyMenuItemTextInput::PasteText(const char* text)
{
    if (m_maxChars == 0 || text == nullptr)
        return;
    std::string paste;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p != '\r')
            paste += *p;
    // One trailing newline is dropped, so that a copied whole line doesn't open a new one.
    // Newlines inside the text stay, even in a single-line field, where GetShownText then shows
    // only the caret's line.
    if (!paste.empty() && paste.back() == '\n')
        paste.pop_back();
    int32_t count = 0;
    for (size_t at = 0; at < paste.size(); ++count)
        at += size_t(KyTextInputCharBytes(paste.c_str() + at));
    // A paste over the character limit is refused whole, and before DeleteSelection, so the
    // selection survives. The selected characters count as room: with a limit of 10, 8 characters
    // and 3 of them selected, pasting 5 fits exactly (8 + 5 - 3).
    if (m_maxChars < m_charCount + count - m_selectionLength)
        return;
    DeleteSelection();
    // Bounded by the room the buffer has left, cut on a character boundary.
    const size_t room = size_t(kMaxTextBytes - (m_byteCount - 1));
    const size_t bytes = KyTextInputCutBytes(paste.c_str(), paste.size(), room);
    int32_t inserted = 0;
    for (size_t at = 0; at < bytes; ++inserted)
        at += size_t(KyTextInputCharBytes(paste.c_str() + at));
    InsertBytes(m_caret, paste.c_str(), int32_t(bytes), inserted);
    // Counts are taken afresh from the buffer, and the caret is held within them.
    Recount();
    m_caret = m_anchor = std::min(m_caret + inserted, m_charCount);
    m_selectionLength = 0;
    RebuildLines();
    ScrollToCaret();
}

// The text the label draws: normally all of it, but only the caret's line when a single-line field
// holds newlines. Password masking replaces bytes, not characters, so "é" shows two stars, which
// is what WidthOf measures.
std::string KyMenuItemTextInput::GetShownText() const
{
    const bool oneLine = !m_multiLine && m_lineStarts.size() > 1;
    int32_t from = 0;
    int32_t to = m_charCount;
    if (oneLine)
    {
        const int32_t line = LineOf(m_caret);
        from = m_lineStarts[size_t(line)];
        to = LineEnd(line);
    }
    std::string shown(m_text + ByteOf(from), size_t(ByteOf(to) - ByteOf(from)));
    if (m_password)
        for (char& c : shown)
            if (c != '\n')
                c = '*';
    return shown;
}

// --- measuring ------------------------------------------------------------------------

float KyMenuItemTextInput::WidthOf(int32_t from, int32_t to) const
{
    if (to <= from)
        return 0.0f;
    const float scale = m_label != nullptr ? m_label->GetScale().x : 1.0f;
    const int32_t a = ByteOf(from);
    const int32_t b = ByteOf(to);
    // Password text shows one star per byte.
    if (m_password)
        return float(b - a) * m_starWidth * scale;
    float width = 0.0f;
    float height = 0.0f;
    KyMenuUtils::MeasureText(0, m_text + a, uint32_t(b - a), scale, scale, width, height);
    return width;
}

int32_t KyMenuItemTextInput::CharAtX(float x, int32_t lineStart, int32_t lineEnd) const
{
    if (x <= 0.0f)
        return lineStart;
    float left = 0.0f;
    for (int32_t i = lineStart; i < lineEnd; ++i)
    {
        const float width = WidthOf(i, i + 1);
        // The nearer edge of the character wins. With characters 10 wide, x = 14 lies left of the
        // middle of the second one (15) and gives index 1, while x = 16 gives index 2.
        if (x < left + width)
            return x < left + width * 0.5f ? i : i + 1;
        left += width;
    }
    return lineEnd;
}

Math::KyVector2 KyMenuItemTextInput::PointerToItemSpace(float x, float y) const
{
    return m_pointerInMenuSpace ? Math::KyVector2(x, y) : KyMenuUtils::ScreenToMenuPoint({x, y});
}

int32_t KyMenuItemTextInput::CharAtPoint(const Math::KyVector2& point) const
{
    KyMenuItemTextInput* self = const_cast<KyMenuItemTextInput*>(this);
    const Math::KyVector3& position = self->GetWorldPosition();
    const float step = self->GetWorldScale().y * m_lineHeight;
    if (step <= 0.0f)
        return -1;
    const float offset = (point.y - (position.y - self->GetHalfHeight()) - m_verticalScroll) / step;
    // Written as a negation so that a NaN offset is turned away too, before it is converted to an
    // integer.
    if (!(offset >= 0.0f))
        return -1;
    const int32_t line = int32_t(offset);
    if (line >= int32_t(m_lineStarts.size()))
        return -1;
    const float labelLeft = m_label != nullptr ? m_label->GetWorldPosition().x : position.x;
    return CharAtX(point.x - labelLeft, m_lineStarts[size_t(line)], LineEnd(line));
}

// Vertical centre of a line. Multi-line text starts half a line below the item's top edge, while a
// single-line field puts its first line on the item's own centre.
float KyMenuItemTextInput::GetLineY(int32_t line, float scroll)
{
    const float step = m_lineHeight * GetWorldScale().y;
    const float y = GetWorldPosition().y;
    const float first = m_multiLine ? y - GetHalfHeight() + step * 0.5f : y;
    return float(line) * step + first + scroll;
}

// Scrolls by whole lines, just far enough to bring the caret's full height inside the item. With a
// step of 20 and the caret 5 below the bottom edge, 5 / 20 rounds up to one line and the scroll
// drops by 20. Scrolling down makes m_verticalScroll negative.
void KyMenuItemTextInput::ScrollToCaret()
{
    const float y = GetLineY(LineOf(m_caret), m_verticalScroll);
    const float half = m_caretHeight * 0.5f;
    const float step = (m_label != nullptr ? m_label->GetScale().y : 1.0f) * m_lineHeight;
    if (step <= 0.0f)
        return;
    const float itemY = GetWorldPosition().y;
    const float bottom = itemY + GetHalfHeight();
    const float top = itemY - GetHalfHeight();
    if (bottom < y + half)
        m_verticalScroll -= std::ceil((y + half - bottom) / step) * step;
    else if (top > y - half)
        m_verticalScroll += std::ceil((top - (y - half)) / step) * step;
}

// --- editing --------------------------------------------------------------------------

void KyMenuItemTextInput::CharacterThunk(void* self, const char* character, bool* handled)
{
    static_cast<KyMenuItemTextInput*>(self)->OnCharacter(character, handled);
}

void KyMenuItemTextInput::KeyThunk(void* self, uint32_t key, bool* handled)
{
    static_cast<KyMenuItemTextInput*>(self)->OnKey(key, handled);
}

// m_registered keeps the pair of listeners from being added twice. Without an input manager it
// stays false, so the next BeginEditing tries again.
void KyMenuItemTextInput::Register()
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    if (input == nullptr || m_registered)
        return;
    input->m_characterListeners.Add(&CharacterThunk, this);
    input->m_keyDownFilters.Add(&KeyThunk, this);
    m_registered = true;
}

void KyMenuItemTextInput::Unregister()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance())
    {
        input->m_characterListeners.Remove(&CharacterThunk, this);
        input->m_keyDownFilters.Remove(&KeyThunk, this);
    }
}

bool KyMenuItemTextInput::IsModifierDown(uint32_t left, uint32_t right)
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    const PlatformKeyboardInputDevice* keyboard = input != nullptr ? input->GetKeyboard() : nullptr;
    return keyboard != nullptr &&
           (keyboard->GetKeyboardData().IsKeyDown(uint8_t(left)) || keyboard->GetKeyboardData().IsKeyDown(uint8_t(right)));
}

void KyMenuItemTextInput::BeginEditing()
{
    if (m_editing)
        return;
    m_editing = true;
    m_blinkTimer = m_blinkHalfPeriod;
    // The Enter press that opened the field may still be down, and must not commit it or add a
    // line. Tick clears this once the key is up.
    m_enterHeld = true;
    // The label starts at the item's left edge. Its position is in the item's own units, hence the
    // division by the scale, which is skipped at zero.
    if (m_label != nullptr && GetScale().x != 0.0f)
        m_label->SetPosition(-GetHalfWidth() / GetScale().x, m_label->GetPosition().y);
    Register();
    m_editBegin.Invoke();
    // No on-screen keyboard exists on this platform: the request is refused
    // and editing goes on with the physical keyboard.
}

// Ends editing without calling the commit listeners. The text keeps the edits made so far; nothing
// is put back.
void KyMenuItemTextInput::EndEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_blinkTimer = 0.0f;
    Unregister();
    m_editEnd.Invoke();
}

// Like EndEditing, but the commit listeners hear the text before the edit-end listeners run.
// m_editing is cleared first, so a listener that calls Commit or EndEditing again gets no second
// round.
void KyMenuItemTextInput::Commit()
{
    if (!m_editing)
        return;
    m_editing = false;
    m_blinkTimer = 0.0f;
    Unregister();
    m_commit.Invoke(m_text);
    m_editEnd.Invoke();
}

// Takes one character or control code from the keyboard. While editing, each one is marked
// handled, even if it is then refused. Branches that must keep their own caret and selection
// return early; the others fall through to the tail, which clamps the caret, drops the selection
// and rebuilds the lines.
void KyMenuItemTextInput::OnCharacter(const char* character, bool* handled)
{
    if (!m_editing || handled == nullptr || *handled || character == nullptr)
        return;
    *handled = true;
    const uint8_t first = uint8_t(character[0]);
    const bool control = IsModifierDown(kTextInputKeyLeftControl, kTextInputKeyRightControl);
    if (first == 8)
    {
        if (m_charCount > 0)
        {
            if (m_selectionLength > 0)
            {
                DeleteSelection();
            }
            else if (m_caret > 0)
            {
                EraseCharacters(m_caret - 1, m_caret);
                --m_caret;
            }
        }
    }
    else if (first == 10 || first == 13)
    {
        if (!m_enterHeld)
        {
            if (m_multiLine)
            {
                DeleteSelection();
                if (m_byteCount + 1 < 1023 && m_charCount < m_maxChars && InsertBytes(m_caret, "\n", 1, 1))
                {
                    ++m_caret;
                    RebuildLines();
                    ScrollToCaret();
                }
            }
            else
            {
                Commit();
            }
        }
    }
    else if (control && first == 1)
    {
        m_anchor = 0;
        m_caret = m_charCount;
        m_selectionLength = m_charCount;
        return;
    }
    else if (control && first == 3 && m_allowCopy)
    {
        CopySelection();
        return;
    }
    else if (control && first == 24 && m_allowCopy)
    {
        CopySelection();
        DeleteSelection();
        return;
    }
    else if (control && first == 22 && m_allowPaste)
    {
        std::string clip;
        if (PlatformWindow::GetClipboardText(clip))
            PasteText(clip.c_str());
        return;
    }
    else
    {
        // One whole character or nothing: a cut or stray sequence is refused.
        const int32_t bytes = int32_t(strnlen(character, 4));
        // A continuation byte in first place expects 0 bytes, which never matches because at least
        // one is there. 0xE2 0x82 without its third byte has 2 where 3 are expected, and two
        // characters in one string fail in the same way.
        const int32_t expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : first >= 0x80 ? 0 : 1;
        if (bytes == expected && bytes + m_byteCount <= 1022 && m_charCount < m_maxChars &&
            KyMenuUtils::HasGlyph(0, character))
        {
            DeleteSelection();
            if (InsertBytes(m_caret, character, bytes, 1))
            {
                ++m_caret;
                ScrollToCaret();
            }
        }
    }
    m_caret = std::clamp(m_caret, 0, m_charCount);
    m_anchor = m_caret;
    m_selectionLength = 0;
    RebuildLines();
}

void KyMenuItemTextInput::OnKey(uint32_t key, bool* handled)
{
    if (!m_editing || handled == nullptr || *handled)
        return;
    // Left unhandled, unlike the other keys: this Enter still belongs to the press that started
    // editing.
    if (key == kKeyEnter && m_enterHeld)
        return;
    if (key >= kTextInputKeyLeftShift && key <= kTextInputKeyRightControl)
        return;
    *handled = true;
    // Adding 1 picks the Control variant of a move, because RequestMoveCaret numbers them in
    // pairs: 0 and 1 go back by a character or a word, 2 and 3 go to the start of the line or of
    // the text.
    const int32_t word = IsModifierDown(kTextInputKeyLeftControl, kTextInputKeyRightControl) ? 1 : 0;
    switch (key)
    {
    case kKeyEscape: EndEditing(); return;
    case 37: RequestMoveCaret(0 + word); break;
    case 39: RequestMoveCaret(4 + word); break;
    case 36: RequestMoveCaret(2 + word); break;
    case 35: RequestMoveCaret(6 + word); break;
    case 38: RequestMoveCaret(8); break;
    case 40: RequestMoveCaret(9); break;
    case 46:
        if (m_selectionLength > 0)
            DeleteSelection();
        else if (m_caret < m_charCount)
            EraseCharacters(m_caret, m_caret + 1);
        // The erased character may have been a newline, and EraseCharacters leaves the line table
        // alone.
        RebuildLines();
        break;
    default: break;
    }
    // With Shift down the anchor stays where it was, so the selection stretches from it to the
    // moved caret.
    if (IsModifierDown(kTextInputKeyLeftShift, kTextInputKeyRightShift))
    {
        m_selectionLength = std::abs(m_caret - m_anchor);
    }
    else
    {
        m_anchor = m_caret;
        m_selectionLength = 0;
    }
}

// Moves only the caret; the anchor and selection are left to OnKey. Single steps may overshoot the
// text, as the clamp at the end pulls the caret back.
void KyMenuItemTextInput::RequestMoveCaret(int32_t request)
{
    if (!m_editing)
        return;
    // Looking at a character's first byte is enough, since both blanks are single bytes and no
    // byte of a longer character equals them.
    const auto byteAt = [this](int32_t index) { return m_text[ByteOf(index)]; };
    const int32_t line = LineOf(m_caret);
    switch (request)
    {
    case 0: m_caret = std::max(0, m_caret - 1); break;
    // Skips blanks, then the word before them: from the end of "foo bar " the caret stops at 4,
    // before 'b'.
    case 1:
        while (m_caret > 0 && KyTextInputIsBlank(byteAt(m_caret - 1)))
            --m_caret;
        while (m_caret > 0 && !KyTextInputIsBlank(byteAt(m_caret - 1)))
            --m_caret;
        break;
    case 2: m_caret = m_multiLine ? m_lineStarts[size_t(line)] : 0; break;
    case 3: m_caret = 0; break;
    case 4: m_caret = m_caret + 1; break;
    case 5:
    {
        // Goes to the start of the next word. Blanks count only after something else was passed,
        // so from 0 in "  foo bar" the caret skips the leading blanks and "foo" and stops at 6.
        bool passedOther = false;
        bool blankAfterOther = false;
        while (m_caret < m_charCount)
        {
            if (KyTextInputIsBlank(byteAt(m_caret)))
                blankAfterOther = blankAfterOther || passedOther;
            else if (blankAfterOther)
                break;
            else
                passedOther = true;
            ++m_caret;
        }
        break;
    }
    case 6: m_caret = m_multiLine ? LineEnd(line) : m_charCount; break;
    case 7: m_caret = m_charCount; break;
    case 8:
        if (m_lineStarts.size() >= 2 && line > 0)
        {
            // Up and down keep the horizontal position, not the character index: the caret's
            // distance from its line start is measured and looked up on the neighbouring line,
            // where a shorter line gives its end.
            const float x = std::floor(WidthOf(m_lineStarts[size_t(line)], m_caret));
            m_caret = CharAtX(x, m_lineStarts[size_t(line - 1)], LineEnd(line - 1));
        }
        break;
    case 9:
        if (m_lineStarts.size() >= 2 && line + 1 < int32_t(m_lineStarts.size()))
        {
            const float x = std::ceil(WidthOf(m_lineStarts[size_t(line)], m_caret));
            m_caret = CharAtX(x, m_lineStarts[size_t(line + 1)], LineEnd(line + 1));
        }
        break;
    default:
        KyLog(kLogError, g_logChannelDefault, "KyMenuItemTextInput::RequestMoveCaret",
              "Unhandled caret move request: %d", request);
        break;
    }
    // Restarting the blink keeps the caret visible while it moves.
    m_blinkTimer = m_blinkHalfPeriod;
    m_caret = std::clamp(m_caret, 0, m_charCount);
    ScrollToCaret();
}

// Only queues the result under the lock. The text, the caret and the listeners are left for Tick.
void KyMenuItemTextInput::OnKeyboardDone(bool submitted, const char* text)
{
    KyScopedLock lock(m_resultLock);
    m_results.push_back({submitted, text != nullptr ? text : ""});
}

// --- item operations ---------------------------------------------------------------------

void KyMenuItemTextInput::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_editing)
    {
        m_blinkTimer -= dt;
        // The timer runs from plus to minus half a period, and the caret is drawn while it is
        // positive. With a half period of 0.5, a timer just below -0.5 jumps up by 1.0.
        if (m_blinkTimer < -m_blinkHalfPeriod)
            m_blinkTimer += 2.0f * m_blinkHalfPeriod;
    }
    if (m_enterHeld)
    {
        PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
        const PlatformKeyboardInputDevice* keyboard = input != nullptr ? input->GetKeyboard() : nullptr;
        if (keyboard == nullptr || !keyboard->GetKeyboardData().IsKeyDown(uint8_t(kKeyEnter)))
            m_enterHeld = false;
    }
    std::vector<KeyboardResult> results;
    {
        KyScopedLock lock(m_resultLock);
        // The lock is held just for the swap, so the listeners called by Commit and EndEditing run
        // without it.
        results.swap(m_results);
    }
    for (const KeyboardResult& result : results)
    {
        if (!result.m_submitted)
        {
            EndEditing();
            continue;
        }
        // At most the maximum characters' bytes less the terminator, cut on a
        // character boundary.
        const size_t limit = size_t(std::max(0, std::min(m_maxChars - 1, kMaxTextBytes)));
        const size_t bytes = KyTextInputCutBytes(result.m_text.c_str(), result.m_text.size(), limit);
        std::memcpy(m_text, result.m_text.c_str(), bytes);
        m_text[bytes] = '\0';
        Recount();
        m_caret = m_anchor = m_selectionLength = 0;
        RebuildLines();
        Commit();
    }
}

void KyMenuItemTextInput::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_label == nullptr)
    {
        KyMenuItem::Render(renderer, context);
        return;
    }
    const float scaleX = GetScale().x != 0.0f ? GetScale().x : 1.0f;
    const float halfWidth = GetHalfWidth();
    const int32_t caretLine = LineOf(m_caret);
    const int32_t lineStart = m_lineStarts[size_t(caretLine)];
    const float caretX = WidthOf(lineStart, m_caret);
    if (m_editing)
    {
        // Keep the caret inside the item.
        const float offset = scaleX * m_label->GetPosition().x + caretX;
        float labelX = m_label->GetPosition().x;
        if (offset < -halfWidth)
            labelX += (-halfWidth - offset) / scaleX;
        else if (offset >= halfWidth)
            labelX += (halfWidth - offset) / scaleX;
        m_label->SetPosition(labelX, m_label->GetPosition().y);
    }
    m_label->SetText(GetShownText().c_str());
    if (m_multiLine)
    {
        const float labelScaleY = m_label->GetScale().y != 0.0f ? m_label->GetScale().y : 1.0f;
        // Lines up the top of the text with the top of the item. The double negation rounds half
        // the text height up: 3 lines of 21 give 32, and an item 200 high at scale 1 and no scroll
        // gives 32 - 100 = -68.
        const float y = -std::floor(-(float(m_lineStarts.size()) * m_lineHeight) * 0.5f) -
                        GetHeight() * GetWorldScale().y / (2.0f * labelScaleY) + m_verticalScroll / labelScaleY;
        m_label->SetPosition(m_label->GetPosition().x, y);
    }
    const bool clip = context != nullptr;
    if (clip)
    {
        const Math::KyVector3& position = GetWorldPosition();
        // The field's box, a pixel and a half wider so that the caret at its
        // right edge shows.
        KyMenuUtils::PushWorldRectScissor(context, position.x - halfWidth, position.y - GetHalfHeight(),
                                          position.x + halfWidth, position.y + GetHalfHeight(), 1.5f, 0.5f);
    }
    // Draws the label first, so selection and caret are laid over the text, still inside the
    // scissor.
    KyMenuItem::Render(renderer, context);
    if (m_editing && context != nullptr)
    {
        const float labelLeft = m_label->GetWorldPosition().x;
        if (m_selectionLength > 0)
        {
            const int32_t lo = std::min(m_caret, m_anchor);
            const int32_t hi = std::max(m_caret, m_anchor);
            const int32_t first = m_multiLine ? 0 : caretLine;
            const int32_t last = m_multiLine ? int32_t(m_lineStarts.size()) - 1 : caretLine;
            for (int32_t line = first; line <= last; ++line)
            {
                const int32_t start = m_lineStarts[size_t(line)];
                const int32_t end = LineEnd(line);
                // Lines outside the selection are skipped, the others clipped to it. Selecting 1
                // to 4 in "ab\ncd" draws 1 to 2 on the first line and 3 to 4 on the second.
                if (hi < start || lo > end)
                    continue;
                const float left = labelLeft + WidthOf(start, std::max(lo, start));
                const float right = labelLeft + WidthOf(start, std::min(hi, end));
                const float y = GetLineY(line, m_verticalScroll);
                KyRenderUtils::DrawRect(context, left, y - m_caretHeight * 0.5f, right - left, m_caretHeight,
                                        kTextInputSelectionColour);
            }
        }
        if (m_blinkTimer > 0.0f)
        {
            const float y = GetLineY(caretLine, m_verticalScroll);
            KyRenderUtils::DrawRect(context, labelLeft + caretX - m_caretWidth * 0.5f, y - m_caretHeight * 0.5f,
                                    m_caretWidth, m_caretHeight, 0xFFFFFFFFu);
        }
    }
    if (clip)
        context->PopScissorState();
}

// The label pointer is dropped before the base class tears the item down; the methods that test it
// fall back from then on. Unregistering here makes the destructor's call a no-op.
void KyMenuItemTextInput::Destroy()
{
    m_label = nullptr;
    Unregister();
    KyMenuItem::Destroy();
}

bool KyMenuItemTextInput::OnAcceptSelection(int32_t)
{
    BeginEditing();
    return true;
}

// Claims navigation while editing, when the arrow keys move the caret instead.
bool KyMenuItemTextInput::OnNavigate(int32_t, int32_t) { return m_editing; }

// Losing a user's focus ends editing without a commit.
void KyMenuItemTextInput::RemoveFocusUser(int32_t user)
{
    EndEditing();
    KyMenuItem::RemoveFocusUser(user);
}

// Scrolls by amount lines, only while editing a multi-line field whose text is taller than the
// item and with the pointer over it.
bool KyMenuItemTextInput::OnScroll(int32_t, float amount)
{
    if (!m_editing || !m_multiLine)
        return false;
    const float step = GetWorldScale().y * m_lineHeight;
    const float content = float(m_lineStarts.size()) * step;
    if (GetHeight() >= content || (amount > 0.0f && m_verticalScroll >= 0.0f))
        return false;
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (menus == nullptr)
        return false;
    const KyMenuPointerState& pointer = menus->GetSharedPad().GetPointer();
    if (!ContainsPoint(PointerToItemSpace(pointer.m_x, pointer.m_y)))
        return false;
    // Scrolling down stops when the last line reaches the bottom: 10 lines of 20 in an item 100
    // high can go no lower than -100.
    if (amount > 0.0f)
        m_verticalScroll += amount * step;
    else if (amount < 0.0f)
        m_verticalScroll = std::max(m_verticalScroll + amount * step, -(content - GetHeight()));
    return true;
}

void KyMenuItemTextInput::FocusForUser(int32_t user)
{
    KyMenuBase* menu = GetMenu();
    if (menu != nullptr && menu->GetRootView() != nullptr)
        menu->GetRootView()->FocusItem(this, user);
}

bool KyMenuItemTextInput::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (!IsEnabled() || !ContainsPoint(PointerToItemSpace(event.m_x, event.m_y)))
        return false;
    // Focus is settled before editing begins, since RemoveFocusUser ends editing. A tap during
    // editing leaves the focus alone, and BeginEditing then returns at once.
    if (!m_editing)
        FocusForUser(user);
    OnAcceptSelection(user);
    return true;
}

bool KyMenuItemTextInput::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if (!IsEnabled() || (IsFocusedBy(user) && !IsPerUserFocus()))
        return false;
    if (!ContainsPoint(PointerToItemSpace(event.m_x, event.m_y)))
        return false;
    FocusForUser(user);
    return true;
}

// Selects text by dragging. Phase 0 starts inside the item and sets both caret and anchor, phase 1
// moves only the caret so the selection grows from the anchor, and phase 2 ends the drag. It
// returns false even when it has acted.
bool KyMenuItemTextInput::OnGestureLongPress(int32_t user, const KyInputEvent& event)
{
    const Math::KyVector2 point = PointerToItemSpace(event.m_x, event.m_y);
    if (event.m_phase == 0)
    {
        if (!ContainsPoint(point))
            return false;
        if (!m_editing)
        {
            FocusForUser(user);
            BeginEditing();
        }
        m_dragging = true;
        const int32_t at = CharAtPoint(point);
        if (at >= 0)
            m_caret = m_anchor = at;
        m_blinkTimer = m_blinkHalfPeriod;
        m_selectionLength = 0;
    }
    else if (event.m_phase == 1 && m_dragging)
    {
        // Outside the text rows this is -1 and the selection keeps its last extent.
        const int32_t at = CharAtPoint(point);
        if (at >= 0)
        {
            m_caret = at;
            m_selectionLength = std::abs(m_caret - m_anchor);
        }
    }
    else if (event.m_phase == 2)
    {
        m_dragging = false;
    }
    return false;
}
