/*
 * Asks for a line of text on a panel and tells its listeners once per showing whether the text was
 * accepted or cancelled. OnEnter turns the stored prompt keys into label texts and starts the
 * editing; the field's commit callback then records the text, and its edit-end callback picks the
 * listener list and closes the menu. The OK and Cancel glyphs take the same path as the accept and
 * back actions. OnExit finishes with Reset, so prompts, owner mode and listeners have to be set
 * anew for each showing.
 */
#include "game/menus/KyTextInputMenu.h"

#include <algorithm>

#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
constexpr float kLineMaxWidth = 490.0f;
constexpr float kGlyphLabelMaxWidth = 130.0f;
constexpr float kSecondLineOffset = 20.0f;
constexpr float kInputWidth = 400.0f;
constexpr float kInputHeight = 32.0f;

Math::KyVector3 TextInputAnchor(const KyMenuItemImage* panel, const char* name)
{
    // Returned as constructed when the panel, its clip or the named anchor is missing. Otherwise
    // it is a world position, so it is current only once the panel has been moved to its place.
    Math::KyVector3 at;
    KyMovieClipObject* clip = panel != nullptr ? panel->GetClip() : nullptr;
    if (clip != nullptr)
    {
        const KyMovieClipRef anchor = clip->GetChildByName(name);
        if (anchor.IsValid())
            anchor.GetWorldPosition(at);
    }
    return at;
}
}  // namespace

KyTextInputMenu::KyTextInputMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus)
{
    KyMenuBase::SetInputMode(kInputSharedDevices);
    m_panel = new KyMenuItemImage("ui.savename");
    AddItem(m_panel);
    m_input = new KyMenuItemTextInput(false, true, true, true, "");
    // The field is the panel's input box: the text (and the caret) start at
    // its left edge and stay inside it.
    m_input->SetWidth(kInputWidth);
    m_input->SetHeight(kInputHeight);
    const Math::KyVector3 upperLeft = TextInputAnchor(m_panel, "inputname_ul");
    const Math::KyVector3 lowerRight = TextInputAnchor(m_panel, "inputname_lr");
    if (lowerRight.x > upperLeft.x && lowerRight.y > upperLeft.y)
    {
        // The measured size replaces the default 400 by 32 only when the lower right anchor lies
        // beyond the upper left one on both axes, so a zero or negative size does not reach the
        // field. The difference does not depend on where the panel stands.
        m_input->SetWidth(lowerRight.x - upperLeft.x);
        m_input->SetHeight(lowerRight.y - upperLeft.y);
    }
    m_input->GetCommitListeners().Add(&KyTextInputMenu::OnInputCommitted, this);
    m_input->GetEditEndListeners().Add(&KyTextInputMenu::OnInputEnded, this);
    AddItem(m_input);
    m_line1 = new KyMenuItemLabel();
    m_line1->SetMaxWidth(kLineMaxWidth);
    AddItem(m_line1);
    m_line2 = new KyMenuItemLabel();
    m_line2->SetMaxWidth(kLineMaxWidth);
    AddItem(m_line2);
    m_okGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_okGlyph->SetTextKey("ksiOK");
    m_okGlyph->SetMaxWidth(kGlyphLabelMaxWidth);
    m_okGlyph->SetTapCallback(&KyTextInputMenu::OnOkGlyph, this);
    AddItem(m_okGlyph);
    m_cancelGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuBack, 0, nullptr, nullptr);
    m_cancelGlyph->SetTextKey("ksiCancel");
    m_cancelGlyph->SetMaxWidth(kGlyphLabelMaxWidth);
    m_cancelGlyph->SetLabelAlignment(0);
    m_cancelGlyph->SetTapCallback(&KyTextInputMenu::OnCancelGlyph, this);
    AddItem(m_cancelGlyph);
    // Passes the limit on to the field, so m_input has to exist by now.
    SetMaxLength(kMaxLength);
}

void KyTextInputMenu::SetPrompt(const char* promptKey) { SetPromptLines(promptKey, nullptr, nullptr); }

void KyTextInputMenu::SetPromptLines(const char* promptKey, const char* line1Key, const char* line2Key)
{
    // Null is stored as an empty string, which OnEnter reads as "not set". SetPrompt relies on
    // this to clear the two lines of an earlier prompt.
    m_promptKey = promptKey != nullptr ? promptKey : "";
    m_line1Key = line1Key != nullptr ? line1Key : "";
    m_line2Key = line2Key != nullptr ? line2Key : "";
}

void KyTextInputMenu::SetMaxLength(uint32_t length)
{
    m_maxLength = length;
    // The field takes at most kMaxLength characters, while m_maxLength keeps the number that was
    // asked for; GetInputMaxLength reports the field's limit.
    m_input->SetMaxCharacters(int32_t(std::min(length, kMaxLength)));
}

uint32_t KyTextInputMenu::GetInputMaxLength() const { return uint32_t(m_input->GetMaxCharacters()); }

void KyTextInputMenu::SetOwner(int32_t localSlot)
{
    // Holds until Reset goes back to shared devices when the menu exits.
    KyMenuBase::SetInputMode(kInputOwnerUser);
    SetOwnerUser(localSlot);
}

const char* KyTextInputMenu::GetLine1Text() const { return m_line1->GetText(); }
const char* KyTextInputMenu::GetLine2Text() const { return m_line2->GetText(); }

void KyTextInputMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // One line: the prompt. Two: the two lines under it.
    if (m_line2Key.IsEmpty())
    {
        m_line1->SetTextKey(m_promptKey.CStr());
        m_line2->SetText("");
    }
    else
    {
        // The second line's key decides on the two-line form; if the first line has no key, the
        // prompt takes its place.
        m_line1->SetTextKey(m_line1Key.IsEmpty() ? m_promptKey.CStr() : m_line1Key.CStr());
        m_line2->SetTextKey(m_line2Key.CStr());
    }
    // Both flags are cleared before editing begins, so the outcome of an earlier showing cannot
    // count for this one.
    m_committed = false;
    m_ended = false;
    m_input->SetText(m_text.CStr());
    m_input->BeginEditing();
    // Comes after the texts are set, because the spacing depends on whether the second line is
    // empty.
    Layout();
}

void KyTextInputMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // Repeated on each tick so that the panel and its items follow the menu camera.
    Layout();
}

void KyTextInputMenu::Layout()
{
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // Without a camera the panel goes to the middle of the 1280 by 720 menu area.
    const float x = camera != nullptr ? camera->GetPositionX() : 640.0f;
    const float y = camera != nullptr ? camera->GetPositionY() : 360.0f;
    // The panel moves first: the anchors read below are world positions on it and would otherwise
    // be those of the last layout.
    m_panel->SetPosition(x, y);
    const Math::KyVector3 instructions = TextInputAnchor(m_panel, "instructions");
    const Math::KyVector3 upperLeft = TextInputAnchor(m_panel, "inputname_ul");
    const Math::KyVector3 lowerRight = TextInputAnchor(m_panel, "inputname_lr");
    const bool two = m_line2->GetText() != nullptr && m_line2->GetText()[0] != '\0';
    // With the anchor at y 300, a single line stands at 300 and two lines stand at 280 and 320.
    m_line1->SetPosition(instructions.x, instructions.y - (two ? kSecondLineOffset : 0.0f));
    m_line2->SetPosition(instructions.x, instructions.y + kSecondLineOffset);
    // The field is placed by the midpoint of its box: anchors at x 200 and 600 put it at 400.
    m_input->SetPosition((upperLeft.x + lowerRight.x) * 0.5f, (upperLeft.y + lowerRight.y) * 0.5f);
    const Math::KyVector3 ok = TextInputAnchor(m_panel, "okprompt");
    const Math::KyVector3 cancel = TextInputAnchor(m_panel, "cancelprompt");
    m_okGlyph->SetPosition(ok.x, ok.y);
    m_cancelGlyph->SetPosition(cancel.x, cancel.y);
}

void KyTextInputMenu::OnInputCommitted(void* self, const char* text)
{
    auto* menu = static_cast<KyTextInputMenu*>(self);
    menu->m_text = text != nullptr ? text : "";
    // Only notes the commit. The listeners are told in OnInputEnded, which has to find this flag
    // already set to report an acceptance.
    menu->m_committed = true;
}

void KyTextInputMenu::OnInputEnded(void* self)
{
    auto* menu = static_cast<KyTextInputMenu*>(self);
    if (menu->m_ended)
        return;
    // Set before the listeners run, so if one of them ends the editing again, that call returns
    // above and nobody is told twice.
    menu->m_ended = true;
    // Exactly one of the two lists hears how this showing ended.
    if (menu->m_committed)
        menu->m_acceptListeners.Invoke(menu->m_text.CStr());
    else
        menu->m_cancelListeners.Invoke();
    // Closing comes last because it can lead to OnExit, whose Reset clears the lists just used.
    menu->Close();
}

bool KyTextInputMenu::OnAcceptSelection(int32_t)
{
    m_text = m_input->GetText();
    m_input->Commit();
    Close();
    return true;
}

bool KyTextInputMenu::OnBack(int32_t)
{
    // Ends the editing without a commit, so OnInputEnded finds m_committed false and tells the
    // cancel listeners.
    m_input->EndEditing();
    Close();
    return true;
}

bool KyTextInputMenu::OnOkGlyph(void* self, int32_t user) { return static_cast<KyTextInputMenu*>(self)->OnAcceptSelection(user); }
bool KyTextInputMenu::OnCancelGlyph(void* self, int32_t user) { return static_cast<KyTextInputMenu*>(self)->OnBack(user); }

void KyTextInputMenu::Close()
{
    // The check lets several paths close the same showing: OnInputEnded may already have removed
    // the menu when OnAcceptSelection or OnBack calls this.
    if (m_menus != nullptr && m_menus->IsMenuActive(m_menuName.CStr()))
        m_menus->RemoveMenu(m_menuName.CStr());
}

void KyTextInputMenu::Reset()
{
    // Clears what belongs to one showing. m_text and the maximum length stay, and OnEnter offers
    // m_text as the starting text.
    m_promptKey = "";
    m_line1Key = "";
    m_line2Key = "";
    KyMenuBase::SetInputMode(kInputSharedDevices);
    m_acceptListeners.Clear();
    m_cancelListeners.Clear();
}

void KyTextInputMenu::OnExit(const char* nextState)
{
    // An input still being edited when the menu goes ends without a commit.
    if (m_input->IsEditing())
        m_input->EndEditing();
    KyMenuBase::OnExit(nextState);
    // Must follow the end of editing above, or the cancel listeners would be gone before they
    // could be told.
    Reset();
}
