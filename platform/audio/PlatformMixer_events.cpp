// The mixer's events: descriptions, instances, parameters and key-off.
#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformMixer_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PlatformMixerLocal;

// Events: a description names a sound; an instance plays it on a group of its
// own under the master group until the owner routes that group elsewhere.

namespace
{
// Compares without regard to case for ASCII letters only: "Door" equals "dOOR", while bytes
// outside A-Z must match exactly. A null b matches no name, and the length test comes first so
// that b[i] stays inside b throughout the loop.
bool SameEventName(const std::string& a, const char* b)
{
    if (b == nullptr || a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
}  // namespace

// A handle packs the slot index in its low kEventIndexBits and the slot's generation above them.
// If there were 12 index bits, 0x3005 would mean slot 5, generation 3. The generation test turns
// down a handle whose slot has since passed to another instance. The pointer is good only while
// the caller holds the lock.
PlatformMixer::Event* PlatformMixer::FindEvent(uint32_t handle)
{
    const uint32_t index = handle & ((1u << kEventIndexBits) - 1);
    if (handle == kInvalid || index >= m_events.size() || !m_events[index])
        return nullptr;
    Event& event = *m_events[index];
    if (!event.m_active || event.m_generation != (handle >> kEventIndexBits))
        return nullptr;
    return &event;
}

const PlatformMixer::Event* PlatformMixer::FindEvent(uint32_t handle) const
{
    // The cast is sound because the lookup itself changes nothing in the mixer.
    return const_cast<PlatformMixer*>(this)->FindEvent(handle);
}

uint32_t PlatformMixer::AddEventDescription(const EventDescription& description)
{
    Guard lock(*this);
    // The nested lookup takes the lock again, which works because the mutex is recursive. Names
    // differing only in case count as duplicates and are refused. An empty name is refused because
    // that is how a released description is marked.
    if (description.m_name.empty() || !IsDescriptionFinite(description) ||
        FindEventDescription(description.m_name.c_str()) != kInvalid)
        return kInvalid;
    m_descriptions.push_back(description);
    // The handle is the position in the vector, and instances store it too, so entries must not be
    // erased or reordered.
    return uint32_t(m_descriptions.size() - 1);
}

uint32_t PlatformMixer::FindEventDescription(const char* name) const
{
    Guard lock(*this);
    for (size_t i = 0; i < m_descriptions.size(); ++i)
    {
        if (SameEventName(m_descriptions[i].m_name, name))
            return uint32_t(i);
    }
    return kInvalid;
}

bool PlatformMixer::HasSustainPoint(uint32_t description) const
{
    Guard lock(*this);
    return description < m_descriptions.size() && m_descriptions[description].m_sustain;
}

void PlatformMixer::ReleaseEventDescription(uint32_t description)
{
    Guard lock(*this);
    if (description >= m_descriptions.size())
        return;
    // Instances are cut off at once, without their fade-out, and marked as released. They stay
    // active for now and still read this entry through m_description, which is why its parameters
    // are left in place below.
    for (uint32_t i = 0; i < m_events.size(); ++i)
    {
        Event* event = m_events[i].get();
        if (event != nullptr && event->m_active && event->m_description == description)
        {
            StopEventVoiceLocked(*event);
            event->m_released = true;
        }
    }
    // Descriptions keep their index; a released one only loses its name.
    m_descriptions[description].m_name.clear();
    m_descriptions[description].m_sound = kInvalid;
}

uint32_t PlatformMixer::CreateEventInstance(uint32_t description)
{
    Guard lock(*this);
    if (description >= m_descriptions.size() || m_descriptions[description].m_name.empty())
        return kInvalid;
    // The first inactive slot is reused; with none, index stays equal to the size and a slot is
    // appended. The kMaxEvents test covers both cases before anything is allocated.
    size_t index = m_events.size();
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        if (!m_events[i] || !m_events[i]->m_active)
        {
            index = i;
            break;
        }
    }
    if (index >= kMaxEvents)
        return kInvalid;
    if (index == m_events.size())
        m_events.push_back(std::make_unique<Event>());
    else if (!m_events[index])
        m_events[index] = std::make_unique<Event>();
    Event& event = *m_events[index];
    // The generation has to outlive the reset below; starting over from the default could make
    // handles of earlier instances in this slot match again.
    const uint32_t generation = event.m_generation & 0xFFFFFu;
    // The slot's parameter values keep their room for its next instance.
    std::vector<float> values = std::move(event.m_values);
    values.clear();
    event = Event();
    event.m_values = std::move(values);
    event.m_generation = generation;
    event.m_active = true;
    event.m_description = description;
    // m_values runs parallel to the description's m_parameters: the parameter setter and getter
    // use one index for both.
    for (const EventParameter& parameter : m_descriptions[description].m_parameters)
        event.m_values.push_back(parameter.m_default);
    return event.Handle(uint32_t(index));
}

// Multiplies the instance's volume by each parameter flagged as a volume. With m_volume 0.5, a
// volume parameter at 0.8 and an unflagged one at 3, the result is 0.4. The caller must hold the
// lock.
float PlatformMixer::EventVolumeLocked(const Event& event) const
{
    float volume = event.m_volume;
    const EventDescription& description = m_descriptions[event.m_description];
    for (size_t i = 0; i < description.m_parameters.size() && i < event.m_values.size(); ++i)
    {
        if (description.m_parameters[i].m_volume)
            volume *= event.m_values[i];
    }
    return volume;
}

// An instance starts once; a second call returns false, even after it has stopped. True means that
// the start was attempted: if Play refuses, the state becomes stopped and the failure is told
// through the callback.
bool PlatformMixer::StartEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || event->m_started)
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    event->m_started = true;
    if (event->m_group < 0)
        event->m_group = CreateGroup(description.m_name.c_str(), kMasterGroup);
    const uint32_t voice = Play(description.m_sound, event->m_group, false);
    if (voice == kInvalid)
    {
        event->m_state = kStateStopped;
        if (event->m_callback != nullptr)
            m_pending.push_back({event->m_callback, event->m_callbackUser, instance, kCallbackStartFailed});
        return true;
    }
    Voice& v = m_voices[voice & ((1u << kVoiceIndexBits) - 1)];
    // A sustaining event holds by looping its sound until KeyOffEvent restores the description's
    // own loop setting.
    v.m_loop = description.m_loop || description.m_sustain;
    v.m_event = instance;
    v.m_volume = EventVolumeLocked(*event);
    event->m_voice = voice;
    event->m_state = description.m_sustain ? kStateSustaining : kStatePlaying;
    // A pause requested before the start had no group to act on, so it is applied here.
    if (event->m_paused)
        GetGroup(event->m_group)->m_paused = true;
    // Silent until Update has run the started callback.
    v.m_waitStart = true;
    // Queued even with a null callback, unlike the failure above, because the voice is held silent
    // until Update reaches this start.
    m_pending.push_back({event->m_callback, event->m_callbackUser, instance, kCallbackStarted});
    return true;
}

