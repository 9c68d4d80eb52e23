// The report form: its widgets on "report.form", their marks, and the input
// around the form's top row.
#include "game/menus/KyFeedbackMenu.h"

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyFeedbackMenuItems.h"
#include "game/menus/KyGameMenuItemPrompt.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/mission/hud/IKyPromptBox.h"

namespace
{
// Runs the report form by pairing a still clip with separate widgets that lie over its parts. The
// constructor builds the widgets and hooks their listeners, and OnEnter resets them for a new
// showing. From then on Tick places them around the camera and derives the marks, hints and send
// state from what the widgets hold, so input handlers mostly change focus, text or the chosen
// frame and leave the drawing to the next tick. The chosen report type is stored nowhere but in
// the current frame of "choice0". Leaving goes through a confirm prompt whose answer comes back to
// a static handler.
constexpr float kBoxScale = 0.75f;
constexpr int32_t kLineLimit = 64;
constexpr int32_t kTextLimit = 512;
constexpr float kSubmitX = -2.0f;
constexpr float kSubmitY = 276.0f;
// Half extents, because Layout builds the hit bounds outwards from the centre. They also give the
// button's size: 2 x 274 = 548 wide, and 2 x 35.5 = 71 high, which the constructor writes as a
// plain 71.
constexpr float kSubmitHalfWidth = 274.0f;
constexpr float kSubmitHalfHeight = 35.5f;
constexpr int32_t kCategoryDepth = 100;
// These frames of "choice0" double as the record of the chosen type: the focus handlers and
// UpdateMarks read the current frame back and compare it with them.
constexpr int32_t kFrameBug = 1;
constexpr int32_t kFrameFeedback = 2;
constexpr uint32_t kFormWordsColour = 0xFFFFFFFFu;
constexpr uint32_t kFormHintColour = 0x8A98A4FFu;
constexpr int32_t kAlignStart = 1;
constexpr int32_t kAlignCentre = KyScreenFontRenderDelegate::kAlignCentre;

// The values are compared with the plain integer that OnNavigate receives, so they have to stay
// equal to the direction codes the menu system sends.
enum Direction : int32_t
{
    kUp = 0,
    kDown = 1,
    kLeft = 2,
    kRight = 3,
};

// Gives an empty reference when the form or its clip is absent. Callers chain calls on the result
// without testing it, except AttachFormTexts, which looks its anchors up itself.
KyMovieClipRef FormChild(const KyMenuItemImage* form, const char* name)
{
    KyMovieClipObject* clip = form != nullptr ? form->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName(name) : KyMovieClipRef();
}

// A missing box counts as filled, so it can't hold back the send state. An existing box counts as
// filled from its first character, and blanks count too.
bool HasText(const KyMenuItemTextInput* box)
{
    return box == nullptr || (box->GetText() != nullptr && box->GetText()[0] != '\0');
}

// The width and height are given before scaling: at 0.75 the 570 x 223 text box covers about 427 x
// 167 on the form.
KyMenuItemTextInput* MakeBox(bool multiLine, float width, float height, int32_t limit)
{
    auto* box = new KyMenuItemTextInput(multiLine, true, true, true, "");
    // A box takes the focus on the way down the form, and its mark shows it.
    box->SetItemFlag(KyMenuItem::kItemFocusable, true);
    box->SetWidth(width);
    box->SetHeight(height);
    box->SetMaxCharacters(limit);
    box->SetScale(kBoxScale, kBoxScale);
    return box;
}
}  // namespace

// The row order is the index that GetFormText takes, and m_formTexts runs parallel to it. An
// anchor is a dotted path down from the form's clip, so renaming a child there loses the words
// without stopping the form.
const KyFeedbackMenu::FormText KyFeedbackMenu::kFormTexts[kFormTextCount] = {
    {"choice0.bugtxt", "ksiFeedbackTypeBug", kFormWordsColour, 0.7f, kAlignCentre},
    {"choice0.feedbacktxt", "ksiFeedbackTypeFeedback", kFormWordsColour, 0.7f, kAlignCentre},
    {"choice1.categorytxt", "ksiFeedbackCategoryHint", kFormHintColour, 0.6f, kAlignStart},
    {"greytxt0.hint", "ksiFeedbackSummaryHint", kFormHintColour, 0.6f, kAlignStart},
    {"greytxt1.hint", "ksiFeedbackDetailsHint", kFormHintColour, 0.6f, kAlignStart},
    {"greytxt2.hint", "ksiFeedbackContactHint", kFormHintColour, 0.6f, kAlignStart},
    {"submit.submittxt", "ksiFeedbackSend", kFormWordsColour, 0.8f, kAlignCentre},
};

