/*
 * Plays sounds on behalf of an entity and places them in the mix by the entity's offset from the
 * active camera. A play request goes through PlayPositionalSound, which asks ComputeVolumeAndPan
 * for the starting placement, and the handle may then enter a small fixed array of tracked sounds.
 * Tick works through that array and discards sounds that have ended, while a stop request or
 * RemoveEntity ends sounds early. The distance settings start from the game-wide ones and can be
 * overridden by XML or by property messages. Live entries fill the front of the array without
 * gaps, and the spare slots behind them are kept blank.
 */
#include "game/actors/KySoundEmitterComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyAudioLibrary.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KySerialize.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyLevelQueries.h"

namespace
{
constexpr uint32_t kEmitterMsgPlay = KyHash::Compute("RequestPlaySound");
constexpr uint32_t kEmitterMsgStop = KyHash::Compute("RequestStopSound");
constexpr uint32_t kEmitterMsgIsPlaying = KyHash::Compute("IsSoundPlaying");
constexpr uint32_t kEmitterMsgSetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t kEmitterMsgGetProperty = KyHash::Compute("GetProperty");
// A property name, compared in the property functions and not with message ids.
constexpr uint32_t kEmitterPropAmbient = KyHash::Compute("AmbientSound");
// Changes below these are not worth a call into the mixer.
constexpr float kEmitterVolumeStep = 0.01f;
constexpr float kEmitterPanStep = 0.1f;

// Ties a property hash to the settings field it reads and writes. Both property functions walk the
// same table, so one new row makes a float setting available to get and set alike.
struct EmitterSetting
{
    uint32_t property;
    float KyPositionalAudioSettings::*member;
};
constexpr EmitterSetting kEmitterSettings[] = {
    {KyHash::Compute("MinVolume"), &KyPositionalAudioSettings::m_minVolume},
    {KyHash::Compute("MaxVolume"), &KyPositionalAudioSettings::m_maxVolume},
    {KyHash::Compute("AttenuationStart"), &KyPositionalAudioSettings::m_attenuationStart},
    {KyHash::Compute("AttenuationEnd"), &KyPositionalAudioSettings::m_attenuationEnd},
    {KyHash::Compute("PanStart"), &KyPositionalAudioSettings::m_panStart},
    {KyHash::Compute("PanEnd"), &KyPositionalAudioSettings::m_panEnd},
};

// Where value lies from start to end, in [0, 1]. A curve whose start equals
// its end is a step at that distance (the data keeps start below end; an
// equal pair must still give a factor in range).
float EmitterCurve(float value, float start, float end)
{
    if (start == end)
        return value >= end ? 1.0f : 0.0f;
    // From 100 to 300, a value of 150 gives 0.25; values outside the range are clamped to its
    // ends. A result that is not finite becomes 0.
    const float t = (value - start) / (end - start);
    return std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KySoundEmitterComponent, KyComponentBase::GetStaticType())

KySoundEmitterComponent::KySoundEmitterComponent(int32_t priority) : KyComponentBase(priority)
{
    // Starts from the game-wide settings so that a component created without XML is still placed
    // like the others.
    m_settings = GlobalSettings();
}

KyComponentBase* KySoundEmitterComponent::Create() { return new (std::nothrow) KySoundEmitterComponent(); }

KyComponentBase* KySoundEmitterComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySoundEmitterComponent*>(created);
    const auto* from = static_cast<const KySoundEmitterComponent*>(source);
    // Tracked sounds and the last applied volume and pan are left out: the handles belong to the
    // source's own playing sounds, and the copy starts its ambient sound in PostInitialize.
    copy->m_ambientSound = from->m_ambientSound;
    copy->m_settings = from->m_settings;
    return copy;
}

KyPositionalAudioSettings KySoundEmitterComponent::GlobalSettings()
{
    // Read through the level queries' pointer rather than a message: chunk
    // entities are created on the level creation worker.
    const KyPositionalAudioSettings* global = KyLevelUtils::GetPositionalAudioSettings();
    return global != nullptr ? *global : KyPositionalAudioSettings();
}

bool KySoundEmitterComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* ambient = KySerialize::FindChild(element, "ambientsound"))
        m_ambientSound = KySerialize::TextOf(ambient);
    // Resetting to the global settings first means that values from an earlier read do not linger
    // where this element is silent.
    m_settings = GlobalSettings();
    m_settings.FromXML(element);
    return true;
}

bool KySoundEmitterComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    if (!m_ambientSound.IsEmpty() && !KySerialize::ToXML(m_ambientSound, own, "ambientsound"))
        return false;
    // Passes the same baseline that ReadXml starts from, so the two must keep using GlobalSettings
    // together.
    return m_settings.ToXML(GlobalSettings(), own);
}