// The stored voice may have ended already, so it is looked up before its slot is touched;
// otherwise another sound that took the slot could be ended. For an instance that never started,
// only the state changes. The caller must hold the lock.
void PlatformMixer::StopEventVoiceLocked(Event& event)
{
    if (event.m_voice != kInvalid && FindVoice(event.m_voice) != nullptr)
        EndVoiceLocked(event.m_voice & ((1u << kVoiceIndexBits) - 1), true);
    event.m_voice = kInvalid;
    event.m_state = kStateStopped;
}

bool PlatformMixer::StopEvent(uint32_t instance, bool allowFadeOut)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    Voice* voice = FindVoice(event->m_voice);
    // With nothing sounding there is nothing to stop, which counts as success and leaves the state
    // alone.
    if (voice == nullptr)
        return true;
    const float fadeOut = m_descriptions[event->m_description].m_fadeOut;
    if (allowFadeOut && fadeOut > 0.0f)
    {
        // The fade length is turned into frames on the mixer clock: 0.5 seconds at 48000 Hz from
        // clock 96000 ends at 120000.
        const uint64_t end = m_clock + uint64_t(double(fadeOut) * double(m_rate));
        // The first point pins the level the voice has now, so a stop during another fade goes
        // down from there without a jump. The voice is set to stop at the same clock at which the
        // level reaches zero.
        AddFadePoint(event->m_voice, m_clock, voice->FadeAt(m_clock));
        AddFadePoint(event->m_voice, end, 0.0f);
        voice->m_stopAt = end;
        event->m_state = kStateStopping;
        return true;
    }
    StopEventVoiceLocked(*event);
    return true;
}

