/*
 * Binds the widgets of the gameplay, audio, online and streamer pages to the preference records.
 * On entry a page copies stored values into its widgets; after that, static listeners get the page
 * back from their self pointer and write each change to a record straight away. Values shared by
 * the machine's players go to the live record, and a claim then names the slot that owns the
 * field. Master volume and output device live in the system preferences, and the voice settings in
 * the user's own record. Volumes are stored as gain, so each slider position passes through the
 * curve of the audio page in both directions.
 */
#include "game/menus/options/KyOptionsSettingsPages.h"

#include <cmath>
#include <cstddef>

#include "engine/core/KyHash.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/media/KyVideoManager.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/resource/storage/KySystemPreferences.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/menus/options/KyOptionsWidgets.h"
#include "game/online/IKyGameFlow.h"

namespace
{
// The live fields are named by their place in the record, as the preferences
// manager's merge table names them.
constexpr uint32_t kFieldGore = offsetof(KyGamePreferences, m_gore);
// These offsets serve as the field's identity in the claim calls, so a claim must name the same
// member that the handler has just written.
constexpr uint32_t kFieldStationaryMount = offsetof(KyGamePreferences, m_stationaryMount);
constexpr uint32_t kFieldLockCursor = offsetof(KyGamePreferences, m_lockCursorToWindow);
constexpr uint32_t kFieldMovingHud = offsetof(KyGamePreferences, m_useMovingPlayerHud);
constexpr uint32_t kFieldGlow = offsetof(KyGamePreferences, m_glowIgnoresZoom);
// The volumes are floats and are claimed with ClaimPreferenceOfKind3. The byte switches use
// ClaimPreference and the subtitles use ClaimPreferenceOfKind4; the call has to match the field's
// type.
constexpr uint32_t kFieldVideoVolume = offsetof(KyGamePreferences, m_videoVolume);
constexpr uint32_t kFieldSfxVolume = offsetof(KyGamePreferences, m_sfxVolume);
constexpr uint32_t kFieldMusicVolume = offsetof(KyGamePreferences, m_musicVolume);
constexpr uint32_t kFieldDialogVolume = offsetof(KyGamePreferences, m_dialogVolume);
constexpr uint32_t kFieldUiVolume = offsetof(KyGamePreferences, m_uiVolume);
constexpr uint32_t kFieldMuteOutOfFocus = offsetof(KyGamePreferences, m_muteWhenOutOfFocus);
constexpr uint32_t kFieldSubtitles = offsetof(KyGamePreferences, m_subtitles);
constexpr uint32_t kFieldTextChat = offsetof(KyGamePreferences, m_textChatEnabled);
constexpr uint32_t kFieldHideJoinCode = offsetof(KyGamePreferences, m_hideJoinCode);
constexpr int32_t kVoiceChatGroup = 4;
constexpr float kVolumeCurve = 4.6051702f;  // ln 100: a 40 dB range

// The order is the stored value: m_subtitles holds the index into this list, 0 for off, 1 for on
// and 2 for closed captioning. Reordering the keys would change the meaning of saved records.
const char* const kSubtitleOptions[] = {"ksiSubtitlesOff", "ksiSubtitlesOn", "ksiSubtitlesClosedCaptioning"};

void AddSubtitleOptions(KyOptionsListMenuItem* list)
{
    for (const char* key : kSubtitleOptions)
        list->AddOption(KyHash::Compute(key));
}

bool HeldOnSlider(const KyOptionsMenuBase* page, int32_t user, int32_t direction)
{
    // Only directions 2 and 3 may repeat while held, and only with a slider in focus, so a held
    // press does not race through lists and toggles.
    if (direction != 2 && direction != 3)
        return false;
    const KyMenuItem* focused = page->GetList()->GetFocusedItem(user);
    // The cast is used purely as a type test; the focused item is not changed, which is why
    // dropping its const does no harm here.
    return focused != nullptr && KyDynamicCast<KyOptionsSliderMenuItem>(const_cast<KyMenuItem*>(focused)) != nullptr;
}
}  // namespace

