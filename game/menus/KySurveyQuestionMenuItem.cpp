/*
 * Turns a handful of fields (question index, scale kind, answer, visual state) into the frames and
 * visibility of one movie clip. Setup chooses the question and scale, counts the choices and
 * measures their pointer areas. Navigation, pointer picks and the setters then change a field and
 * call Refresh, which rebuilds the clip's pose from the fields. Until Setup has run the choice
 * count is 0, so hit tests find nothing and the right direction cannot move the answer.
 */
#include "game/menus/KySurveyQuestionMenuItem.h"

#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KySurveyQuestionMenuItem, KyMenuItemListBoxItem::GetStaticType())

namespace
{
constexpr const char* kSurveyQuestionsChild = "questions";
// Kind 1 selects entry 1; Setup and Refresh map other kinds to entry 0.
constexpr const char* kSurveyScaleChildren[] = {"selection", "selection2"};
constexpr const char* kSurveyHighlightChild = "highlight";
constexpr const char* kSurveyArrowChild = "arrow";
constexpr const char* kSurveyLabelOn = "on";
constexpr const char* kSurveyLabelOff = "off";
}  // namespace

KySurveyQuestionMenuItem::KySurveyQuestionMenuItem() { CreateClip(); }

void KySurveyQuestionMenuItem::CreateClip()
{
    m_clip = new KyMenuItemImage(kClipName);
    if (KyMovieClipObject* clip = m_clip->GetClip())
    {
        clip->GotoAndStopLabel(kSurveyLabelOff, false);
        Child(kSurveyQuestionsChild).GotoFrame(1, true);
        for (const char* scale : kSurveyScaleChildren)
        {
            KyMovieClipRef child = Child(scale);
            child.GotoFrame(1, true);
            child.SetVisible(false);
        }
        // The height is measured once, in the parked pose set above. Without a clip or bounds it
        // keeps its initial 0.
        Math::KyVector2 minimum;
        Math::KyVector2 maximum;
        if (KyMovieClipUtils::GetChildrenBounds(clip->GetClip(), minimum, maximum))
            m_rowHeight = maximum.y - minimum.y;
    }
    AddChild(m_clip, 0);
    m_choiceCount = 0;
}

// Gives an empty reference when the row has no clip, as before creation or after Destroy.
KyMovieClipRef KySurveyQuestionMenuItem::Child(const char* name) const
{
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByName(name) : KyMovieClipRef();
}

void KySurveyQuestionMenuItem::Destroy()
{
    if (m_clip != nullptr)
    {
        KyMenuItemImage* clip = m_clip;
        // The member is cleared before the clip item goes, so Refresh or Child called during the
        // teardown finds no clip, and a second Destroy skips this block.
        m_clip = nullptr;
        clip->Destroy();
    }
    KyMenuItemListBoxItem::Destroy();
}

void KySurveyQuestionMenuItem::Setup(int32_t questionIndex, int32_t kind)
{
    m_questionIndex = questionIndex;
    m_kind = kind;
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    // Measuring happens at "on" whatever the visual state is; the Refresh at the end puts the
    // right label back.
    if (clip != nullptr)
        clip->GotoAndStopLabel(kSurveyLabelOn, false);
    const KyMovieClipRef scale = Child(kSurveyScaleChildren[kind == 1 ? 1 : 0]);
    // One frame per choice: a scale of 5 frames allows answers 0 to 4.
    m_choiceCount = scale.IsValid() ? scale.GetTotalFrames() : 0;
    // The areas are kept relative to the row, so that they follow it when the
    // list scrolls.
    const Math::KyVector3 origin = GetWorldPosition();
    // The areas are measured on the first scale for either kind, while the count above comes from
    // the scale that is shown. HitTestChoice applies both limits.
    KyMovieClipRef selection = Child(kSurveyScaleChildren[0]);
    for (int32_t n = 0; n < kMaxChoices; ++n)
    {
        KyBounds2D& area = m_areas[n];
        // Reset first, so that a second Setup cannot leave an area of the previous question behind
        // when the loop skips this choice.
        area = KyBounds2D();
        if (selection.IsEmpty() || n >= selection.GetTotalFrames())
            continue;
        // Choices count from 0 and frames from 1: choice 2 is measured on frame 3.
        selection.GotoFrame(uint16_t(n + 1), true);
        if (!KyMenuUtils::GetClipWorldBounds(selection.GetChild(kSurveyHighlightChild), area))
            continue;
        area.m_left -= origin.x;
        area.m_right -= origin.x;
        area.m_top -= origin.y;
        area.m_bottom -= origin.y;
    }
    selection.GotoFrame(1, true);
    Refresh();
}