KyFeedbackMenu::KyFeedbackMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_menus(menus)
{
    KyMenuBase::SetInputMode(kInputSharedDevices);
    // The form, with every part the menu drives at its resting frame.
    // The form holds its one frame: a playing clip would place its children
    // again as it loops, undoing the marks the menu shows and hides.
    m_form = new KyMenuItemImage("report.form", 1);
    // The form has to exist before this point, since the references used below are looked up in
    // its clip.
    KyMovieClipRef choice0 = FormChild(m_form, "choice0");
    choice0.GotoFrame(kFrameBug, true);
    choice0.GetChild("highlight").SetVisible(false);
    FormChild(m_form, "close").GotoFrame(1, true);
    KyMovieClipRef choice1 = FormChild(m_form, "choice1");
    choice1.GotoFrame(1, true);
    choice1.GetChild("greytxt0").GotoFrame(1, true);
    FormChild(m_form, "greytxt0").GotoFrame(1, true);
    FormChild(m_form, "greytxt1").GotoFrame(1, true);
    KyMovieClipRef submit = FormChild(m_form, "submit");
    submit.GotoFrame(1, true);
    // Frame 1 is the open state of a requirement mark. UpdateMarks moves a mark to frame 2 when
    // its field is filled and back again when it is emptied.
    for (const char* req : {"req0", "req1", "req2"})
        submit.GetChild(req).GotoFrame(1, true);

    m_lineBox1 = MakeBox(false, 467.0f, 26.0f, kLineLimit);
    m_textBox = MakeBox(true, 570.0f, 223.0f, kTextLimit);
    m_lineBox2 = MakeBox(false, 316.0f, 26.0f, kLineLimit);

    m_closeButton = new KyMenuItemInternalButton();
    // The close control draws nothing new: it takes over the form's own "close" clip, and Layout
    // later copies that clip's world bounds into its hit area.
    m_closeButton->SetClipRef(FormChild(m_form, "close"));
    m_closeButton->GetAcceptedListeners().Add(&KyFeedbackMenu::OnCloseAccepted, this);

    // The submit area is an invisible button over the form's "submit" clip.
    m_submitButton = new KyMenuItemButton("");
    m_submitButton->SetVisualState(KyMenuItemButton::kStateNormal);
    m_submitButton->SetEnabled(true);
    m_submitButton->SetWidth(2.0f * kSubmitHalfWidth);
    m_submitButton->SetHeight(71.0f);
    m_submitButton->GetAcceptedListeners().Add(&KyFeedbackMenu::OnSubmitAccepted, this);

    m_bugButton = new KyBugButtonMenuItem(menus);
    // Four x, y pairs around the "choice0" clip. The edge shared with the feedback button slants:
    // here it runs from x 16 at the top to -16 at the bottom, there from 24 to -8, which leaves a
    // gap of 8 all the way down. Change both sets together or the areas overlap.
    m_bugButton->SetCorners(-246.0f, -76.0f, 16.0f, -76.0f, -16.0f, 76.0f, -246.0f, 76.0f);
    m_bugButton->SetAnchorClip(choice0);
    m_bugButton->GetAcceptedListeners().Add(&KyFeedbackMenu::OnBugAccepted, this);
    m_bugButton->GetFocusListeners().Add(&KyFeedbackMenu::OnBugFocus, this);
    m_feedbackButton = new KyBugButtonMenuItem(menus);
    m_feedbackButton->SetCorners(24.0f, -76.0f, 265.0f, -76.0f, 265.0f, 76.0f, -8.0f, 76.0f);
    m_feedbackButton->SetAnchorClip(choice0);
    m_feedbackButton->GetAcceptedListeners().Add(&KyFeedbackMenu::OnFeedbackAccepted, this);
    m_feedbackButton->GetFocusListeners().Add(&KyFeedbackMenu::OnFeedbackFocus, this);

    m_category = new KyFeedbackCategoryMenuItem(menus);
    // The category item drives the form's own "choice1" clip, which also carries the anchor of the
    // category hint.
    m_category->SetClip(choice1);

    AddItem(m_form);
    AddItem(m_closeButton);
    AddItem(m_bugButton);
    AddItem(m_feedbackButton);
    // In the root view's focus order after the report types, drawn above
    // the boxes below it (its open list lies over them).
    m_category->SetDepth(kCategoryDepth);
    AddItem(m_category);
    AddItem(m_lineBox1);
    AddItem(m_textBox);
    AddItem(m_lineBox2);
    AddItem(m_submitButton);
    AttachFormTexts();
}