// --- gameplay ----------------------------------------------------------------

KyOptionsGameplaySettingsMenu::KyOptionsGameplaySettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                             const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    m_gore = AddToggle("ksiGore", "default");
    m_gore->GetAcceptedListeners().Add(&OnGoreToggled, this);
    m_glow = AddList("ksiGlowIgnoresZoom", "default");
    // Disabled has to be added first: the refresh and the change handler both treat the option
    // index as the stored value, 0 or 1. The stationary mount list below follows the same order.
    m_glow->AddOption(KyHash::Compute("ksiGlowIgnoresZoomDisabled"));
    m_glow->AddOption(KyHash::Compute("ksiGlowIgnoresZoomEnabled"));
    m_glow->GetValueChangedListeners().Add(&OnGlowIgnoresZoomChanged, this);
    m_stationaryMount = AddList("ksiStationaryMount", "default");
    m_stationaryMount->AddOption(KyHash::Compute("ksiStationaryMountDisabled"));
    m_stationaryMount->AddOption(KyHash::Compute("ksiStationaryMountEnabled"));
    m_stationaryMount->GetValueChangedListeners().Add(&OnStationaryMountChanged, this);
    m_lockCursor = AddToggle("ksiLockCursorToWindow", "default");
    m_lockCursor->GetAcceptedListeners().Add(&OnLockCursorToggled, this);
    m_movingHud = AddToggle("ksiUseMovingPlayerHud", "default");
    m_movingHud->GetAcceptedListeners().Add(&OnMovingPlayerHudToggled, this);
    AddResetToDefaultsButton("default");
}

void KyOptionsGameplaySettingsMenu::RefreshWidgets()
{
    const KyGamePreferences* live = GetGamePreferences();
    if (live == nullptr)
        return;
    // Any non-zero byte counts as on, so a record holding 2 still shows a switch as set and
    // selects option 1 in a list.
    m_gore->SetValue(live->m_gore != 0);
    m_glow->SetSelectedIndex(live->m_glowIgnoresZoom != 0 ? 1 : 0);
    m_stationaryMount->SetSelectedIndex(live->m_stationaryMount != 0 ? 1 : 0);
    m_lockCursor->SetValue(live->m_lockCursorToWindow != 0);
    m_movingHud->SetValue(live->m_useMovingPlayerHud != 0);
}

void KyOptionsGameplaySettingsMenu::OnEnter(const char* previousState)
{
    RefreshWidgets();
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiGameplaySettings");
}

// The toggles store the value they show: flipping the record on each accept
// would leave it opposite to the toggle after a tap on the value already
// shown (that tap accepts without changing the toggle).
void KyOptionsGameplaySettingsMenu::OnGoreToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsGameplaySettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_gore = page->m_gore->GetValue() ? 1 : 0;
    // Accept listeners are told which user pressed, so the field is claimed for that user rather
    // than for the controlling one.
    page->ClaimPreference(user, kFieldGore);
}

void KyOptionsGameplaySettingsMenu::OnGlowIgnoresZoomChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsGameplaySettingsMenu*>(self);
    KyGamePreferences* live = page->GetGamePreferences();
    // An index other than 0 or 1 leaves the stored value alone, which also keeps a negative index
    // from being cut down to a byte.
    if (live != nullptr && (index == 0 || index == 1))
        live->m_glowIgnoresZoom = uint8_t(index);
    page->ClaimPreference(page->GetControllingUser(), kFieldGlow);
}

void KyOptionsGameplaySettingsMenu::OnStationaryMountChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsGameplaySettingsMenu*>(self);
    // Here each index other than 1 is stored as 0. A list listener gets the index in place of a
    // user, so the claim goes to the controlling user.
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_stationaryMount = index == 1 ? 1 : 0;
    page->ClaimPreference(page->GetControllingUser(), kFieldStationaryMount);
}

