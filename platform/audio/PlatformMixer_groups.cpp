// The mixer's groups: the tree, volumes, pitch and fades, and the effects
// each may carry (low pass, reverb, EQ, pan).
#include "platform/audio/PlatformMixer.h"

#include "platform/audio/PlatformMixer_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PlatformMixerLocal;

// Takes no lock, so the caller must hold it. A negative id, an id past the end and a released slot
// all give null. The pointer stays good while m_groups grows, since each group has its own
// allocation, but a later CreateGroup may refill a released slot behind it.
PlatformMixer::Group* PlatformMixer::GetGroup(int32_t group)
{
    if (group < 0 || size_t(group) >= m_groups.size() || !m_groups[size_t(group)]->m_used)
        return nullptr;
    return m_groups[size_t(group)].get();
}

const PlatformMixer::Group* PlatformMixer::GetGroupConst(int32_t group) const
{
    if (group < 0 || size_t(group) >= m_groups.size() || !m_groups[size_t(group)]->m_used)
        return nullptr;
    return m_groups[size_t(group)].get();
}

// Returns the slot index as the group's id. The first group made becomes the root with parent -1;
// for later ones an unknown or released parent is replaced by the master group.
int32_t PlatformMixer::CreateGroup(const char* name, int32_t parent)
{
    Guard lock(*this);
    if (!m_groups.empty() && GetGroup(parent) == nullptr)
        parent = kMasterGroup;
    size_t index = m_groups.size();
    // The search starts at 1 because slot 0 holds the root. With slots 0 to 3 and slot 2 released,
    // the new group gets id 2; without a free slot the list grows.
    for (size_t g = 1; g < m_groups.size(); ++g)
    {
        if (!m_groups[g]->m_used)
        {
            index = g;
            break;
        }
    }
    if (index == m_groups.size())
        m_groups.push_back(std::make_unique<Group>());
    // A released group's slot is set up afresh, its name and buffer keeping
    // their room: events make and release a group each.
    Group& group = *m_groups[index];
    // The two members are moved out first because assigning a default Group would replace them
    // with empty ones. That assignment also sets m_used again and clears fades, effects and
    // volumes left by the previous owner.
    std::string groupName = std::move(group.m_name);
    std::vector<float> buffer = std::move(group.m_buffer);
    group = Group();
    group.m_name = std::move(groupName);
    group.m_name.assign(name ? name : "");
    // The size is 1 only right after the very first group was added, so this picks out the root.
    group.m_parent = m_groups.size() == 1 ? -1 : parent;
    group.m_buffer = std::move(buffer);
    // Two floats per frame, left and right: a block of 512 frames takes 1024 floats.
    group.m_buffer.assign(size_t(m_blockFrames) * 2, 0.0f);
    return int32_t(index);
}

// The caller holds the lock. Children and voices move up to the released group's parent, so
// nothing points at the slot once it is free. If 7 lies under 5 and 5 under 3, releasing 5 puts 7
// and the voices of 5 under 3. The slot stays in the list, which keeps the other ids valid.
void PlatformMixer::ReleaseGroupLocked(int32_t group)
{
    Group* target = GetGroup(group);
    if (target == nullptr || group == kMasterGroup)
        return;
    for (auto& other : m_groups)
    {
        if (other->m_used && other->m_parent == group)
            other->m_parent = target->m_parent;
    }
    for (Voice& voice : m_voices)
    {
        // Ended voices that still hold their slot are moved as well, since only m_active is asked.
        if (voice.m_active && voice.m_group == group)
            voice.m_group = target->m_parent >= 0 ? target->m_parent : kMasterGroup;
    }
    target->m_used = false;
}

void PlatformMixer::ReleaseGroup(int32_t group)
{
    Guard lock(*this);
    ReleaseGroupLocked(group);
}

// Refuses unknown ids, the master group as child, and a parent that is the group itself or one of
// its descendants.
bool PlatformMixer::SetGroupParent(int32_t group, int32_t parent)
{
    Guard lock(*this);
    Group* child = GetGroup(group);
    if (child == nullptr || GetGroup(parent) == nullptr || group == kMasterGroup || group == parent)
        return false;
    // No cycles: the new parent must not lie below the child.
    for (int32_t p = parent; p >= 0; p = m_groups[size_t(p)]->m_parent)
    {
        // If 2 lies under 1, moving 1 below 2 walks from 2 to 1, meets the group and is refused. A
        // cycle would make this very walk endless, as it stops only at the root's -1.
        if (p == group)
            return false;
    }
    child->m_parent = parent;
    return true;
}