// The words drawn on the form's anchors; they show and hide with their
// anchors (a hint's placeholder clip hides it once its box is edited or
// holds text, the category box's frame of a chosen category its hint).
void KyFeedbackMenu::AttachFormTexts()
{
    KyMovieClipObject* clip = m_form != nullptr ? m_form->GetClip() : nullptr;
    for (int32_t i = 0; i < kFormTextCount; ++i)
    {
        // A row whose anchor isn't found is skipped and its slot stays null, so the later rows
        // keep their index.
        const KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kFormTexts[i].anchor) : KyMovieClipRef();
        if (!anchor.IsValid())
            continue;
        auto* text = new KyScreenFontRenderDelegate();
        text->SetStyle(0, kFormTexts[i].colour, 1.0f, kFormTexts[i].alignment, 0x000000FFu, 0.0f);
        text->SetUniformScale(kFormTexts[i].scale);
        text->SetText(kFormTexts[i].key, true);
        text->SetTarget(anchor.GetClip());
        m_formTexts[size_t(i)] = text;
    }
}

void KyFeedbackMenu::ReleaseFormTexts()
{
    // The loop variable is a reference to the slot, so the null written at the end lands in the
    // array and a second call finds nothing to delete. Each text is taken off its clip before it
    // is deleted.
    for (KyScreenFontRenderDelegate*& text : m_formTexts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    }
}

void KyFeedbackMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Submit refuses while this flag is set, so a menu object that is shown again must clear it
    // here to accept another report.
    m_submitted = false;
    for (KyMenuItemTextInput* box : {m_lineBox1, m_textBox, m_lineBox2})
        box->SetText("");
    m_category->Reset();
    FormChild(m_form, "submit").GotoFrame(1, true);
    // The form starts from "bug" whatever was asked for, which also closes a category list left
    // open.
    Choose(kFrameBug);
    Layout();
    if (m_initialReportType == 1)
    {
        // The frame is chosen before the focus moves. OnFeedbackFocus then sees frame 2 as already
        // chosen and leaves the highlight hidden. The other way round it would see frame 1 and
        // show it.
        Choose(kFrameFeedback);
        FocusFor(0, m_feedbackButton, true);
    }
    else
        FocusFor(0, m_bugButton, true);
}

void KyFeedbackMenu::OnExit(const char* nextState)
{
    // Cut the prompt's link first, so that an answer can't arrive for a form that is on its way
    // out.
    ForgetPrompt();
    EndEditing();
    KyMenuBase::OnExit(nextState);
    KyMenuBase::SetInputMode(kInputSharedDevices);
    // The requested type lasts for one showing. Without a new SetInitialReportType the next one
    // opens on "bug".
    m_initialReportType = -1;
}

// Without a user manager a request for every user falls back to the one user given.
void KyFeedbackMenu::FocusFor(int32_t user, KyMenuItem* item, bool everyUser)
{
    if (everyUser && m_users != nullptr)
        EnableAllUsersAndFocus(item);
    else
        EnableUserAndFocus(item, user);
}

// The highlight marks a focused type that is not the chosen one, so it goes away as soon as a
// choice is made. UpdateMarks shows "ikNode_1" for the chosen and focused type instead.
void KyFeedbackMenu::Choose(int32_t frame)
{
    KyMovieClipRef choice0 = FormChild(m_form, "choice0");
    choice0.GotoFrame(uint16_t(frame), true);
    choice0.GetChild("highlight").SetVisible(false);
    if (m_category->IsOpen())
        m_category->OnBack(0);
}

void KyFeedbackMenu::OnBugAccepted(void* self, int32_t) { static_cast<KyFeedbackMenu*>(self)->Choose(kFrameBug); }
void KyFeedbackMenu::OnFeedbackAccepted(void* self, int32_t)
{
    static_cast<KyFeedbackMenu*>(self)->Choose(kFrameFeedback);
}

// Example: with feedback chosen (frame 2), focus on the bug button shows the highlight and losing
// focus hides it. With bug chosen (frame 1) neither event touches it, so the feedback button's
// handler alone controls it then.
void KyFeedbackMenu::OnBugFocus(void* self, bool focused)
{
    KyMovieClipRef choice0 = FormChild(static_cast<KyFeedbackMenu*>(self)->m_form, "choice0");
    if (choice0.GetCurrentFrame() != kFrameBug)
        choice0.GetChild("highlight").SetVisible(focused);
}