void KyOptionsGameplaySettingsMenu::OnLockCursorToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsGameplaySettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_lockCursorToWindow = page->m_lockCursor->GetValue() ? 1 : 0;
    page->ClaimPreference(user, kFieldLockCursor);
}

void KyOptionsGameplaySettingsMenu::OnMovingPlayerHudToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsGameplaySettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_useMovingPlayerHud = page->m_movingHud->GetValue() ? 1 : 0;
    page->ClaimPreference(user, kFieldMovingHud);
}

void KyOptionsGameplaySettingsMenu::ResetToDefaults()
{
    // A freshly constructed record is the source of the defaults, so they are defined in one
    // place, the record's own initial values.
    const KyGamePreferences defaults;
    if (KyGamePreferences* live = GetGamePreferences())
    {
        live->m_gore = defaults.m_gore;
        live->m_stationaryMount = defaults.m_stationaryMount;
        live->m_glowIgnoresZoom = defaults.m_glowIgnoresZoom;
        live->m_lockCursorToWindow = defaults.m_lockCursorToWindow;
        live->m_useMovingPlayerHud = defaults.m_useMovingPlayerHud;
    }
    const int32_t user = GetControllingUser();
    for (const uint32_t field : {kFieldGore, kFieldStationaryMount, kFieldLockCursor, kFieldMovingHud})
        ClaimPreference(user, field);
    // Comes last because it reads the live record; called earlier, the widgets would show the
    // values from before the reset.
    RefreshWidgets();
}

// --- audio -------------------------------------------------------------------

float KyOptionsAudioSettingsMenu::SliderToVolume(float position)
{
    // Written as a negated comparison so that NaN also ends up as silence. Position 0 is true
    // silence, since the curve by itself would only come down to 0.01.
    if (!(position > 0.0f))
        return 0.0f;
    if (position >= 1.0f)
        return 1.0f;
    // Equal steps of the slider give equal ratios of gain: position 0.5 gives exp(2.303) * 0.01 =
    // 0.1, and 0.75 gives about 0.316.
    return std::exp(position * kVolumeCurve) * 0.01f;
}

float KyOptionsAudioSettingsMenu::VolumeToSlider(float volume)
{
    if (!(volume > 0.0f))
        return 0.0f;
    if (volume >= 1.0f)
        return 1.0f;
    // The inverse of the curve above: a gain of 0.1 gives ln(10) / ln(100) = 0.5. The ends are
    // handled apart, as the logarithm of 0 is not finite.
    return std::log(volume / 0.01f) / kVolumeCurve;
}

KyOptionsAudioSettingsMenu::KyOptionsAudioSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                       const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    m_device = AddList("ksiAudioOutputDevice", "audio");
    // The default device is option 0 and is always present, so the device at m_devices[i] is
    // option i + 1. Both the refresh and the change handler rely on this shift.
    m_device->AddOption(KyHash::Compute("ksiAudioOutputDeviceDefault"));
    // The devices are read once, when the page is built. Without an audio manager the list holds
    // just the default entry.
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->ListOutputDrivers(
            [](void* out, const KyAudioDriverInfo& driver) {
                // The lambda captures nothing and gets the vector through the untyped pointer, so
                // this cast must match the type of m_devices passed below.
                static_cast<std::vector<Device>*>(out)->push_back({driver.m_name, driver.m_guid});
            },
            &m_devices);
    for (const Device& device : m_devices)
        m_device->AddOptionText(device.m_name.CStr());
    m_device->GetValueChangedListeners().Add(&OnDeviceChanged, this);
    m_master = AddSlider("ksiMasterVol", "audio", true);
    m_master->SetReportsContinuously(true);
    m_master->GetValueChangedListeners().Add(&OnMasterChanged, this);
    // The same handler serves both listener lists; it merely stores the value, so being called
    // twice for one change does no harm.
    m_master->GetChangeFinishedListeners().Add(&OnMasterChanged, this);
    m_effects = AddSlider("ksiSFXVol", "audio", true);
    // Each report restarts the test sound in OnEffectsChanged, so continuous reports would cut it
    // off again and again during a drag. The video slider plays the same sound and is set up
    // alike.
    m_effects->SetReportsContinuously(false);
    m_effects->GetValueChangedListeners().Add(&OnEffectsChanged, this);
    m_interface = AddSlider("ksiUiVolume", "audio", true);
    m_interface->SetReportsContinuously(false);
    m_interface->GetValueChangedListeners().Add(&OnInterfaceChanged, this);
    m_video = AddSlider("ksiVideoVolume", "audio", true);
    m_video->SetReportsContinuously(false);
    m_video->GetValueChangedListeners().Add(&OnVideoChanged, this);
    m_music = AddSlider("ksiMusicVol", "audio", true);
    m_music->SetReportsContinuously(true);
    m_music->GetValueChangedListeners().Add(&OnMusicChanged, this);
    m_mute = AddToggle("ksiMuteWhenOutOfFocus", "audio");
    m_mute->GetAcceptedListeners().Add(&OnMuteToggled, this);
    m_subtitles = AddList("ksiSubtitles", "audio");
    AddSubtitleOptions(m_subtitles);
    m_subtitles->GetValueChangedListeners().Add(&OnSubtitlesChanged, this);
    AddResetToDefaultsButton("audio");
    SetBackgroundFrame(5);
}