// The root and an unknown group both answer -1.
int32_t PlatformMixer::GetGroupParent(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_parent : -1;
}

// CreateGroup does not demand unique names; with duplicates the lowest slot wins, which need not
// be the oldest group because slots are reused. A null name finds nothing.
int32_t PlatformMixer::FindGroup(const char* name) const
{
    Guard lock(*this);
    for (size_t g = 0; g < m_groups.size(); ++g)
    {
        if (m_groups[g]->m_used && name != nullptr && m_groups[g]->m_name == name)
            return int32_t(g);
    }
    return -1;
}

// The body runs under the lock with g set, and may return false itself to refuse a value. The
// macro relies on a parameter named group. A comma in the body must stand inside parentheses, or
// the preprocessor takes it for a second argument.
#define KY_MIXER_GROUP_OP(body)                         \
    Guard lock(*this); \
    Group* g = GetGroup(group);                         \
    if (g == nullptr)                                   \
        return false;                                   \
    body;                                               \
    return true

// Values that are no number are refused: the group keeps the one it had.
bool PlatformMixer::SetGroupVolume(int32_t group, float volume)
{
    // The finite check has to come first: std::max(NaN, 0.0f) returns the NaN. Negative volumes
    // become 0.
    KY_MIXER_GROUP_OP(if (!IsFinite(volume)) return false; g->m_volume = std::max(volume, 0.0f));
}
bool PlatformMixer::SetGroupPaused(int32_t group, bool paused) { KY_MIXER_GROUP_OP(g->m_paused = paused); }
bool PlatformMixer::SetLowPassCutoff(int32_t group, float hz)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass || !IsFinite(hz)) return false; g->m_cutoff = hz);
}
bool PlatformMixer::SetLowPassBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass) return false; g->m_lowPassBypass = bypass);
}
// A new low pass starts bypassed and with cleared memory, so no samples from an earlier filter
// leak into it. The cutoff is not reset: it is 5000 until set and survives removing and adding
// again.
bool PlatformMixer::AddLowPass(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasLowPass) return false; g->m_hasLowPass = true; g->m_lowPassBypass = true;
                      g->m_lowPassState[0] = g->m_lowPassState[1] = 0.0f);
}
bool PlatformMixer::RemoveLowPass(int32_t group)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasLowPass) return false; g->m_hasLowPass = false);
}
// The line holds half a second plus one frame for two sides: at 48000 Hz that is 24001 frames or
// 48002 floats. It is allocated before any flag changes, so a failure leaves the group as it was.
// The parameters keep their earlier values.
bool PlatformMixer::AddReverb(int32_t group)
{
    // Without room for the delay line the group gets no reverb at all.
    KY_MIXER_GROUP_OP(if (g->m_hasReverb) return false;
                      if (!g->m_delay.Allocate(size_t(float(m_rate) * kMaxReverbDelaySeconds + 1.0f) * 2)) return false;
                      g->m_hasReverb = true; g->m_reverbBypass = true; g->m_delayPos = 0);
}
bool PlatformMixer::RemoveReverb(int32_t group)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb) return false; g->m_hasReverb = false; g->m_delay.Reset());
}
bool PlatformMixer::SetReverbParameter(int32_t group, int32_t index, float value)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb || index < 0 || index >= kReverbParameterCount || !IsFinite(value)) return false;
                      g->m_reverb[index] = value);
}
bool PlatformMixer::SetReverbBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasReverb) return false; g->m_reverbBypass = bypass);
}
bool PlatformMixer::SetGroupPan(int32_t group, float pan) { KY_MIXER_GROUP_OP(if (!IsFinite(pan)) return false; g->m_pan = pan); }
// Negative pitch becomes 0, while the pan above is stored without limits.
bool PlatformMixer::SetGroupPitch(int32_t group, float pitch)
{
    KY_MIXER_GROUP_OP(if (!IsFinite(pitch)) return false; g->m_pitch = std::max(pitch, 0.0f));
}
// Points with the same clock keep the order they were added in, which makes a step: FadeLevel
// gives the first one's volume at that clock and the second one's from the next frame on.
bool PlatformMixer::AddGroupFadePoint(int32_t group, uint64_t clock, float volume)
{
    KY_MIXER_GROUP_OP(if (!IsFinite(volume)) return false;
                      InsertFadePoint(g->m_fades, g->m_fadeCount, kMaxFadePoints, clock, volume));
}
// Starts bypassed and flat at 0 dB in all three bands. The 16 state values are two sides with
// eight each.
bool PlatformMixer::AddEq(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasEq) return false; g->m_hasEq = true; g->m_eqBypass = true;
                      std::fill(&g->m_eqGain[0], &g->m_eqGain[0] + 3, 0.0f);
                      std::fill(&g->m_eqState[0][0], &g->m_eqState[0][0] + 16, 0.0f));
}
bool PlatformMixer::RemoveEq(int32_t group) { KY_MIXER_GROUP_OP(if (!g->m_hasEq) return false; g->m_hasEq = false); }
bool PlatformMixer::SetEqGain(int32_t group, int32_t band, float db)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasEq || band < 0 || band > 2 || !IsFinite(db)) return false; g->m_eqGain[band] = db);
}
bool PlatformMixer::SetEqBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasEq) return false; g->m_eqBypass = bypass);
}
bool PlatformMixer::AddPanEffect(int32_t group)
{
    KY_MIXER_GROUP_OP(if (g->m_hasPan) return false; g->m_hasPan = true; g->m_panBypass = true; g->m_panMode = 0;
                      g->m_panPosition = 0.0f);
}
bool PlatformMixer::SetPanEffectMode(int32_t group, int32_t mode)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan || mode < 0 || mode > 1) return false; g->m_panMode = mode);
}
// Positions beyond the ends are clamped, not refused: 250 is stored as 100.
bool PlatformMixer::SetPanEffectPosition(int32_t group, float position)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan || !IsFinite(position)) return false;
                      g->m_panPosition = std::clamp(position, -100.0f, 100.0f));
}
bool PlatformMixer::SetPanEffectBypass(int32_t group, bool bypass)
{
    KY_MIXER_GROUP_OP(if (!g->m_hasPan) return false; g->m_panBypass = bypass);
}
#undef KY_MIXER_GROUP_OP

