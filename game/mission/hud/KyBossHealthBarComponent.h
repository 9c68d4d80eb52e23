#pragma once

#include <cstdint>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMovieClipObject;

// The boss's health bar ("bosshealthbar", in a boss's entity template): the
// clip "hud.bossbar" at the centre of the HUD layer with the boss's icon and
// name, its "bar" child moved every tick to the frame of the boss's remaining
// health. The bar only ever goes down: healing leaves it where it is. The
// boss shows or hides it with "ShowHealthBar". Game thread only.
class KyBossHealthBarComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "bosshealthbar";
    static constexpr const char* kClipName = "hud.bossbar";
    static constexpr int32_t kHudDepth = 100;

    explicit KyBossHealthBarComponent(int32_t priority = 0);
    ~KyBossHealthBarComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // The bar frame for a shown fraction on a bar of frameCount frames: frame
    // 1 at full health, the last one at none.
    static uint16_t BarFrame(float shownFraction, uint16_t frameCount);
    // The localisation id of the boss's name for an "iconframe" value
    // (compared exactly); "ksiInvalid" for any other.
    static const char* NameTextId(const char* iconFrame);

    KyMovieClipObject* GetClip() const;
    float GetShownFraction() const { return m_shownFraction; }
    bool IsVisible() const { return m_visible; }
    const char* GetIconFrame() const { return m_iconFrame.CStr(); }
    const KyScreenFontRenderDelegate& GetNameText() const { return m_nameText; }

private:
    KyMovieClipHandle m_clip;
    KyStringFixed<64> m_iconFrame;
    KyScreenFontRenderDelegate m_nameText;
    float m_shownFraction = 1.0f;
    bool m_visible = true;
};