void KySurveyQuestionMenuItem::SetDefaultAnswer()
{
    // Integer division: 5 choices give answer 2, the exact middle; 4 choices also give 2, the
    // upper of the two middle ones.
    m_answer = m_choiceCount / 2;
    Refresh();
}

void KySurveyQuestionMenuItem::SetVisualState(int32_t state)
{
    m_visualState = state;
    Refresh();
}

void KySurveyQuestionMenuItem::Refresh()
{
    KyMovieClipObject* clip = m_clip != nullptr ? m_clip->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    clip->GotoAndStopLabel(m_visualState == kCurrent ? kSurveyLabelOn : kSurveyLabelOff, false);
    // Index 3 shows frame 4; a row without a question (-1) rests on frame 1.
    Child(kSurveyQuestionsChild).GotoFrame(uint16_t(m_questionIndex < 0 ? 1 : m_questionIndex + 1), true);
    const int32_t shown = m_kind == 1 ? 1 : 0;
    for (int32_t k = 0; k < 2; ++k)
    {
        KyMovieClipRef scale = Child(kSurveyScaleChildren[k]);
        // A negative kind hides both scales; otherwise the one not in use is hidden and rewound.
        if (k != shown || m_kind < 0)
        {
            scale.GotoFrame(1, true);
            scale.SetVisible(false);
            continue;
        }
        // No answer (-1) and answer 0 both show frame 1.
        scale.GotoFrame(uint16_t(m_answer < 0 ? 1 : m_answer + 1), true);
        scale.SetVisible(m_visualState != kPending);
        scale.GetChild(kSurveyArrowChild).SetVisible(m_visualState == kCurrent);
    }
}

bool KySurveyQuestionMenuItem::OnNavigate(int32_t, int32_t direction)
{
    // The answer stops at both ends without wrapping. With 5 choices, right from 4 changes nothing
    // and plays no sound; from -1, right goes to 0 and left does nothing.
    int32_t answer = m_answer;
    if (direction == 2 && answer >= 1)
        --answer;
    else if (direction == 3 && answer < m_choiceCount - 1)
        ++answer;
    if (answer != m_answer)
    {
        m_answer = answer;
        Refresh();
        KyMenuUtils::PlayMenuSound(direction == 2 ? KyMenuUtils::kSoundLeft : KyMenuUtils::kSoundRight);
    }
    return true;
}

int32_t KySurveyQuestionMenuItem::HitTestChoice(const Math::KyVector2& point)
{
    const Math::KyVector3 origin = GetWorldPosition();
    // The point is moved into row space to match the stored areas: x 340 on a row at 300 tests as
    // 40. Edges count as inside.
    const float x = point.x - origin.x;
    const float y = point.y - origin.y;
    // Where areas overlap the lower choice wins; a choice the question does
    // not have never answers.
    for (int32_t n = 0; n < kMaxChoices && n < m_choiceCount; ++n)
    {
        const KyBounds2D& area = m_areas[n];
        if (area.m_valid && x >= area.m_left && x <= area.m_right && y >= area.m_top && y <= area.m_bottom)
            return n;
    }
    return -1;
}

bool KySurveyQuestionMenuItem::PickAt(const KyInputEvent& event)
{
    // A miss leaves the answer alone and reports the event as not handled. A hit plays no sound,
    // unlike OnNavigate.
    const int32_t choice = HitTestChoice(KyMenuUtils::EventToMenuPoint(event));
    if (choice < 0)
        return false;
    m_answer = choice;
    Refresh();
    return true;
}

bool KySurveyQuestionMenuItem::OnGestureTapLeft(int32_t, const KyInputEvent& event) { return PickAt(event); }

// Moves pick just as taps do, so the answer follows the pointer across the scale.
bool KySurveyQuestionMenuItem::OnGestureMove(int32_t, const KyInputEvent& event) { return PickAt(event); }
