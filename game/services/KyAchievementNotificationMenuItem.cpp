/*
 * Plays one achievement announcement at a time. Show starts the clip and stores the texts and the
 * code name; Tick then follows the clip, keeping icon and labels in step, and ends the showing on
 * the last frame. PlaceTexts, used by both, moves the labels to wherever the clip's anchor
 * children currently are.
 */
#include "game/services/KyAchievementNotificationMenuItem.h"

#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"

KY_DEFINE_TYPE_RECORD(KyAchievementNotificationMenuItem, KyMenuItem::GetStaticType())

KyAchievementNotificationMenuItem::KyAchievementNotificationMenuItem() { CreateChildren(); }

KyAchievementNotificationMenuItem::~KyAchievementNotificationMenuItem() = default;

void KyAchievementNotificationMenuItem::CreateChildren()
{
    m_clipItem = new KyMenuItemImage(kClipName);
    // With the clip item at the origin, the anchor positions that PlaceTexts reads from the clip
    // carry over to the labels, its siblings, without an offset.
    m_clipItem->SetPosition(0.0f, 0.0f);
    KyMenuItemLabel** labels[] = {&m_nameLabel, &m_descriptionLabel, &m_description2Label};
    for (KyMenuItemLabel** label : labels)
    {
        *label = new KyMenuItemLabel(0);
        (*label)->SetPosition(0.0f, 0.0f);
        (*label)->SetAlignment(1);
        (*label)->SetScale(0.75f, 0.75f);
    }
    AddChild(m_clipItem, 0);
    AddChild(m_nameLabel, 0);
    AddChild(m_descriptionLabel, 0);
    AddChild(m_description2Label, 0);
}

bool KyAchievementNotificationMenuItem::Show(const char* codeName, const char* name, const char* description,
                                             const char* description2)
{
    if (m_showing)
        return false;
    SetVisible(true);
    if (KyMovieClipObject* clip = m_clipItem != nullptr ? m_clipItem->GetClip() : nullptr)
    {
        clip->GotoAndPlay(1);
        PlaceTexts(clip);
    }
    m_nameLabel->SetText(name != nullptr ? name : "");
    m_descriptionLabel->SetText(description != nullptr ? description : "");
    m_description2Label->SetText(description2 != nullptr ? description2 : "");
    m_hasDescription2 = description2 != nullptr && description2[0] != '\0';
    // Kept in the item's own buffer because Tick needs it on later frames to pick the icon.
    m_codeName = codeName != nullptr ? codeName : "";
    m_showing = true;
    return true;
}

void KyAchievementNotificationMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    KyMovieClipObject* clip = m_clipItem != nullptr ? m_clipItem->GetClip() : nullptr;
    if (!m_showing || clip == nullptr)
        return;
    // Frames count from 1, so a 60-frame clip is over on the tick that sees frame 60. Clearing
    // m_showing is what lets the next Show succeed.
    if (clip->GetCurrentFrame() == clip->GetFrameCount())
    {
        clip->Stop();
        m_showing = false;
        m_codeName.Clear();
        SetVisible(false);
    }
    else
    {
        // Looked up afresh on each tick and skipped when absent, so the icon may enter the clip
        // later than its first frame.
        KyMovieClipRef icon = clip->GetChildByName("achieve");
        if (icon.IsValid())
            icon.GotoLabel(m_codeName.CStr(), false);
    }
    PlaceTexts(clip);
}

void KyAchievementNotificationMenuItem::PlaceTexts(KyMovieClipObject* clip)
{
    struct Anchor
    {
        KyMenuItemLabel* label;
        const char* name;
    };
    const Anchor anchors[] = {{m_nameLabel, "txt0"}, {m_descriptionLabel, "txt1"}, {m_description2Label, "txt2"}};
    for (const Anchor& anchor : anchors)
    {
        if (anchor.label == nullptr)
            continue;
        // An anchor absent on this frame hides its label, which comes back on a tick that finds
        // the anchor again.
        KyMovieClipRef child = clip->GetChildByName(anchor.name);
        if (child.IsValid())
        {
            float x = 0.0f, y = 0.0f;
            child.GetPosition(x, y);
            anchor.label->SetPosition(x, y);
            anchor.label->SetVisible(true);
        }
        else
            anchor.label->SetVisible(false);
    }
    KyMovieClipRef box = clip->GetChildByName("box2");
    if (box.IsValid())
        box.SetVisible(m_hasDescription2);
}
