#pragma once

#include <cstdint>

#include "game/level/KyStoryAction.h"

// The player family: stories take the players' control, riding and jumping
// in hand and give them back, and switch a few character settings. Each does
// its whole work in Start and completes there; the state they change lives in
// the players' components and in the story action manager's ride stacks.

// What every action of the family shares: it does its work in Start and is
// complete from then on.
class KyPlayerStoryActionBase : public KyStoryAction
{
public:
    bool IsComplete() const override { return m_done; }

protected:
    bool m_done = false;
};

// An action of the family without a setting.
#define KY_PLAYER_STORY_ACTION(ClassName)                   \
    class ClassName : public KyPlayerStoryActionBase        \
    {                                                       \
    public:                                                 \
        void Start() override;                              \
        KyStoryAction* Clone() const override;              \
    }

// An action of the family whose setting is one value of SettingType.
#define KY_PLAYER_STORY_ACTION_WITH(ClassName, SettingType, Setter, Getter, Default) \
    class ClassName : public KyPlayerStoryActionBase                                 \
    {                                                                                \
    public:                                                                          \
        void Start() override;                                                       \
        KyStoryAction* Clone() const override;                                       \
        void Setter(SettingType value) { m_setting = value; }                        \
        SettingType Getter() const { return m_setting; }                             \
                                                                                     \
    private:                                                                         \
        SettingType m_setting = Default;                                             \
    }

// "enableplayercontrol": broadcasts whether players may control their characters.
KY_PLAYER_STORY_ACTION_WITH(KyEnablePlayerControlStoryAction, bool, SetValue, GetValue, false);
// "pushoverrideplayercontrol": the override control word, to the action entity or every player.
KY_PLAYER_STORY_ACTION_WITH(KyPushOverridePlayerControlStoryAction, uint32_t, SetControlWord, GetControlWord, 0u);
KY_PLAYER_STORY_ACTION(KyPopOverridePlayerControlStoryAction);
KY_PLAYER_STORY_ACTION(KyClearOverridePlayerControlStoryAction);
// "ignoreplayermovelimits": players may leave the level's movement limits.
KY_PLAYER_STORY_ACTION_WITH(KyIgnorePlayerMoveLimitsStoryAction, bool, SetValue, GetValue, false);
// "pushenableride": riding allowed or not, for the action entity or every player.
KY_PLAYER_STORY_ACTION_WITH(KyPushEnableRideStoryAction, bool, SetValue, GetValue, false);
KY_PLAYER_STORY_ACTION(KyPopEnableRideStoryAction);
KY_PLAYER_STORY_ACTION(KyClearEnableRideStoryAction);
// "pushoverrideplayerjump": the action entity's jump speed.
KY_PLAYER_STORY_ACTION_WITH(KyPushOverridePlayerJumpStoryAction, float, SetJumpSpeed, GetJumpSpeed, 0.0f);
KY_PLAYER_STORY_ACTION(KyPopOverridePlayerJumpStoryAction);
KY_PLAYER_STORY_ACTION(KyClearOverridePlayerJumpStoryAction);
// "hideplayerglow": every player's glow hidden or shown.
KY_PLAYER_STORY_ACTION_WITH(KyHidePlayerGlowStoryAction, bool, SetValue, GetValue, false);
// "canceldig": ends the action entity's dig.
KY_PLAYER_STORY_ACTION(KyCancelDigStoryAction);
// "suspendplayernetsync": every player's network position smoothing suspended or resumed.
KY_PLAYER_STORY_ACTION_WITH(KySuspendPlayerNetSyncStoryAction, bool, SetValue, GetValue, false);

#undef KY_PLAYER_STORY_ACTION
#undef KY_PLAYER_STORY_ACTION_WITH