void KyOptionsAudioSettingsMenu::RefreshWidgets()
{
    const KySystemPreferences* system = GetSystemPreferences();
    const KyGamePreferences* live = GetGamePreferences();
    if (system == nullptr || live == nullptr)
        return;
    int32_t device = 0;
    // No stored id, or an id that is not among the devices, leaves option 0 selected. The stored
    // id is not changed by this, so a device that is absent now can be matched again when the page
    // is next built with it present.
    for (size_t i = 0; system->m_outputDevice.Length() > 0 && i < m_devices.size(); ++i)
        if (m_devices[i].m_id == system->m_outputDevice)
        {
            // The shift past the default entry: a match at m_devices[1] selects option 2.
            device = int32_t(i) + 1;
            break;
        }
    m_device->SetSelectedIndex(device);
    m_master->SetValue(VolumeToSlider(system->m_masterVolume));
    m_effects->SetValue(VolumeToSlider(live->m_sfxVolume));
    m_interface->SetValue(VolumeToSlider(live->m_uiVolume));
    m_video->SetValue(VolumeToSlider(live->m_videoVolume));
    m_music->SetValue(VolumeToSlider(live->m_musicVolume));
    m_mute->SetValue(live->m_muteWhenOutOfFocus != 0);
    m_subtitles->SetSelectedIndex(int32_t(live->m_subtitles));
}

void KyOptionsAudioSettingsMenu::OnEnter(const char* previousState)
{
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiAudioSettings");
    // Dropping the handle of the last visit keeps the first test sound of this one from trying to
    // stop a sound that was started long before.
    m_testSound = KySoundPlayHandle();
    RefreshWidgets();
}

void KyOptionsAudioSettingsMenu::OnExit(const char* nextState)
{
    KyOptionsMenuBase::OnExit(nextState);
    // Master volume and output device are outside the records the base page commits, so they are
    // saved here, on every exit and without a check for changes.
    if (KyGamePreferencesManager* preferences = GetPreferencesManager())
        preferences->SaveSystemPreferences(false);
}

bool KyOptionsAudioSettingsMenu::AllowsHeldNavigation(int32_t user, int32_t direction)
{
    return HeldOnSlider(this, user, direction);
}

void KyOptionsAudioSettingsMenu::PlayTestSound(const char* bank, float volume)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    KyAudioLibrary* library = KyAudioLibrary::PeekInstance();
    if (audio == nullptr)
        return;
    // The previous test sound is stopped before a new one is picked, so quick changes of a slider
    // do not pile up sounds. This happens even when the bank then yields nothing to play.
    if (!m_testSound.IsEmpty())
        audio->StopSound(m_testSound);
    const char* sound = library != nullptr ? library->PickSoundInBank(bank) : nullptr;
    if (sound == nullptr)
        return;
    KySoundParams params;
    params.m_volume = volume;
    params.m_channel = kTestSoundGroup;
    // The handle is kept so that the next call can stop this sound.
    m_testSound = audio->PlaySnd(sound, &params);
}