void KyFeedbackMenu::OnFeedbackFocus(void* self, bool focused)
{
    KyMovieClipRef choice0 = FormChild(static_cast<KyFeedbackMenu*>(self)->m_form, "choice0");
    if (choice0.GetCurrentFrame() != kFrameFeedback)
        choice0.GetChild("highlight").SetVisible(focused);
}

void KyFeedbackMenu::Layout()
{
    // The form sits at the menu camera's centre (the view's without one); the
    // boxes and the submit area keep their places on it.
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // Without a camera the centre is 640, 360, half of the 1280 x 720 view given to the base
    // class.
    const float x = camera != nullptr ? camera->GetPositionX() : 640.0f;
    const float y = camera != nullptr ? camera->GetPositionY() : 360.0f;
    m_form->SetPosition(x, y);
    m_lineBox1->SetPosition(x + 50.0f, y - 100.0f);
    m_textBox->SetPosition(x - 2.0f, y + 64.0f);
    m_lineBox2->SetPosition(x + 126.0f, y + 200.0f);
    m_submitButton->SetPosition(x + kSubmitX, y + kSubmitY);
    KyBounds2D close;
    // If the clip gives no bounds, the close button keeps the hit area it had.
    if (KyMenuUtils::GetClipWorldBounds(FormChild(m_form, "close"), close))
        m_closeButton->SetHitBounds(close);
    KyBounds2D submit;
    // With the centre at 640, 360 this gives 364 to 912 across and 600.5 to 671.5 down. The area
    // follows the camera because it is worked out again on each tick.
    submit.m_left = x + kSubmitX - kSubmitHalfWidth;
    submit.m_right = x + kSubmitX + kSubmitHalfWidth;
    submit.m_top = y + kSubmitY - kSubmitHalfHeight;
    submit.m_bottom = y + kSubmitY + kSubmitHalfHeight;
    submit.m_valid = true;
    m_submitButton->SetHitBounds(submit);
}

void KyFeedbackMenu::UpdateMarks()
{
    KyMovieClipRef submit = FormChild(m_form, "submit");
    // Category numbers from 0 up are real choices and a negative one means none. This mark
    // therefore shows that a category was picked, although sending doesn't depend on it.
    submit.GetChild("req0").GotoFrame(m_category->GetCategory() >= 0 ? 2 : 1, true);
    submit.GetChild("req1").GotoFrame(HasText(m_lineBox1) ? 2 : 1, true);
    submit.GetChild("req2").GotoFrame(HasText(m_textBox) ? 2 : 1, true);
    // A hint gives way when editing starts, before the first character, and returns if the box is
    // left empty. The third hint is switched by visibility instead of by frame.
    FormChild(m_form, "greytxt0").GotoFrame(HasText(m_lineBox1) || m_lineBox1->IsEditing() ? 2 : 1, true);
    FormChild(m_form, "greytxt1").GotoFrame(HasText(m_textBox) || m_textBox->IsEditing() ? 2 : 1, true);
    FormChild(m_form, "greytxt2").SetVisible(!HasText(m_lineBox2) && !m_lineBox2->IsEditing());
    // The category is not needed to send a report.
    const bool ready = HasText(m_lineBox1) && HasText(m_textBox);
    submit.GotoFrame(ready ? 2 : 1, true);
    submit.GetChild("highlight").SetVisible(ready && m_submitButton->IsFocused());
    // The state is passed on only when it changes, not on every tick. OnNavigate and OnNextWidget
    // read it to decide whether the send button can be reached.
    if (ready != m_submitButton->IsEnabled())
        m_submitButton->SetEnabled(ready);
    KyMovieClipRef choice0 = FormChild(m_form, "choice0");
    const uint16_t chosen = choice0.GetCurrentFrame();
    choice0.GetChild("ikNode_1").SetVisible((chosen == kFrameBug && m_bugButton->IsFocused()) ||
                                            (chosen == kFrameFeedback && m_feedbackButton->IsFocused()));
    // The two arrays are matched by position, so an item and its highlight name must move
    // together.
    const KyMenuItem* marked[] = {m_category, m_lineBox1, m_textBox, m_lineBox2};
    const char* marks[] = {"highlight0", "highlight1", "highlight2", "highlight3"};
    for (int32_t i = 0; i < 4; ++i)
        FormChild(m_form, marks[i]).SetVisible(marked[i]->IsFocused());
}

