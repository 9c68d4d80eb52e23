#pragma once

#include <cstdint>
#include <vector>

#include "engine/media/KySoundTypes.h"
#include "game/menus/options/KyOptionsMenuBase.h"

// The gameplay page ("GameplaySettingsMenu"): gore, glow and zoom, mounted
// guns, the cursor lock and the moving player HUD, written into the live
// preferences at once and claimed for the user who changed them.
class KyOptionsGameplaySettingsMenu : public KyOptionsMenuBase
{
public:
    KyOptionsGameplaySettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                  const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void ResetToDefaults() override;
    void RefreshWidgets();

    KyOptionsToggleButtonMenuItem* m_gore = nullptr;
    KyOptionsListMenuItem* m_glow = nullptr;
    KyOptionsListMenuItem* m_stationaryMount = nullptr;
    KyOptionsToggleButtonMenuItem* m_lockCursor = nullptr;
    KyOptionsToggleButtonMenuItem* m_movingHud = nullptr;

private:
    static void OnGoreToggled(void* self, int32_t user);
    static void OnGlowIgnoresZoomChanged(void* self, int32_t index);
    static void OnStationaryMountChanged(void* self, int32_t index);
    static void OnLockCursorToggled(void* self, int32_t user);
    static void OnMovingPlayerHudToggled(void* self, int32_t user);
};

// The audio page ("AudioSettingsMenu"): the output device, five volumes on a
// 40 dB curve, muting out of focus and subtitles. The master volume and the
// device live in the system preferences, saved whenever the page is left.
class KyOptionsAudioSettingsMenu : public KyOptionsMenuBase
{
public:
    static constexpr const char* kTestSoundBank = "sb_fbi_scream";
    static constexpr int32_t kTestSoundGroup = 7;

    KyOptionsAudioSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                               const KyOptionsServices& services);

    // p in [0, 1] to the gain 100^(p - 1) (0 at or below 0, 1 at or above 1), and back.
    static float SliderToVolume(float position);
    static float VolumeToSlider(float volume);

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    bool AllowsHeldNavigation(int32_t user, int32_t direction) override;
    void ResetToDefaults() override;
    void RefreshWidgets();
    void PlayTestSound(const char* bank, float volume);
    const KySoundPlayHandle& GetTestSound() const { return m_testSound; }

    struct Device
    {
        KyStringFixed<64> m_name;
        KyStringFixed<64> m_id;
    };
    std::vector<Device> m_devices;
    KyOptionsListMenuItem* m_device = nullptr;
    KyOptionsSliderMenuItem* m_master = nullptr;
    KyOptionsSliderMenuItem* m_effects = nullptr;
    KyOptionsSliderMenuItem* m_interface = nullptr;
    KyOptionsSliderMenuItem* m_video = nullptr;
    KyOptionsSliderMenuItem* m_music = nullptr;
    KyOptionsToggleButtonMenuItem* m_mute = nullptr;
    KyOptionsListMenuItem* m_subtitles = nullptr;

private:
    static void OnDeviceChanged(void* self, int32_t index);
    static void OnMasterChanged(void* self, float position);
    static void OnEffectsChanged(void* self, float position);
    static void OnInterfaceChanged(void* self, float position);
    static void OnVideoChanged(void* self, float position);
    static void OnMusicChanged(void* self, float position);
    static void OnMuteToggled(void* self, int32_t user);
    static void OnSubtitlesChanged(void* self, int32_t index);

    KySoundPlayHandle m_testSound;
};

// The online page ("OnlineSettingsMenu"): text chat, voice chat, its volume
// and push to talk, written into the controlling user's own record (voice at
// once through the voice system and the mixer). While it is open the game
// does not apply the stored volumes, so the voice volume set here holds.
class KyOptionsOnlineSettingsMenu : public KyOptionsMenuBase
{
public:
    KyOptionsOnlineSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                const KyOptionsServices& services);
    ~KyOptionsOnlineSettingsMenu() override;

    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    bool AllowsHeldNavigation(int32_t user, int32_t direction) override;
    void ResetToDefaults() override;
    void RefreshWidgets();
    bool IsHoldingVolumes() const { return m_volumeHoldTaken; }

    KyOptionsToggleButtonMenuItem* m_textChat = nullptr;
    KyOptionsToggleButtonMenuItem* m_voiceChat = nullptr;
    KyOptionsSliderMenuItem* m_voiceVolume = nullptr;
    KyOptionsToggleButtonMenuItem* m_pushToTalk = nullptr;

private:
    static void OnTextChatToggled(void* self, int32_t user);
    static void OnVoiceChatToggled(void* self, int32_t user);
    static void OnVoiceVolumeChanged(void* self, float position);
    static void OnPushToTalkToggled(void* self, int32_t user);
    void ReleaseVolumeHold();
    void ApplyVoice(bool enabled);
    void ApplyVoiceVolume(float gain);
    void ApplyPushToTalk(bool enabled);

    bool m_volumeHoldTaken = false;
};

// The streamer page ("StreamerSettingsMenu"): subtitles and hiding the join
// code, written into the controlling user's own record.
class KyOptionsStreamerSettingsMenu : public KyOptionsMenuBase
{
public:
    KyOptionsStreamerSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                  const KyOptionsServices& services);

    void OnEnter(const char* previousState) override;
    void ResetToDefaults() override;

    KyOptionsListMenuItem* m_subtitles = nullptr;
    KyOptionsToggleButtonMenuItem* m_hideJoinCode = nullptr;

private:
    static void OnSubtitlesChanged(void* self, int32_t index);
    static void OnHideJoinCodeToggled(void* self, int32_t user);
};