void KyOptionsAudioSettingsMenu::OnDeviceChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    KySystemPreferences* system = page->GetSystemPreferences();
    if (system == nullptr)
        return;
    // An index past the devices counts as the default device.
    const bool listed = index >= 1 && size_t(index) <= page->m_devices.size();
    system->m_outputDevice = listed ? page->m_devices[size_t(index - 1)].m_id : KyStringFixed<64>();
    // The device is switched at once, from the id just stored, so the record and the audio manager
    // agree.
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetOutputDevice(system->m_outputDevice.CStr());
}

void KyOptionsAudioSettingsMenu::OnMasterChanged(void* self, float position)
{
    // Master volume belongs to the system preferences, not to the game preferences, so there is no
    // field to claim.
    if (KySystemPreferences* system = static_cast<KyOptionsAudioSettingsMenu*>(self)->GetSystemPreferences())
        system->m_masterVolume = SliderToVolume(position);
}

void KyOptionsAudioSettingsMenu::OnEffectsChanged(void* self, float position)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_sfxVolume = SliderToVolume(position);
    // A slider report carries a position and no user, so the controlling user becomes the owner.
    // The other volume handlers of this page do the same.
    page->ClaimPreferenceOfKind3(page->GetControllingUser(), kFieldSfxVolume);
    page->PlayTestSound(kTestSoundBank, position);
}

void KyOptionsAudioSettingsMenu::OnInterfaceChanged(void* self, float position)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_uiVolume = SliderToVolume(position);
    page->ClaimPreferenceOfKind3(page->GetControllingUser(), kFieldUiVolume);
}

void KyOptionsAudioSettingsMenu::OnVideoChanged(void* self, float position)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_videoVolume = SliderToVolume(position);
    page->ClaimPreferenceOfKind3(page->GetControllingUser(), kFieldVideoVolume);
    page->PlayTestSound(kTestSoundBank, position);
}

void KyOptionsAudioSettingsMenu::OnMusicChanged(void* self, float position)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_musicVolume = SliderToVolume(position);
    page->ClaimPreferenceOfKind3(page->GetControllingUser(), kFieldMusicVolume);
}

// Stores the toggle's value (see the gore toggle).
void KyOptionsAudioSettingsMenu::OnMuteToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    // Read once so that the record, the audio manager and the video manager all get the same
    // value. Either manager may be missing without keeping the other from being told.
    const bool mute = page->m_mute->GetValue();
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_muteWhenOutOfFocus = mute ? 1 : 0;
    page->ClaimPreference(user, kFieldMuteOutOfFocus);
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetPauseOnFocusLoss(mute);
    if (KyVideoManager* video = KyVideoManager::PeekInstance())
        video->SetPauseOnFocusLoss(mute);
}

void KyOptionsAudioSettingsMenu::OnSubtitlesChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsAudioSettingsMenu*>(self);
    // The list index is stored as it is, since the options were added in the order of the stored
    // values.
    if (KyGamePreferences* live = page->GetGamePreferences())
        live->m_subtitles = uint32_t(index);
    page->ClaimPreferenceOfKind4(page->GetControllingUser(), kFieldSubtitles);
}

