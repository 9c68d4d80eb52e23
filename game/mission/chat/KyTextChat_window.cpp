// The chat's window: its items and frame clip, the slide, the wheel, the
// frame spring, the render target and the drawing.
#include <algorithm>
#include <cmath>

#include "engine/core/KyEngine.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/mission/chat/KyTextChat_local.h"
#include "game/online/KyGameUserManager.h"

// HandleInputEvent is a static function and is handed no chat by the dispatcher, so Show stores
// the chat here for it to find. There is one pointer, so the chat shown last takes the input.
KyTextChat* KyTextChat::s_inputChat = nullptr;

namespace KyTextChatWindow
{
constexpr float kBoxOffsetX = -339.45f;
constexpr float kBoxGap = 50.0f;
constexpr float kHiddenAboveBottom = 5.0f;
constexpr float kViewWidthLess = 110.0f;
constexpr float kViewHeight = 164.0f;
constexpr float kInputScale = 0.55f;
constexpr uint32_t kLabelColour = 0xDDDD00FFu;
// On each call UpdateBoxFrame adds the spring factor times the distance to the velocity and takes
// off 15% of the old velocity. From rest the distance has to reach about 2 units while open (0.1 *
// 2 = 0.2) or about 20 otherwise (0.01 * 20 = 0.2); below that kSpringRest zeroes the velocity and
// the frame stands still.
constexpr float kSpringOpen = 0.1f;
constexpr float kSpringOther = 0.01f;
constexpr float kSpringDamping = 0.15f;
constexpr float kSpringRest = 0.2f;
constexpr float kClosingKick = 4.0f;
constexpr float kTopEdgeGap = 8.0f;
constexpr float kListWidthLess = 20.0f;
constexpr uint8_t kInputEventType = 3;
constexpr int32_t kInputPriority = 1000;
constexpr float kRowStep = 12.0f;
constexpr int32_t kRowStepBase = 4;

void ScreenSize(float& width, float& height)
{
    width = 640.0f;
    height = 480.0f;
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        width = float(engine->GetGameViewWidth());
        height = float(engine->GetGameViewHeight());
    }
}

float ChildY(KyMovieClipObject* box, const char* name)
{
    float x = 0.0f;
    float y = 0.0f;
    box->GetChildByName(name).GetPosition(x, y);
    return y;
}
}  // namespace KyTextChatWindow

using namespace KyTextChatWindow;