void KyFeedbackMenu::Tick(float dt)
{
    // The base class runs first, so the layout and marks below use the state it leaves for this
    // tick.
    KyMenuBase::Tick(dt);
    Layout();
    UpdateMarks();
}

void KyFeedbackMenu::EndEditing()
{
    for (KyMenuItemTextInput* box : {m_lineBox1, m_textBox, m_lineBox2})
        box->EndEditing();
}

void KyFeedbackMenu::Close()
{
    // The check makes a repeated close do nothing once the menu is no longer active.
    if (m_menus != nullptr && m_menus->IsMenuActive(kMenuName))
        m_menus->RemoveMenu(kMenuName);
}

void KyFeedbackMenu::OnSubmitAccepted(void* self, int32_t user) { static_cast<KyFeedbackMenu*>(self)->Submit(user); }

void KyFeedbackMenu::Submit(int32_t user)
{
    // A refusal leaves any editing as it was, because this test comes before EndEditing.
    if (m_form == nullptr || m_submitted)
    {
        PlaySound(KyMenuUtils::kSoundRefused, user);
        return;
    }
    EndEditing();
    // Without the resource creator, whose worker carries the upload, the form closes and no report
    // is made.
    if (KyAsyncResourceCreator::PeekInstance() == nullptr)
    {
        Close();
        return;
    }
    SubmitReport();
}

void KyFeedbackMenu::OnCloseAccepted(void* self, int32_t) { static_cast<KyFeedbackMenu*>(self)->ShowConfirmExitPrompt(); }

bool KyFeedbackMenu::ShowPrompt(const char* const* lines, int32_t buttonMode, int32_t kind,
                                void (*answer)(void*, int32_t), const char* function)
{
    // The result has three cases: a negative one fails quietly, zero fails with a log entry, and a
    // positive one means the prompt is up. Passing this object as the invoker is what lets
    // ForgetPrompt cut the link later.
    const int32_t shown = KyGameMenuUtils::ShowPromptOfIds(m_menus, lines, buttonMode, kind, answer, this);
    if (shown < 0)
        return false;
    if (shown == 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to display prompt");
        return false;
    }
    return true;
}

// A prompt the form asked still shows after the form went: its answer no
// longer reaches the form (a later form would close on it, a destroyed one
// would be called).
void KyFeedbackMenu::ForgetPrompt()
{
    if (m_menus == nullptr)
        return;
    // The cast gives null when no such menu is registered or when it isn't a prompt box, and then
    // there is no link to cut.
    if (auto* prompt = dynamic_cast<IKyPromptBox*>(m_menus->FindRegisteredMenu("PromptMenu")))
        prompt->ForgetInvoker(this);
}

void KyFeedbackMenu::ShowConfirmExitPrompt()
{
    const char* lines[] = {"ksiConfirmExitFeedback1", "ksiConfirmExitFeedback2", "ksiConfirmExitFeedback3",
                           "ksiConfirmExitFeedback4"};
    ShowPrompt(lines, KyGameMenuItemPrompt::kButtonsYesNo, -1, &KyFeedbackMenu::OnConfirmExitAnswer,
               "KyFeedbackMenu::ShowConfirmExitPrompt");
}

void KyFeedbackMenu::OnConfirmExitAnswer(void* self, int32_t answer)
{
    auto* menu = static_cast<KyFeedbackMenu*>(self);
    // Answer 0 leaves the form. Any other value keeps it open with its text untouched.
    if (answer != 0)
        return;
    menu->EndEditing();
    menu->Close();
}

// --- Input ------------------------------------------------------------------------------------

bool KyFeedbackMenu::OnBack(int32_t user)
{
    // Back is undone one layer at a time: the root view's items get it first, then a box being
    // edited, and only then comes the question about leaving. Each path returns true, so back
    // never passes beyond this menu.
    if (m_root->OnBack(user))
        return true;
    for (KyMenuItemTextInput* box : {m_lineBox1, m_textBox, m_lineBox2})
        if (box->IsEditing())
        {
            box->EndEditing();
            return true;
        }
    ShowConfirmExitPrompt();
    return true;
}

