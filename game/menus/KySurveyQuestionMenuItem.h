#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/ui/KyMenuItemListBoxItem.h"

class KyMenuItemImage;
class KyMovieClipRef;

// One row of the survey's question list: the clip "survey.question" showing
// one question (a frame of its child "questions") and its answer scale (the
// child "selection" for kind 0, "selection2" for kind 1, one frame per
// choice; each scale frame's child "highlight" bounds that choice's pointer
// area and its child "arrow" marks the current question). The row keeps the
// chosen answer, changes it with left and right and with pointer picks, and
// shows whether its question is answered (0), current (1) or pending (2).
// Game thread only.
class KySurveyQuestionMenuItem : public KyMenuItemListBoxItem
{
public:
    static constexpr const char* kClipName = "survey.question";
    static constexpr int32_t kMaxChoices = 5;

    enum VisualState : int32_t
    {
        kAnswered = 0,
        kCurrent = 1,
        kPending = 2,
    };

    KySurveyQuestionMenuItem();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    float GetHeight() const override { return m_rowHeight; }
    // The clip item goes first, then the row.
    void Destroy() override;
    // Left and right change the answer; every direction counts as handled.
    bool OnNavigate(int32_t user, int32_t direction) override;
    // A pointer pick: the choice under the pointer becomes the answer.
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;

    // The question (a frame of "questions", from 0) and its scale's kind;
    // measures the choice areas.
    void Setup(int32_t questionIndex, int32_t kind);
    // The middle of the scale: choice count / 2.
    void SetDefaultAnswer();
    void SetVisualState(int32_t state);
    // The choice under a menu point (from 0); -1 when none. Only the
    // question's own choices answer.
    int32_t HitTestChoice(const Math::KyVector2& point);

    int32_t GetAnswer() const { return m_answer; }
    int32_t GetQuestionIndex() const { return m_questionIndex; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetChoiceCount() const { return m_choiceCount; }
    int32_t GetVisualState() const { return m_visualState; }
    KyMenuItemImage* GetClipItem() const { return m_clip; }
    // A choice's pointer area relative to the row (from 0).
    const KyBounds2D& GetChoiceArea(int32_t choice) const { return m_areas[choice]; }

private:
    void CreateClip();
    void Refresh();
    bool PickAt(const KyInputEvent& event);
    KyMovieClipRef Child(const char* name) const;

    KyMenuItemImage* m_clip = nullptr;
    KyBounds2D m_areas[kMaxChoices];
    int32_t m_visualState = kPending;
    int32_t m_questionIndex = -1;
    int32_t m_kind = -1;
    int32_t m_answer = -1;
    int32_t m_choiceCount = 0;
    float m_rowHeight = 0.0f;
};