// The expression is evaluated only when the group exists, so it may use g freely; otherwise the
// fallback is returned.
#define KY_MIXER_GROUP_GET(fallback, expression)  \
    Guard lock(*this);                          \
    const Group* g = GetGroupConst(group);      \
    return g ? (expression) : (fallback)

float PlatformMixer::GetGroupPan(int32_t group) const { KY_MIXER_GROUP_GET(0.0f, g->m_pan); }
float PlatformMixer::GetGroupPitch(int32_t group) const { KY_MIXER_GROUP_GET(1.0f, g->m_pitch); }
bool PlatformMixer::HasEq(int32_t group) const { KY_MIXER_GROUP_GET(false, g->m_hasEq); }
float PlatformMixer::GetEqGain(int32_t group, int32_t band) const
{
    KY_MIXER_GROUP_GET(0.0f, band >= 0 && band <= 2 ? g->m_eqGain[band] : 0.0f);
}
// A missing group or a missing EQ counts as bypassed, so false means that an EQ is there and
// switched on.
bool PlatformMixer::IsEqBypassed(int32_t group) const { KY_MIXER_GROUP_GET(true, !g->m_hasEq || g->m_eqBypass); }
bool PlatformMixer::HasPanEffect(int32_t group) const { KY_MIXER_GROUP_GET(false, g->m_hasPan); }
bool PlatformMixer::IsPanEffectBypassed(int32_t group) const { KY_MIXER_GROUP_GET(true, !g->m_hasPan || g->m_panBypass); }
int32_t PlatformMixer::GetPanEffectMode(int32_t group) const { KY_MIXER_GROUP_GET(-1, g->m_hasPan ? g->m_panMode : -1); }
#undef KY_MIXER_GROUP_GET

// The group's own setting, without its fades or its parents' volumes. An unknown group answers 0,
// not the default of 1.
float PlatformMixer::GetGroupVolume(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_volume : 0.0f;
}

bool PlatformMixer::IsGroupPaused(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_paused;
}

bool PlatformMixer::HasLowPass(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_hasLowPass;
}

float PlatformMixer::GetLowPassCutoff(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g ? g->m_cutoff : 0.0f;
}

// Reads the flag alone: RemoveLowPass leaves it untouched, so pair this with HasLowPass to learn
// whether a filter is at work.
bool PlatformMixer::IsLowPassBypassed(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return !g || g->m_lowPassBypass;
}

bool PlatformMixer::HasReverb(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && g->m_hasReverb;
}

float PlatformMixer::GetReverbParameter(int32_t group, int32_t index) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return g && index >= 0 && index < kReverbParameterCount ? g->m_reverb[index] : 0.0f;
}

bool PlatformMixer::IsReverbBypassed(int32_t group) const
{
    Guard lock(*this);
    const Group* g = GetGroupConst(group);
    return !g || g->m_reverbBypass;
}

// Sounds