// Routes the top row by hand, because its controls don't sit in a simple column. From the lower
// items the base class finds the next one, apart from the stop at the bottom.
bool KyFeedbackMenu::OnNavigate(int32_t user, int32_t direction)
{
    KyMenuItem* target = nullptr;
    bool consumed = false;
    if (m_closeButton->IsFocusedBy(user))
    {
        consumed = true;
        // Up and right have no target here, but they are still consumed, so the base class can't
        // pick one of its own.
        if (direction == kDown || direction == kLeft)
            target = m_feedbackButton;
    }
    else if (m_feedbackButton->IsFocusedBy(user))
    {
        consumed = true;
        // Up and right both lead to the close button.
        target = direction == kUp ? static_cast<KyMenuItem*>(m_closeButton)
                 : direction == kDown ? static_cast<KyMenuItem*>(m_category)
                 : direction == kLeft ? static_cast<KyMenuItem*>(m_bugButton)
                                      : static_cast<KyMenuItem*>(m_closeButton);
    }
    else if (m_bugButton->IsFocusedBy(user))
    {
        consumed = true;
        // Left has nowhere to go from the bug button: the target stays null and the press is
        // swallowed.
        target = direction == kUp     ? static_cast<KyMenuItem*>(m_closeButton)
                 : direction == kDown ? static_cast<KyMenuItem*>(m_category)
                 : direction == kRight ? static_cast<KyMenuItem*>(m_feedbackButton)
                                       : nullptr;
    }
    if (consumed)
    {
        if (target != nullptr)
            EnableUserAndFocus(target, user);
        return true;
    }
    // This is the lower end of the form. Down stops at the send button, or at the last box while
    // the send button is disabled, so the base class doesn't move the focus on from there.
    if (direction == kDown && ((m_lineBox2->IsFocusedBy(user) && !m_submitButton->IsEnabled()) ||
                               m_submitButton->IsFocusedBy(user)))
        return true;
    return KyMenuBase::OnNavigate(user, direction);
}

KyMenuItem* KyFeedbackMenu::FocusedItem() const
{
    // Asks about focus by any user, not one in particular. If users are on different items, the
    // first in this list wins.
    for (KyMenuItem* item : std::initializer_list<KyMenuItem*>{m_closeButton, m_bugButton, m_feedbackButton, m_category,
                                                              m_lineBox1, m_textBox, m_lineBox2, m_submitButton})
        if (item->IsFocused())
            return item;
    return nullptr;
}

bool KyFeedbackMenu::OnNextWidget(int32_t user)
{
    KyMenuItem* focused = FocusedItem();
    // While the multi-line text is being edited the key is declined, so the focus stays in that
    // box. The one-line boxes do move on during editing.
    if (focused == nullptr || (focused == m_textBox && m_textBox->IsEditing()))
        return false;
    KyMenuItem* next = nullptr;
    // The order forms a ring: close, bug, feedback, category, summary, text, second line, send,
    // and back to close. A disabled send button is left out, so the second line then leads
    // straight to close.
    if (focused == m_closeButton)
        next = m_bugButton;
    else if (focused == m_bugButton)
        next = m_feedbackButton;
    else if (focused == m_feedbackButton)
        next = m_category;
    else if (focused == m_category)
        next = m_lineBox1;
    else if (focused == m_lineBox1)
        next = m_textBox;
    else if (focused == m_textBox)
        next = m_lineBox2;
    else if (focused == m_lineBox2)
        next = m_submitButton->IsEnabled() ? static_cast<KyMenuItem*>(m_submitButton) : m_closeButton;
    else
        next = m_closeButton;
    // Unlike OnNavigate, which moves one user, this takes every user to the next item.
    FocusFor(user, next, true);
    return true;
}

bool KyFeedbackMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // An open category list lies over the boxes, so it gets the tap alone. Its answer is final:
    // even a false one doesn't pass the tap to the items underneath.
    if (m_category->IsOpen())
        return m_category->OnGestureTapLeft(user, event);
    return KyMenuBase::OnGestureTapLeft(user, event);
}

bool KyFeedbackMenu::OnGestureLongPress(int32_t user, const KyInputEvent& event)
{
    if (m_category->IsOpen())
        return m_category->OnGestureLongPress(user, event);
    return KyMenuBase::OnGestureLongPress(user, event);
}

bool KyFeedbackMenu::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    if (m_category->IsOpen())
        return m_category->OnGestureMove(user, event);
    // While a focused box is being edited, a move is declined before the base class sees it, so it
    // can't act on the other items.
    for (KyMenuItemTextInput* box : {m_lineBox1, m_textBox, m_lineBox2})
        if (box->IsFocused() && box->IsEditing())
            return false;
    return KyMenuBase::OnGestureMove(user, event);
}