void KySoundEmitterComponent::VolumeAndPanForOffset(const KyPositionalAudioSettings& settings, float dx, float dy,
                                                    float& volume, float& pan)
{
    // Pan depends on the horizontal offset alone, while volume uses the full distance. For an
    // offset of (-150, 200), a pan range of 100 to 300 gives -0.25. The distance is 250, so an
    // attenuation range of 100 to 500 with volumes from 1 down to 0 gives 0.625.
    const float t = EmitterCurve(std::fabs(dx), settings.m_panStart, settings.m_panEnd);
    pan = dx < 0.0f ? -t : t;
    const float u = EmitterCurve(std::sqrt(dx * dx + dy * dy), settings.m_attenuationStart, settings.m_attenuationEnd);
    volume = (settings.m_minVolume - settings.m_maxVolume) * u + settings.m_maxVolume;
}

bool KySoundEmitterComponent::ComputeVolumeAndPan(float& volume, float& pan)
{
    KyEntity* entity = GetEntity();
    Math::KyVector2 camera;
    // On failure volume and pan are not written, so callers must test the result before using
    // them.
    if (entity == nullptr || !KyGameEntityUtils::GetActiveCameraPosition(camera))
        return false;
    const Math::KyVector3& position = entity->GetWorldPosition();
    VolumeAndPanForOffset(m_settings, position.x - camera.x, position.y - camera.y, volume, pan);
    return true;
}

KySoundPlayHandle KySoundEmitterComponent::PlayPositionalSound(const char* name, bool looping)
{
    // The null test also covers the library branch of HandleMessage, which passes on the picked
    // name unchecked.
    if (name == nullptr || *name == '\0' || !KyAudioUtils::HasAudioManager())
        return KySoundPlayHandle();
    KySoundParams params;
    params.m_loop = looping;
    float volume = 0.0f;
    float pan = 0.0f;
    // Without a camera or entity the sound still starts, with the volume and pan that
    // KySoundParams has by default.
    if (ComputeVolumeAndPan(volume, pan))
    {
        params.m_volume = volume;
        params.m_pan = pan;
    }
    return KyAudioUtils::PlaySound(name, params);
}

bool KySoundEmitterComponent::AddTrackedSound(const KySoundPlayHandle& handle, bool looping, const char* name)
{
    // A full array does not stop the new sound; it plays on without being tracked. That matters
    // more for a loop, which RemoveEntity then cannot stop, hence the error instead of a warning.
    if (m_trackedCount >= kMaxTrackedSounds)
    {
        if (looping)
            KyLog(kLogError, g_logChannelDefault, "KySoundEmitterComponent::AddTrackedSound",
                  "Entity playing too many sounds. Losing looping sound %s", name != nullptr ? name : "");
        else
            KyLog(kLogWarning, g_logChannelDefault, "KySoundEmitterComponent::AddTrackedSound",
                  "Entity playing too many sounds");
        return false;
    }
    m_tracked[m_trackedCount].handle = handle;
    m_tracked[m_trackedCount].looping = looping ? 1 : 0;
    ++m_trackedCount;
    return true;
}

void KySoundEmitterComponent::DropTracked(uint32_t index)
{
    // Fills the hole with the last entry, so the order is not kept and index must be below
    // m_trackedCount. Dropping slot 0 of three moves slot 2 into it and leaves a count of 2.
    m_tracked[index] = m_tracked[m_trackedCount - 1];
    --m_trackedCount;
    // The freed slot must be blanked because RemoveEntity scans the whole array, and a stale
    // looping flag there would stop a handle that was already dropped or moved.
    m_tracked[m_trackedCount] = TrackedSound();
}

void KySoundEmitterComponent::Tick(float)
{
    // The count is tested first, so an idle emitter returns without asking to be moved to the game
    // thread.
    if (m_trackedCount == 0 || LeaveTickToGameThread())
        return;
    float volume = 0.0f;
    float pan = 0.0f;
    // Leaving here also skips the clean-up, so ended sounds can occupy slots until a later tick
    // finds a camera and an audio manager.
    if (!KyAudioUtils::HasAudioManager() || !ComputeVolumeAndPan(volume, pan))
        return;
    uint32_t i = 0;
    while (i < m_trackedCount)
    {
        // This refers to the slot and is not a copy. After DropTracked it would name a different
        // sound, which is why that branch restarts the loop.
        const KySoundPlayHandle& handle = m_tracked[i].handle;
        if (!KyAudioUtils::IsSoundPlaying(handle))
        {
            DropTracked(i);  // the moved-in entry is looked at next
            continue;
        }
        if (std::fabs(volume - m_lastVolume) > kEmitterVolumeStep || std::fabs(pan - m_lastPan) > kEmitterPanStep)
        {
            KyAudioUtils::SetSoundVolumeAndPan(handle, volume, pan);
            m_lastVolume = volume;
            m_lastPan = pan;
        }
        ++i;
    }
}

void KySoundEmitterComponent::PostInitialize()
{
    if (m_ambientSound.IsEmpty())
        return;
    // The ambient sound loops and takes one of the tracked slots, leaving the others for requested
    // sounds.
    const KySoundPlayHandle handle = PlayPositionalSound(m_ambientSound.CStr(), true);
    if (!handle.IsEmpty())
        AddTrackedSound(handle, true, m_ambientSound.CStr());
}