void KyOptionsAudioSettingsMenu::ResetToDefaults()
{
    const KyGamePreferences defaults;
    // The system part is reset through the preferences manager and the rest in the live record;
    // each part is skipped by itself when its record cannot be reached.
    if (KyGamePreferencesManager* preferences = GetPreferencesManager())
    {
        const KySystemPreferences systemDefaults;
        preferences->GetSystemPreferences().m_masterVolume = systemDefaults.m_masterVolume;
        preferences->GetSystemPreferences().m_outputDevice = KyStringFixed<64>();
    }
    if (KyGamePreferences* live = GetGamePreferences())
    {
        live->m_sfxVolume = defaults.m_sfxVolume;
        // Dialog volume has no slider on this page, yet it is reset and claimed together with the
        // other volumes.
        live->m_dialogVolume = defaults.m_dialogVolume;
        live->m_uiVolume = defaults.m_uiVolume;
        live->m_videoVolume = defaults.m_videoVolume;
        live->m_musicVolume = defaults.m_musicVolume;
        live->m_muteWhenOutOfFocus = defaults.m_muteWhenOutOfFocus;
        live->m_subtitles = defaults.m_subtitles;
    }
    const int32_t user = GetControllingUser();
    // Claimed by type: the float volumes in this loop, then the mute byte, then the subtitles.
    for (const uint32_t field : {kFieldSfxVolume, kFieldDialogVolume, kFieldUiVolume, kFieldVideoVolume, kFieldMusicVolume})
        ClaimPreferenceOfKind3(user, field);
    ClaimPreference(user, kFieldMuteOutOfFocus);
    ClaimPreferenceOfKind4(user, kFieldSubtitles);
    RefreshWidgets();
}

// --- online ------------------------------------------------------------------

KyOptionsOnlineSettingsMenu::KyOptionsOnlineSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                         const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    m_textChat = AddToggle("ksiTextChat", "online");
    m_textChat->GetAcceptedListeners().Add(&OnTextChatToggled, this);
    m_voiceChat = AddToggle("ksiVoiceChat", "online");
    m_voiceChat->GetAcceptedListeners().Add(&OnVoiceChatToggled, this);
    m_voiceVolume = AddSlider("ksiVoiceChatVol", "online", true);
    m_voiceVolume->SetReportsContinuously(true);
    m_voiceVolume->GetValueChangedListeners().Add(&OnVoiceVolumeChanged, this);
    m_pushToTalk = AddToggle("ksiPushToTalk", "online");
    m_pushToTalk->GetAcceptedListeners().Add(&OnPushToTalkToggled, this);
    AddResetToDefaultsButton("online");
}

// Covers a page that is destroyed while still open, without an OnExit; otherwise the flow's hold
// count would stay raised.
KyOptionsOnlineSettingsMenu::~KyOptionsOnlineSettingsMenu() { ReleaseVolumeHold(); }

void KyOptionsOnlineSettingsMenu::ReleaseVolumeHold()
{
    // The flag pairs each increment with one decrement, so the release can be called from both
    // OnExit and the destructor.
    if (!m_volumeHoldTaken)
        return;
    if (m_services.m_flow != nullptr)
        m_services.m_flow->DecrementAudioHold();
    m_volumeHoldTaken = false;
}

void KyOptionsOnlineSettingsMenu::ApplyVoice(bool enabled)
{
    KyGamePreferences* own = GetUserPreferences();
    // Without a record of the user's own the voice layer is left alone too, so what is heard never
    // differs from what is stored. The two methods below follow the same rule.
    if (own == nullptr)
        return;
    own->m_voiceChatEnabled = enabled ? 1 : 0;
    PlatformKyNetVoice::SetVoiceEnabled(enabled);
}

void KyOptionsOnlineSettingsMenu::ApplyVoiceVolume(float gain)
{
    KyGamePreferences* own = GetUserPreferences();
    if (own == nullptr)
        return;
    own->m_voiceChatVolume = gain;
    // The gain is applied to the voice channel right away, so the user hears a change while the
    // slider is still moving.
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetChannelVolume(kVoiceChatGroup, gain);
}

void KyOptionsOnlineSettingsMenu::ApplyPushToTalk(bool enabled)
{
    KyGamePreferences* own = GetUserPreferences();
    if (own == nullptr)
        return;
    own->m_pushToTalk = enabled ? 1 : 0;
    PlatformKyNetVoice::SetPushToTalk(enabled);
}