// Releasing doesn't stop a sounding event: it plays on, and its handle stays valid until it is
// freed.
void PlatformMixer::ReleaseEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return;
    // Freed by the next Update once it has stopped.
    event->m_released = true;
    // An instance that never started has no voice whose end could mark it stopped, so it is marked
    // here.
    if (!event->m_started)
        event->m_state = kStateStopped;
}

bool PlatformMixer::IsEventValid(uint32_t instance) const
{
    Guard lock(*this);
    return FindEvent(instance) != nullptr;
}

bool PlatformMixer::SetEventCallback(uint32_t instance, Callback callback, void* user)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    event->m_callback = callback;
    event->m_callbackUser = user;
    return true;
}

bool PlatformMixer::SetEventUserData(uint32_t instance, void* user)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    event->m_userData = user;
    return true;
}

void* PlatformMixer::GetEventUserData(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_userData : nullptr;
}

// Negative volumes become 0. Before the start there is no voice to update; the value is kept and
// StartEvent applies it.
bool PlatformMixer::SetEventVolume(uint32_t instance, float volume)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || !IsFinite(volume))
        return false;
    event->m_volume = std::max(volume, 0.0f);
    if (Voice* voice = FindVoice(event->m_voice))
        voice->m_volume = EventVolumeLocked(*event);
    return true;
}

bool PlatformMixer::SetEventPaused(uint32_t instance, bool paused)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    // Remembered apart from the group, since the group exists only once the event has started.
    event->m_paused = paused;
    if (Group* group = GetGroup(event->m_group))
        group->m_paused = paused;
    return true;
}

bool PlatformMixer::SetEventParameter(uint32_t instance, const char* name, float value)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || !IsFinite(value))
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    for (size_t i = 0; i < description.m_parameters.size(); ++i)
    {
        const EventParameter& parameter = description.m_parameters[i];
        if (!SameEventName(parameter.m_name, name))
            continue;
        // An out-of-range value is clamped and still reported as success: 1.5 in a range of 0 to 1
        // is stored as 1. Only an unknown name, an invalid instance or a non-finite number gives
        // false.
        event->m_values[i] = std::clamp(value, parameter.m_minimum, parameter.m_maximum);
        if (Voice* voice = FindVoice(event->m_voice))
            voice->m_volume = EventVolumeLocked(*event);
        return true;
    }
    return false;
}

// On false, value is left as the caller had it.
bool PlatformMixer::GetEventParameter(uint32_t instance, const char* name, float& value) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    if (event == nullptr)
        return false;
    const EventDescription& description = m_descriptions[event->m_description];
    for (size_t i = 0; i < description.m_parameters.size(); ++i)
    {
        if (SameEventName(description.m_parameters[i].m_name, name))
        {
            value = event->m_values[i];
            return true;
        }
    }
    return false;
}

// Works once per sustain: the state moves to playing, so a second call returns false, as does a
// call while the event is fading out.
bool PlatformMixer::KeyOffEvent(uint32_t instance)
{
    Guard lock(*this);
    Event* event = FindEvent(instance);
    if (event == nullptr || event->m_state != kStateSustaining)
        return false;
    event->m_keyedOff = true;
    event->m_state = kStatePlaying;
    // Past the sustain point the sound plays out to its end, unless it loops of itself.
    if (Voice* voice = FindVoice(event->m_voice))
        voice->m_loop = m_descriptions[event->m_description].m_loop;
    return true;
}

int32_t PlatformMixer::GetEventPlaybackState(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    // An invalid or already freed handle also reads as stopped; IsEventValid tells the two apart.
    return event ? event->m_state : kStateStopped;
}

int32_t PlatformMixer::GetEventGroup(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_group : -1;
}

uint32_t PlatformMixer::GetEventDescription(uint32_t instance) const
{
    Guard lock(*this);
    const Event* event = FindEvent(instance);
    return event ? event->m_description : kInvalid;
}