void KySoundEmitterComponent::RemoveEntity()
{
    // Only loops are stopped, as they would never end by themselves; one-shot sounds may finish
    // after the entity is gone. Blank slots have looping 0 and are passed over.
    for (const TrackedSound& tracked : m_tracked)
        if (tracked.looping != 0)
            KyAudioUtils::StopSoundHandle(tracked.handle);
    KyComponentBase::RemoveEntity();
}

bool KySoundEmitterComponent::SetPropertyString(uint32_t property, const char* text)
{
    // Null is treated as empty text, which clears the ambient name or sets a number to 0.
    if (text == nullptr)
        text = "";
    if (property == kEmitterPropAmbient)
    {
        // Stores the name only. The sound is started in PostInitialize, so a change after that
        // does not affect what is playing.
        m_ambientSound = text;
        return true;
    }
    for (const EmitterSetting& setting : kEmitterSettings)
        if (property == setting.property)
        {
            // The member pointer is taken from the table row first and then applied to m_settings.
            // Text without a leading number gives 0.
            m_settings.*setting.member = float(std::strtod(text, nullptr));
            return true;
        }
    return false;
}

bool KySoundEmitterComponent::GetPropertyString(uint32_t property, KyStringFixed<64>& text) const
{
    if (property == kEmitterPropAmbient)
    {
        text = m_ambientSound;
        return true;
    }
    for (const EmitterSetting& setting : kEmitterSettings)
        if (property == setting.property)
        {
            text.Format("%f", double(m_settings.*setting.member));
            return true;
        }
    // The caller's text is left unchanged for an unknown property.
    return false;
}

int32_t KySoundEmitterComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kEmitterMsgPlay)
    {
        const KySoundMessage::tSoundInfo* info = message.GetArgument<const KySoundMessage::tSoundInfo*>();
        if (info == nullptr)
            return kMsgResultNoMatch;
        const bool looping = info->playOption != 0;
        KySoundPlayHandle handle;
        // A direct name is played as it is, while a library request treats the name as a bank and
        // lets the library pick the sound. Without a library or a bank name the handle stays empty
        // and the request fails below.
        if (info->fromLibrary == 0)
            handle = PlayPositionalSound(info->name.CStr(), looping);
        else if (KyAudioLibrary* library = KyAudioLibrary::PeekInstance(); library != nullptr && !info->name.IsEmpty())
            handle = PlayPositionalSound(library->PickSoundInBank(info->name.CStr()), looping);
        if (handle.IsEmpty())
            return kMsgResultNoMatch;
        // An untracked sound is neither visited by Tick nor stopped by RemoveEntity, so the
        // requester has to stop an untracked loop through the returned handle. A full array does
        // not fail the request either.
        if (info->tracked != 0)
            AddTrackedSound(handle, looping, info->name.CStr());
        KySoundMessage::SetPlayHandleResult(handle, message);
        return kMsgResultHandled;
    }
    if (id == kEmitterMsgStop)
    {
        const KySoundPlayHandle* handle = message.GetArgument<const KySoundPlayHandle*>();
        if (handle != nullptr && !handle->IsEmpty() && KyAudioUtils::HasAudioManager())
        {
            // The sound is stopped even if it is not in the array, so untracked sounds can be
            // ended this way too.
            KyAudioUtils::StopSoundHandle(*handle);
            for (uint32_t i = 0; i < m_trackedCount; ++i)
                if (m_tracked[i].handle == *handle)
                {
                    DropTracked(i);
                    // Leaves the loop once the entry is gone, since DropTracked has just
                    // rearranged the slots.
                    break;
                }
        }
        return kMsgResultHandled;
    }
    if (id == kEmitterMsgIsPlaying)
    {
        const KySoundPlayHandle* handle = message.GetArgument<const KySoundPlayHandle*>();
        // Asks the audio system directly, so the answer also holds for sounds this emitter does
        // not track.
        return handle != nullptr && KyAudioUtils::IsSoundPlaying(*handle)
                   ? kMsgResultHandled
                   : kMsgResultNoMatch;
    }
    if (id == kEmitterMsgSetProperty)
        return SetPropertyString(message.GetArgument<uint32_t>(), message.GetResult<const char*>())
                   ? kMsgResultHandled
                   : kMsgResultNotHandled;
    if (id == kEmitterMsgGetProperty)
    {
        KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
        // The output pointer is tested before it is dereferenced for the call, so a request
        // without a string is simply not handled.
        return out != nullptr && GetPropertyString(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the ids that HandleMessage tests itself; other messages go on to the base class.
KY_DEFINE_HANDLED_MESSAGES(KySoundEmitterComponent, kEmitterMsgPlay, kEmitterMsgStop, kEmitterMsgIsPlaying, kEmitterMsgSetProperty, kEmitterMsgGetProperty)
