#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemImage;
class KyMenuItemLabel;
class KyMovieClipObject;

// The toast that announces one unlocked achievement: the clip
// "achievements.popup" plays once from its first frame to its last with the
// achievement's icon (the child clip "achieve" at the frame labelled with the
// code name) and three texts at the anchors "txt0", "txt1" and "txt2"; "box2"
// shows only with a second description. Then it hides itself. It belongs to
// no menu: the achievement manager ticks and draws it. Game thread only.
class KyAchievementNotificationMenuItem : public KyMenuItem
{
public:
    static constexpr const char* kClipName = "achievements.popup";

    KyAchievementNotificationMenuItem();
    ~KyAchievementNotificationMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // False (and nothing changes) while an achievement is shown.
    bool Show(const char* codeName, const char* name, const char* description, const char* description2);
    bool IsShowing() const { return m_showing; }
    void Tick(float dt) override;

    const char* GetCodeName() const { return m_codeName.CStr(); }
    KyMenuItemImage* GetClipItem() const { return m_clipItem; }
    KyMenuItemLabel* GetNameLabel() const { return m_nameLabel; }
    KyMenuItemLabel* GetDescriptionLabel() const { return m_descriptionLabel; }
    KyMenuItemLabel* GetDescription2Label() const { return m_description2Label; }

private:
    void CreateChildren();
    void PlaceTexts(KyMovieClipObject* clip);

    KyMenuItemImage* m_clipItem = nullptr;
    KyMenuItemLabel* m_nameLabel = nullptr;
    KyMenuItemLabel* m_descriptionLabel = nullptr;
    KyMenuItemLabel* m_description2Label = nullptr;
    KyStringFixed<64> m_codeName;
    bool m_showing = false;
    bool m_hasDescription2 = false;
};
