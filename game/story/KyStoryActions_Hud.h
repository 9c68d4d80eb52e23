#pragma once

#include <cstdint>

#include "game/story/KyStoryActions_Flow.h"

// The HUD switches of scripted scenes and the level modifier action. The HUD
// switches send requests that the story action manager turns into counted
// hide requests (the letterbox goes to the level HUD directly). All complete
// inside Start.

// "enableplayercompasses"
class KyEnablePlayerCompassesStoryAction : public KyFlagStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// "showcinematichud": hides the normal HUD and shows the letterbox, or the reverse.
class KyShowCinematicHudStoryAction : public KyFlagStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// "enablebeginlevelprompt"
class KyEnableBeginLevelPromptStoryAction : public KyFlagStoryActionBase
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
};

// "levelmodifier": applies or removes the modifier named by its hash.
class KyLevelModifierStoryAction : public KyInstantStoryAction
{
public:
    static constexpr uint32_t kNoModifier = 0xFFFFFFFFu;

    void Start() override;
    KyStoryAction* Clone() const override;
    // Keeps the name's hash (a null or empty name gives no modifier).
    void SetModifier(const char* name, const char* typeValue, bool apply);
    uint32_t GetModifierId() const { return m_modifierId; }
    const KyStoryText& GetStringTypeValue() const { return m_typeValue; }
    bool GetApply() const { return m_apply; }

private:
    uint32_t m_modifierId = kNoModifier;
    KyStoryText m_typeValue;
    bool m_apply = false;
};