void KyTextChat::Create()
{
    float sw = 0.0f;
    float sh = 0.0f;
    ScreenSize(sw, sh);
    // Without the frame clip the window keeps a fixed size and is not drawn;
    // the log and the input still work.
    float width = 560.0f;
    float height = kViewHeight;
    KyMovieClipHandle::NewMovieClip(m_boxClip, "ui.chatbox");
    if (KyMovieClipObject* box = m_boxClip.Get())
    {
        box->SetPosition(0.0f, 0.0f);
        // The size is measured on the last frame, so m_boxRect, and the render target sized from
        // it, fit that frame whichever one UpdateBoxFrame picks later.
        box->GotoAndStop(box->GetFrameCount(), false);
        width = box->GetWidth();
        height = box->GetHeight();
    }
    // The rectangle reaches down to the screen's bottom edge, which makes it kBoxGap taller than
    // the clip. On a 640 by 480 screen with the fallback size of 560 by 164 it runs from 320 - 280
    // - 339.45 = -299.45 to 260.55 across, and from 480 - 164 - 50 = 266 to 480 down.
    m_boxRect = {sw / 2 - width / 2 + kBoxOffsetX, sh - height - kBoxGap, sw / 2 + width / 2 + kBoxOffsetX, sh, true};
    const float viewWidth = width - kViewWidthLess;
    m_viewBounds = {0.0f, 0.0f, viewWidth, kViewHeight, true};
    m_rootView = new KyMenuItemView(viewWidth, kViewHeight);

    KySmartPointer<KyMenuItemLabel> label(new KyMenuItemLabel());
    label->SetText("Chat:");
    label->SetScale(kInputScale, kInputScale);
    KyColorTransform colour;
    // The colour is packed as 0xRRGGBBAA: 0xDD is 221, so red and green become 221 / 255 = 0.87,
    // blue 0 and alpha 1.
    colour.m_multiply[0] = float((kLabelColour >> 24) & 0xFF) / 255.0f;
    colour.m_multiply[1] = float((kLabelColour >> 16) & 0xFF) / 255.0f;
    colour.m_multiply[2] = float((kLabelColour >> 8) & 0xFF) / 255.0f;
    colour.m_multiply[3] = float(kLabelColour & 0xFF) / 255.0f;
    label->SetColorTransform(colour);
    label->SetVisible(false);
    m_rootView->AddItem(label.Get());
    // A borrowed pointer: the local smart pointer ends with Create, so later use rests on the root
    // view holding the item. The same goes for m_textInput and m_listBox.
    m_label = label.Get();

    KySmartPointer<KyMenuItemTextInput> input(new KyMenuItemTextInput(false, true, true, false, ""));
    input->GetCommitListeners().Add(&KyTextChat::SubmitThunk, this);
    input->GetEditEndListeners().Add(&KyTextChat::CancelThunk, this);
    input->SetScale(kInputScale, kInputScale);
    input->SetVisible(false);
    input->SetMaxCharacters(kMaxInputCharacters);
    m_rootView->AddItem(input.Get());
    m_textInput = input.Get();

    // The label's height sets the top edge of the list, so the label needs its text and scale
    // before the list is made.
    const float labelHeight = m_label->GetHeight();
    const float listWidth = viewWidth - kListWidthLess;
    KySmartPointer<KyMenuItemListBox> list(new KyMenuItemListBox({0.0f, labelHeight - kLogMargin, listWidth,
                                                                  kViewHeight, true}));
    list->SetColumns(1, listWidth);
    list->SetScrollOnly(true);
    list->SetBounds({0.0f, labelHeight - kLogMargin, listWidth, kViewHeight, true});
    m_rootView->AddItem(list.Get());
    m_listBox = list.Get();

    // Both ends of the slide share x = sw / 2, so the window moves vertically. At 640 by 480 with
    // a height of 164 it travels between y = 475 hidden and y = 480 - 82 - 50 = 348 open.
    m_openPosition[0] = sw / 2;
    m_openPosition[1] = sh - height / 2 - kBoxGap;
    m_hiddenPosition[0] = sw / 2;
    m_hiddenPosition[1] = sh - kHiddenAboveBottom;
    SetRootPosition(m_hiddenPosition[0], m_hiddenPosition[1]);
    m_rootView->SetVisible(false);
    m_windowState = kHidden;
    m_framePosition = 1.0f;
    m_frameVelocity = 0.0f;
    m_scrollOffset = 0.0f;
    m_scrolled = false;
}

void KyTextChat::SetRootPosition(float x, float y)
{
    if (m_rootView)
        m_rootView->SetPosition(x, y);
}

float KyTextChat::GetListHeight() const
{
    if (m_listBox == nullptr)
        return 0.0f;
    const KyBounds2D& view = m_listBox->GetViewBounds();
    return view.m_bottom - view.m_top;
}

// Gives 0 when from is at or past the item count, so an empty log needs no special case in the
// callers.
float KyTextChat::SumRowHeights(uint32_t from) const
{
    float sum = 0.0f;
    if (m_listBox == nullptr)
        return sum;
    for (uint32_t i = from; i < m_listBox->GetItemCount(); ++i)
        sum += m_listBox->GetItemAt(i)->GetHeight();
    return sum;
}

// A window that is opening or open is left alone, so a repeated call restarts neither the slide
// nor the keep-open time. From kClosing the slide begins at the present position, which avoids a
// jump to the hidden one.
void KyTextChat::Show()
{
    if (m_windowState == kOpening || m_windowState == kOpen)
        return;
    m_windowState = kOpening;
    m_framePosition = 1.0f;
    m_timer = 0.0f;
    if (m_rootView)
    {
        m_slideFrom[0] = m_rootView->GetPosition().x;
        m_slideFrom[1] = m_rootView->GetPosition().y;
    }
    m_scrollOffset = 0.0f;
    if (KyInputDispatcher* input = KyInputDispatcher::PeekInstance())
    {
        // Taking the handler off first keeps a single registration, whatever state the last one
        // was left in.
        input->UnregisterReceiver(&KyTextChat::HandleInputEvent);
        input->RegisterReceiver(kInputEventType, 0, &KyTextChat::HandleInputEvent, kInputPriority);
        m_inputRegistered = true;
        s_inputChat = this;
    }
}

