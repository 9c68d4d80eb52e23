#pragma once

#include <cstdint>

#include "game/story/KyStoryActions_Flow.h"

// Story actions that drive sound, video and weather: a sound of a sound bank
// registered under a story instance name, stopping such an instance, music
// and instance parameters and cues, the ambient sound parameter, a video
// played in the level (optionally waited for) and the weather switch. Sound
// instances live in the story action manager; these actions only send it
// their register, stop and find requests.

// "playsoundbank": plays one sound of a bank on an entity (or globally) and
// registers it under the instance name.
class KyPlaySoundBankStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetEntity(const KyStoryText& name) { m_entity = name; }
    void SetSound(const KyStoryText& bank) { m_sound = bank; }
    void SetInstance(const KyStoryText& name) { m_instance = name; }
    const KyStoryText& GetEntity() const { return m_entity; }
    const KyStoryText& GetSound() const { return m_sound; }
    const KyStoryText& GetInstance() const { return m_instance; }

private:
    KyStoryText m_entity;
    KyStoryText m_sound;
    KyStoryText m_instance;
};

// "stopsound": asks the manager to stop a registered instance.
class KyStopSoundStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetInstance(const KyStoryText& name) { m_instance = name; }
    const KyStoryText& GetInstance() const { return m_instance; }

private:
    KyStoryText m_instance;
};

// "setaudioparameter": a music parameter or cue (both music slots), or a
// parameter or cue of a registered sound instance.
class KySetAudioParameterStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetInstance(const KyStoryText& name) { m_instance = name; }
    void SetParam(const KyStoryText& name) { m_param = name; }
    void SetValue(float value) { m_value = value; }
    void SetCue(bool set) { m_cue = set; }
    void SetMusic(bool set) { m_music = set; }
    void SetPersistent(bool set) { m_persistent = set; }
    const KyStoryText& GetInstance() const { return m_instance; }
    const KyStoryText& GetParam() const { return m_param; }
    float GetValue() const { return m_value; }
    bool GetCue() const { return m_cue; }
    bool GetMusic() const { return m_music; }
    bool GetPersistent() const { return m_persistent; }

private:
    void StartMusic();
    void StartInstance();

    KyStoryText m_instance;
    KyStoryText m_param;
    float m_value = 0.0f;
    bool m_cue = false;
    bool m_music = false;
    bool m_persistent = false;
};

// "setambientsoundparam": hands a parameter of the level's ambient sound to the level.
class KySetAmbientSoundParamStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetParam(const KyStoryText& name) { m_param = name; }
    void SetValue(float value) { m_value = value; }
    const KyStoryText& GetParam() const { return m_param; }
    float GetValue() const { return m_value; }

private:
    KyStoryText m_param;
    float m_value = 0.0f;
};

// "playvideo": asks the level to play a video and, with delay-until-done,
// waits until the "VideoMenu" menu has closed. The first-frame root action
// travels with the video request, not with the action: the callback the
// level hands on carries a ticket for that request, so it starts the named
// root action even after this action has finished and been destroyed, and it
// never reads the action itself.
class KyPlayVideoStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    void Tick(float dt) override;
    KyStoryAction* Clone() const override;

    // The first-frame callback of the video request: starts the first-frame
    // root action of the request the context names, once; a context of an
    // older or already answered request does nothing.
    static void OnFirstFrame(void* context);

    void SetVideo(const KyStoryText& name) { m_video = name; }
    void SetFirstFrameAction(const KyStoryText& name) { m_firstFrameAction = name; }
    // 0 destroy, 1 loop, 2 hold the end frame.
    void SetEndBehavior(int32_t behavior) { m_endBehavior = behavior; }
    // -1 none.
    void SetEndTransition(int32_t transition) { m_endTransition = transition; }
    void SetStopSounds(bool set) { m_stopSounds = set; }
    void SetEnableCancel(bool set) { m_enableCancel = set; }
    void SetEnableRichPresence(bool set) { m_enableRichPresence = set; }
    void SetDelayUntilDone(bool set) { m_delayUntilDone = set; }
    void SetCreditsOverlay(float seconds) { m_creditsOverlay = seconds; }
    const KyStoryText& GetVideo() const { return m_video; }
    const KyStoryText& GetFirstFrameAction() const { return m_firstFrameAction; }
    int32_t GetEndBehavior() const { return m_endBehavior; }
    int32_t GetEndTransition() const { return m_endTransition; }
    bool GetStopSounds() const { return m_stopSounds; }
    bool GetEnableCancel() const { return m_enableCancel; }
    bool GetEnableRichPresence() const { return m_enableRichPresence; }
    bool GetDelayUntilDone() const { return m_delayUntilDone; }
    float GetCreditsOverlay() const { return m_creditsOverlay; }

private:
    KyStoryText m_video;
    KyStoryText m_firstFrameAction;
    int32_t m_endBehavior = 2;
    int32_t m_endTransition = -1;
    bool m_stopSounds = true;
    bool m_enableCancel = true;
    bool m_enableRichPresence = true;
    bool m_delayUntilDone = false;
    float m_creditsOverlay = -1.0f;
};

// "setweatheractive": switches a weather of the level on or off.
class KySetWeatherActiveStoryAction : public KyInstantStoryAction
{
public:
    void Start() override;
    KyStoryAction* Clone() const override;
    void SetId(const KyStoryText& id) { m_id = id; }
    void SetValue(bool active) { m_value = active; }
    const KyStoryText& GetId() const { return m_id; }
    bool GetValue() const { return m_value; }

private:
    KyStoryText m_id;
    bool m_value = false;
};