void KyOptionsOnlineSettingsMenu::RefreshWidgets()
{
    if (const KyGamePreferences* live = GetGamePreferences())
        m_textChat->SetValue(live->m_textChatEnabled != 0);
    // Text chat is shown from the live record and copied into the user's own, so both agree before
    // the toggle handler, which writes only the own record, is used.
    if (KyGamePreferences* own = GetUserPreferences())
        own->m_textChatEnabled = m_textChat->GetValue() ? 1 : 0;
    ClaimPreference(GetControllingUser(), kFieldTextChat);
    // From here on the values come from the user's own record, or from a default one when there is
    // none. In the second case the widgets are filled but the Apply calls below return without
    // effect.
    const KyGamePreferences* shown = GetUserPreferencesOrDefault();
    if (shown == nullptr)
        return;
    m_voiceChat->SetValue(shown->m_voiceChatEnabled != 0);
    m_voiceVolume->SetValue(KyOptionsAudioSettingsMenu::VolumeToSlider(shown->m_voiceChatVolume));
    const bool pushToTalk = shown->m_pushToTalk != 0;
    m_pushToTalk->SetValue(pushToTalk);
    // Entering the page also pushes the stored voice settings to the voice layer and the audio
    // channel, not just to the widgets.
    ApplyVoice(m_voiceChat->GetValue());
    // The gain is taken back from the slider, so what is stored matches what is shown: 0.1 becomes
    // position 0.5 and turns into 0.1 again.
    ApplyVoiceVolume(KyOptionsAudioSettingsMenu::SliderToVolume(m_voiceVolume->GetValue()));
    ApplyPushToTalk(pushToTalk);
}

void KyOptionsOnlineSettingsMenu::OnEnter(const char* previousState)
{
    // At most one hold is taken per page, even if it is entered again without an exit in between.
    // With no flow the flag stays false and nothing has to be released.
    if (m_services.m_flow != nullptr && !m_volumeHoldTaken)
    {
        m_services.m_flow->IncrementAudioHold();
        m_volumeHoldTaken = true;
    }
    RefreshWidgets();
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiOnlineSettings");
}

void KyOptionsOnlineSettingsMenu::OnExit(const char* nextState)
{
    ReleaseVolumeHold();
    KyOptionsMenuBase::OnExit(nextState);
}

bool KyOptionsOnlineSettingsMenu::AllowsHeldNavigation(int32_t user, int32_t direction)
{
    return HeldOnSlider(this, user, direction);
}

void KyOptionsOnlineSettingsMenu::OnTextChatToggled(void* self, int32_t user)
{
    auto* page = static_cast<KyOptionsOnlineSettingsMenu*>(self);
    // The toggle's own value is stored, not a flip of the record, for the same reason as with the
    // gore toggle.
    if (KyGamePreferences* own = page->GetUserPreferences())
        own->m_textChatEnabled = page->m_textChat->GetValue() ? 1 : 0;
    page->ClaimPreference(user, kFieldTextChat);
}

void KyOptionsOnlineSettingsMenu::OnVoiceChatToggled(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsOnlineSettingsMenu*>(self);
    // The pressing user is ignored: voice settings go to the record returned by
    // GetUserPreferences, so there is no shared field to claim.
    page->ApplyVoice(page->m_voiceChat->GetValue());
}

void KyOptionsOnlineSettingsMenu::OnVoiceVolumeChanged(void* self, float position)
{
    // The slider reports continuously, so this runs throughout a drag and each report updates both
    // the record and the channel.
    static_cast<KyOptionsOnlineSettingsMenu*>(self)->ApplyVoiceVolume(KyOptionsAudioSettingsMenu::SliderToVolume(position));
}

void KyOptionsOnlineSettingsMenu::OnPushToTalkToggled(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsOnlineSettingsMenu*>(self);
    page->ApplyPushToTalk(page->m_pushToTalk->GetValue());
}