// Steps the window from kOpening through kOpen and kClosing to kHidden; Show starts the cycle.
// m_timer has two uses, counting up to kSlideTime during a slide and down from kKeepOpenTime while
// open, so the changes into those three states each set it anew.
void KyTextChat::UpdateSlide(float dt)
{
    if (!m_rootView)
        return;
    switch (m_windowState)
    {
    case kHidden:
        m_rootView->SetVisible(false);
        m_shownLines = 0;
        // Dropping the wheel's mark makes UpdateBoxFrame measure the newest rows again at the next
        // opening instead of the whole log.
        m_scrolled = false;
        return;
    case kOpening:
    {
        m_rootView->SetVisible(true);
        m_timer += dt;
        if (m_timer >= kSlideTime)
        {
            SetRootPosition(m_openPosition[0], m_openPosition[1]);
            m_windowState = kOpen;
            m_timer = kKeepOpenTime;
            return;
        }
        const float u = m_timer / kSlideTime;
        // Fast at first, then slowing: halfway through the time (u = 0.5) the window has covered 1
        // - 0.125 = 0.875 of the way.
        const float ease = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
        SetRootPosition(m_slideFrom[0] + (m_openPosition[0] - m_slideFrom[0]) * ease,
                        m_slideFrom[1] + (m_openPosition[1] - m_slideFrom[1]) * ease);
        return;
    }
    case kOpen:
        SetRootPosition(m_openPosition[0], m_openPosition[1]);
        // Active input pauses the countdown without resetting it. A timer already at zero means no
        // countdown is running, so the window closes just on the step that carries the timer from
        // above zero to zero or below.
        if (IsInputActive() || m_timer <= 0.0f)
            return;
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        m_windowState = kClosing;
        m_timer = 0.0f;
        // Positive velocity moves the clip towards later frames, so closing starts with a push
        // that way. The damping takes 4 * 0.15 = 0.6 of the kick off again in the next
        // UpdateBoxFrame.
        m_frameVelocity += kClosingKick;
        m_slideFrom[0] = m_rootView->GetPosition().x;
        m_slideFrom[1] = m_rootView->GetPosition().y;
        if (KyInputDispatcher* input = KyInputDispatcher::PeekInstance())
            input->UnregisterReceiver(&KyTextChat::HandleInputEvent);
        m_inputRegistered = false;
        if (m_textInput != nullptr)
            m_textInput->SetVisible(false);
        if (m_label != nullptr)
            m_label->SetVisible(false);
        return;
    case kClosing:
    {
        m_rootView->SetVisible(true);
        m_timer += dt;
        if (m_timer >= kSlideTime)
        {
            SetRootPosition(m_hiddenPosition[0], m_hiddenPosition[1]);
            m_windowState = kHidden;
            return;
        }
        const float u = m_timer / kSlideTime;
        // The mirror of the opening curve, slow at first: at u = 0.5 the window has covered 0.125
        // of the way.
        const float ease = u * u * u;
        SetRootPosition(m_slideFrom[0] + (m_hiddenPosition[0] - m_slideFrom[0]) * ease,
                        m_slideFrom[1] + (m_hiddenPosition[1] - m_slideFrom[1]) * ease);
        return;
    }
    default:
        return;
    }
}

void KyTextChat::ApplyWheel(float value)
{
    if (m_windowState != kOpen || value == 0.0f)
        return;
    const int32_t rows = m_listBox != nullptr ? int32_t(m_listBox->GetItemCount()) : 0;
    m_shownLines = std::min(rows, kMaxShownLines);
    m_scrollOffset += value * kWheelStep;
    // The furthest the log can scroll back. With rows adding up to 300 and a usable height of 120,
    // the offset stays within 0 to 180. When the rows all fit, the range is zero or negative and
    // has to bypass std::clamp, whose upper bound must not lie below its lower one.
    const float range = SumRowHeights(0) - (GetListHeight() - kLogMargin);
    m_scrollOffset = range <= 0.0f ? 0.0f : std::clamp(m_scrollOffset, 0.0f, range);
    // Using the wheel counts as reading, so the keep-open time starts over.
    m_timer = kKeepOpenTime;
    m_scrolled = true;
}

