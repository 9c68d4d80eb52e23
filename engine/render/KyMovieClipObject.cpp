/*
 * Supplies the parts of a clip node that need no clip runtime: play-mode names, the target path,
 * palette keys, angle arithmetic, the finished queue and the shared animation tick. QueueFinished
 * stores references in a static array during the tick, and ProcessFinishedNodes later drains it,
 * detaches the nodes and restarts the count. The queue, its counter and the animation tick are
 * static, so all nodes share them.
 */
#include "engine/render/KyMovieClipObject.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// Indexed by PlayMode value: ParsePlayMode returns the position as the mode, so the order must
// match the enum.
const char* const kPlayModeNames[] = {"loop", "onetime", "holdlastframe", "holdonframe", "randomstop", "randomplay"};

// Nodes that finished their "onetime" play during this tick; they leave their
// parents at the end of the tick. The slot index is taken atomically because
// nodes may tick on job threads.
KySmartPointer<KyMovieClipObject> s_finished[KyMovieClipObject::kFinishedQueueSize];
std::atomic<uint32_t> s_finishedCount{0};
}  // namespace

int32_t KyMovieClipObject::ParsePlayMode(const char* text)
{
    if (text == nullptr)
        return kPlayLoop;
    for (int32_t i = 0; i < 6; ++i)
        if (std::strcmp(text, kPlayModeNames[i]) == 0)
            return i;
    return kPlayLoop;
}

const char* KyMovieClipObject::GetPlayModeName(int32_t mode)
{
    return mode >= 0 && mode <= 5 ? kPlayModeNames[mode] : nullptr;
}

struct KyMovieClipObject::TargetPath
{
    std::vector<KyStringFixed<64>> m_names;
};

void KyMovieClipObject::AddTargetPath(const char* name)
{
    if (m_targetPath == nullptr)
        m_targetPath = new TargetPath();
    m_targetPath->m_names.emplace_back(name != nullptr ? name : "");
}

uint32_t KyMovieClipObject::GetTargetPathCount() const
{
    return m_targetPath != nullptr ? uint32_t(m_targetPath->m_names.size()) : 0;
}

const char* KyMovieClipObject::GetTargetPathName(uint32_t index) const
{
    return index < GetTargetPathCount() ? m_targetPath->m_names[index].CStr() : nullptr;
}

void KyMovieClipObject::FreeTargetPath()
{
    delete m_targetPath;
    m_targetPath = nullptr;
}

void KyMovieClipObject::SetPalette(uint32_t groupKey, uint32_t paletteKey)
{
    m_paletteGroup = groupKey;
    m_paletteKey = paletteKey;
    // Key 0 switches the palette off, though the group is still stored.
    m_hasPalette = paletteKey != 0;
}

// For example, 12.345 degrees becomes 1235 hundredths.
int32_t KyMovieClipObject::RoundAngle(float degrees) { return WrapAngle(int32_t(degrees * 100.0f + 0.5f)); }

int32_t KyMovieClipObject::WrapAngle(int32_t hundredths)
{
    hundredths %= 36000;
    // After the remainder, one turn is enough: 27000 becomes -9000. Both 18000 and -18000 stay as
    // they are.
    if (hundredths > 18000)
        hundredths -= 36000;
    else if (hundredths < -18000)
        hundredths += 36000;
    return hundredths;
}

void KyMovieClipObject::QueueFinished()
{
    const uint32_t index = s_finishedCount.fetch_add(1, std::memory_order_acq_rel);
    // The counter keeps rising beyond the array, so a node past the last slot is not queued and
    // GetFinishedCount clamps what it reports.
    if (index >= kFinishedQueueSize)
        return;
    if (s_finished[index].Get() == this)
        return;
    s_finished[index] = this;
}

uint32_t KyMovieClipObject::GetFinishedCount()
{
    const uint32_t count = s_finishedCount.load(std::memory_order_acquire);
    return count < kFinishedQueueSize ? count : kFinishedQueueSize;
}

void KyMovieClipObject::ProcessFinishedNodes()
{
    const uint32_t count = GetFinishedCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The local reference keeps the node alive while its parent lets go of it.
        KySmartPointer<KyMovieClipObject> node = std::move(s_finished[i]);
        if (node && node->GetParent() != nullptr)
            node->GetParent()->RemoveChild(node.Get());
    }
    s_finishedCount.store(0, std::memory_order_release);
}

void KyMovieClipObject::AdvanceAnimationTick(float dt)
{
    s_animationAccumulator += dt;
    if (s_animationAccumulator >= 0.033333335f)
    {
        // The remainder is dropped, so one call advances at most one tick however large dt is.
        s_animationAccumulator = 0.0f;
        // The tick runs from 1 to 65535 and returns to 1, never 0.
        s_animationTick = s_animationTick >= 65535 ? 1 : s_animationTick + 1;
    }
}