void KyOptionsOnlineSettingsMenu::ResetToDefaults()
{
    const KyGamePreferences defaults;
    // Text chat is reset in the live record, while the voice values are reset in the user's own
    // record.
    if (KyGamePreferences* live = GetGamePreferences())
        live->m_textChatEnabled = defaults.m_textChatEnabled;
    ClaimPreference(GetControllingUser(), kFieldTextChat);
    if (KyGamePreferences* own = GetUserPreferences())
    {
        own->m_voiceChatEnabled = defaults.m_voiceChatEnabled;
        own->m_voiceChatVolume = defaults.m_voiceChatVolume;
    }
    // Has to run last: it copies the reset text chat value into the user's own record and applies
    // the voice values to the voice layer, in addition to updating the widgets.
    RefreshWidgets();
}

// --- streamer ----------------------------------------------------------------

KyOptionsStreamerSettingsMenu::KyOptionsStreamerSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                                             const KyOptionsServices& services)
    : KyOptionsMenuBase(users, link, services)
{
    m_subtitles = AddList("ksiSubtitles", "streamer");
    // The same options as on the audio page, and the same stored field, so a choice made on one
    // page is about the value shown on the other.
    AddSubtitleOptions(m_subtitles);
    m_subtitles->GetValueChangedListeners().Add(&OnSubtitlesChanged, this);
    m_hideJoinCode = AddToggle("ksiHideJoinCode", "streamer");
    m_hideJoinCode->GetAcceptedListeners().Add(&OnHideJoinCodeToggled, this);
    AddResetToDefaultsButton("streamer");
}

void KyOptionsStreamerSettingsMenu::OnEnter(const char* previousState)
{
    if (const KyGamePreferences* live = GetGamePreferences())
    {
        // A stored value is used directly as the option index, which works because both follow the
        // order of kSubtitleOptions.
        m_subtitles->SetSelectedIndex(int32_t(live->m_subtitles));
        m_hideJoinCode->SetValue(live->m_hideJoinCode != 0);
    }
    KyOptionsMenuBase::OnEnter(previousState);
    SetTitle("ksiStreamerSettings");
}

void KyOptionsStreamerSettingsMenu::OnSubtitlesChanged(void* self, int32_t index)
{
    auto* page = static_cast<KyOptionsStreamerSettingsMenu*>(self);
    KyGamePreferences* own = page->GetUserPreferences();
    // With no record to write, the claim is skipped as well, so the field does not change owner
    // without a new value.
    if (own == nullptr)
        return;
    own->m_subtitles = uint32_t(index);
    page->ClaimPreferenceOfKind4(page->GetControllingUser(), kFieldSubtitles);
}

void KyOptionsStreamerSettingsMenu::OnHideJoinCodeToggled(void* self, int32_t)
{
    auto* page = static_cast<KyOptionsStreamerSettingsMenu*>(self);
    if (KyGamePreferences* own = page->GetUserPreferences())
        own->m_hideJoinCode = page->m_hideJoinCode->GetValue() ? 1 : 0;
}

void KyOptionsStreamerSettingsMenu::ResetToDefaults()
{
    const KyGamePreferences defaults;
    if (KyGamePreferences* live = GetGamePreferences())
    {
        live->m_subtitles = defaults.m_subtitles;
        live->m_hideJoinCode = defaults.m_hideJoinCode;
        // The widgets are set from the live record just written, inside the same check, so without
        // a live record they stay as they were.
        m_subtitles->SetSelectedIndex(int32_t(live->m_subtitles));
        m_hideJoinCode->SetValue(live->m_hideJoinCode != 0);
    }
    const int32_t user = GetControllingUser();
    ClaimPreferenceOfKind4(user, kFieldSubtitles);
    ClaimPreference(user, kFieldHideJoinCode);
    // The flow and its sound track manager are both optional; the music call is made only when
    // both are there.
    KySoundTrackManager* tracks = m_services.m_flow != nullptr ? m_services.m_flow->GetSoundTrackManager() : nullptr;
    if (tracks != nullptr)
        tracks->PlayGameplayMusic();
}