// Drives the clip's frame with a damped spring until the "top" child's edge meets the top of the
// shown rows, or the "bottom" child when closing or without rows. The time step is unused: the
// spring advances once per call.
void KyTextChat::UpdateBoxFrame(float)
{
    KyMovieClipObject* box = m_boxClip.Get();
    if (box == nullptr)
        return;
    if (m_windowState == kHidden)
    {
        m_frameVelocity = 0.0f;
        box->GotoAndStop(1, false);
        return;
    }
    KyMovieClipRef top = box->GetChildByName("top");
    const float anchor = KyTextChatWindow::ChildY(box, "top") + top.GetHeight() * 0.5f + kTopEdgeGap;
    const float listHeight = GetListHeight();
    const float base = KyTextChatWindow::ChildY(box, "log_pos") + listHeight * 0.5f;
    const uint32_t rows = m_listBox != nullptr ? m_listBox->GetItemCount() : 0;
    float target = KyTextChatWindow::ChildY(box, "bottom");
    if (m_windowState != kClosing && m_shownLines != 0 && rows != 0)
    {
        // Signed arithmetic, because more lines may be wanted than exist: 3 rows with 5 shown
        // gives -2, held at 0, where an unsigned difference would wrap. With 12 rows and 5 shown,
        // rows 7 to 11 are measured.
        const uint32_t first = m_scrolled ? 0 : uint32_t(std::max<int32_t>(int32_t(rows) - m_shownLines, 0));
        const float sum = SumRowHeights(first);
        target = sum < 0.0f ? base : base - std::min(listHeight, sum);
    }
    const float k = m_windowState == kOpen ? kSpringOpen : kSpringOther;
    // Screen y grows downwards, so a target above the anchor gives a positive pull. While open, a
    // velocity of 3 and a distance of 10 give 3 + 1 - 0.45 = 3.55 frames for this call.
    m_frameVelocity = m_frameVelocity + k * (anchor - target) - kSpringDamping * m_frameVelocity;
    if (std::fabs(m_frameVelocity) < kSpringRest)
        m_frameVelocity = 0.0f;
    m_framePosition += m_frameVelocity;
    float frame = std::ceil(m_framePosition);
    const float count = float(box->GetFrameCount());
    if (frame <= 1.0f)
    {
        frame = 1.0f;
        m_framePosition = 1.0f;
        m_frameVelocity = 0.0f;
        // On the first frame the view is hidden too, but not while m_timer is above zero, as it is
        // during a slide or the keep-open time.
        if (m_timer <= 0.0f && m_rootView)
            m_rootView->SetVisible(false);
    }
    else if (frame > count)
    {
        m_frameVelocity = 0.0f;
        m_framePosition = count;
        frame = count;
    }
    // The frame now lies between 1 and the clip's frame count; the clip is moved just when the
    // frame differs from the current one.
    const uint16_t wanted = uint16_t(frame);
    if (box->GetCurrentFrame() != wanted)
        box->GotoAndStop(wanted, false);
}

// Any former target is released first, so the call can be repeated. When the clip or the new
// target is lacking, m_renderTarget stays null and Render draws nothing.
void KyTextChat::CreateRenderTarget()
{
    ReleaseRenderTarget();
    KyMovieClipObject* box = m_boxClip.Get();
    if (box == nullptr)
        return;
    const uint32_t width = uint32_t(std::ceil(m_boxRect.m_right - m_boxRect.m_left));
    const uint32_t height = uint32_t(std::ceil(m_boxRect.m_bottom - m_boxRect.m_top));
    m_renderTarget = PlatformRenderTarget::Create(width, height, 0, KyRenderTarget::ClearColor(), 0.0f, 0);
    if (m_renderTarget == nullptr)
        return;
    if (m_camera == nullptr)
        m_camera = new KyCameraOrthographic();
    m_camera->SetSize(float(width), float(height));
    // Centring the camera on m_boxRect, at the target's size, lets the clip keep its screen
    // coordinates while it is drawn into the smaller target.
    m_camera->SetPosition((m_boxRect.m_left + m_boxRect.m_right) * 0.5f, (m_boxRect.m_top + m_boxRect.m_bottom) * 0.5f);
}

void KyTextChat::ReleaseRenderTarget()
{
    delete m_renderTarget;
    m_renderTarget = nullptr;
}

bool KyTextChat::HandleInputEvent(KyEntity*, const KyInputEvent& event)
{
    KyTextChat* chat = s_inputChat;
    if (chat == nullptr || chat->m_users == nullptr || chat->m_textInput == nullptr)
        return false;
    const KyGameUserBase* user = chat->m_users->GetFirstSessionLocalUser();
    // The slot is -1 when the session has no local user. The dynamic_cast yields null for a user
    // that is not a KyGameUser.
    const int32_t slot = user != nullptr ? chat->m_users->GetLocalSlotOfUser(dynamic_cast<const KyGameUser*>(user)) : -1;
    return chat->m_textInput->OnGestureTapLeft(slot, event);
}

void KyTextChat::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // m_listBox, m_label and m_textInput are used below without a check; Create makes them
    // together with the root view, so the test of m_rootView covers them.
    if (!m_created || m_windowState == kHidden || m_boxClip.Get() == nullptr || !m_rootView ||
        m_renderTarget == nullptr || renderer == nullptr || context == nullptr)
        return;
    KyMovieClipObject* box = m_boxClip.Get();
    // The newest rows end at the bottom of the log.
    const uint32_t rows = m_listBox->GetItemCount();
    // With 6 rows of 30 units, a list height of 150, no wheel offset and a cap of at least 6, this
    // is -150 + 180 + (6 - 4) * 12 = 54. Scrolling back lowers the value towards the older rows.
    const float y = -GetListHeight() - m_scrollOffset + SumRowHeights(0) +
                    float(std::min<int32_t>(int32_t(rows), kMaxShownLines) - kRowStepBase) * kRowStep;
    m_listBox->SetScrollOffset(y);
    m_listBox->Tick(0.0f);
    box->SetPositionXYZ(m_rootView->GetPosition());
    float px = 0.0f;
    float py = 0.0f;
    box->GetChildByName("input_pos").GetPosition(px, py);
    const float labelWidth = m_label->GetWidth();
    const float viewWidth = m_viewBounds.m_right - m_viewBounds.m_left;
    const float viewHeight = m_viewBounds.m_bottom - m_viewBounds.m_top;
    m_label->SetPosition(px + labelWidth, py);
    // The input field is placed by its centre, hence half the view's width. With px = -200, a
    // label 40 wide and a view 450 wide, x is -200 + 225 + 40 + 10 = 75.
    m_textInput->SetPosition(px + viewWidth / 2 + labelWidth + 10.0f, py);
    float bx = 0.0f;
    float by = 0.0f;
    box->GetChildByName("bottom").GetPosition(bx, by);
    m_listBox->SetPosition(bx, by - viewHeight / 2);

    // The frame into its own target, then over the screen at half strength.
    context->PushRenderTarget(m_renderTarget, true);
    context->PushCamera(m_camera);
    KyViewport viewport;
    viewport.m_width = uint32_t(std::ceil(m_boxRect.m_right - m_boxRect.m_left));
    viewport.m_height = uint32_t(std::ceil(m_boxRect.m_bottom - m_boxRect.m_top));
    viewport.m_minDepth = 0.0f;
    viewport.m_maxDepth = 1.0f;
    context->PushViewport(viewport);
    box->Render(renderer, context);
    context->PopViewport();
    context->PopRenderTarget();
    context->PopCamera();

    KyColorTransform half;
    half.m_multiply[3] = 127.0f / 255.0f;
    context->PushColorTransform(half, false);
    if (KyTexture* texture = m_renderTarget->GetTexture())
    {
        texture->SetFilter(KyTexture::kFilterLinear);
        context->SetTexture(0, texture);
    }
    const float depth = 100.0f;
    context->DrawQuad({m_boxRect.m_left, m_boxRect.m_top, depth}, {m_boxRect.m_right, m_boxRect.m_top, depth},
                      {m_boxRect.m_right, m_boxRect.m_bottom, depth}, {m_boxRect.m_left, m_boxRect.m_bottom, depth},
                      {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f});
    // Only the stencil from here: the mask is the frame without its edges,
    // less the frame without its background.
    KyColorTransform none;
    for (float& value : none.m_multiply)
        value = 0.0f;
    context->PopColorTransform();
    context->PushColorTransform(none, true);
    KyMovieClipRef top = box->GetChildByName("top");
    KyMovieClipRef bottom = box->GetChildByName("bottom");
    KyMovieClipRef back = box->GetChildByName("back");
    // The visibility is switched on the clip itself, so each part has to be switched back on
    // before the clip is next drawn whole, or the picture in the target would lack it.
    top.SetVisible(false);
    bottom.SetVisible(false);
    context->PushStencilStateIndex(m_stencilStates[0]);
    box->Render(renderer, context);
    context->PopStencilStateIndex();
    top.SetVisible(true);
    bottom.SetVisible(true);
    back.SetVisible(false);
    context->PushStencilStateIndex(m_stencilStates[1]);
    box->Render(renderer, context);
    context->PopStencilStateIndex();
    back.SetVisible(true);
    KyTextEffect effect;
    effect.m_outlineColor = 0x222222FFu;
    effect.m_outlineWidth = 0.2f;
    context->PushTextEffect(effect);
    context->PopColorTransform();

    // The root view is drawn twice. This pass shows the list under the stencil mask, so rows are
    // cut at the frame; the next one shows the label and the input field without the mask. Each
    // pass hides its items again, which keeps them out of the other.
    m_listBox->SetVisible(true);
    context->PushStencilStateIndex(m_stencilStates[2]);
    m_rootView->Render(renderer, context);
    context->PopStencilStateIndex();
    m_listBox->SetVisible(false);
    if (IsInputActive())
    {
        m_textInput->SetVisible(true);
        m_label->SetVisible(true);
        m_rootView->Render(renderer, context);
        m_textInput->SetVisible(false);
        m_label->SetVisible(false);
    }
    context->PopTextEffect();
}
