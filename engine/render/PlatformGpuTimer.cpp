/*
 * Brackets the scene with GPU timestamps and reads the results back some frames later, so the CPU
 * does not wait for them. Begin and End issue queries from the set picked by the frame count, and
 * Collect reads an older set before it advances that count, so the three must run once per frame
 * in that order. Begin creates the queries on first use, and ReleaseQueries returns the timer to
 * that uncreated state.
 */
#include "engine/render/PlatformGpuTimer.h"

#include "engine/core/KyLog.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxDevice.h"

PlatformGpuTimer::~PlatformGpuTimer() { ReleaseQueries(); }

void PlatformGpuTimer::CreateQueries()
{
    const char* function = "PlatformGpuTimer::CreateQueries";
    m_device = PlatformDirectX::GetDevice();
    m_deviceSerial = PlatformDirectX::GetDeviceSerial();
    // Set even when there is no device or a query fails, so Begin does not retry each frame;
    // ReleaseQueries is what allows another attempt.
    m_created = true;
    m_valid = m_device != nullptr;
    if (m_device == nullptr)
        return;
    for (QuerySet& set : m_sets)
    {
        if (m_device->CreateQuery(kGfxQueryTimestampDisjoint, set.m_disjoint) != kGfxOk)
        {
            KyLog(kLogWarning, g_logChannelRendering, function, "Failed to create timestamp disjoint query");
            m_valid = false;
        }
        if (m_device->CreateQuery(kGfxQueryTimestampFreq, set.m_frequency) != kGfxOk)
        {
            KyLog(kLogWarning, g_logChannelRendering, function, "Failed to create timestamp frequency query");
            m_valid = false;
        }
        if (m_device->CreateQuery(kGfxQueryTimestamp, set.m_start) != kGfxOk)
        {
            KyLog(kLogWarning, g_logChannelRendering, function, "Failed to create timestamp query");
            m_valid = false;
        }
        if (m_device->CreateQuery(kGfxQueryTimestamp, set.m_end) != kGfxOk)
        {
            KyLog(kLogWarning, g_logChannelRendering, function, "Failed to create timestamp query");
            m_valid = false;
        }
    }
}

void PlatformGpuTimer::Begin(KyRenderContext* context)
{
    (void)context;
    if (!m_created)
        CreateQueries();
    if (!m_valid)
        return;
    const QuerySet& set = m_sets[m_frameCount % kQuerySetCount];
    // The disjoint query must enclose both timestamps, because it tells whether the clock stayed
    // steady between them; a timestamp has no begin and is only ended.
    m_device->IssueQuery(set.m_disjoint, kGfxIssueBegin);
    m_device->IssueQuery(set.m_start, kGfxIssueEnd);
}

void PlatformGpuTimer::End(KyRenderContext* context)
{
    (void)context;
    if (!m_valid)
        return;
    const QuerySet& set = m_sets[m_frameCount % kQuerySetCount];
    m_device->IssueQuery(set.m_end, kGfxIssueEnd);
    m_device->IssueQuery(set.m_disjoint, kGfxIssueEnd);
    m_device->IssueQuery(set.m_frequency, kGfxIssueEnd);
}

void PlatformGpuTimer::Collect(KyRenderContext* context)
{
    (void)context;
    if (!m_valid)
        return;
    // The count still names the set this frame used. At count 7 this frame issued set 1 and set 2
    // is read, which was issued at count 2.
    if (m_frameCount >= kLatency)
    {
        // The set issued five frames ago.
        const QuerySet& set = m_sets[(m_frameCount + 1) % kQuerySetCount];
        // An unanswered disjoint query counts as disjoint: a result that is not
        // ready changes nothing.
        uint32_t disjoint = 1;
        uint64_t frequency = 0;
        uint64_t start = 0;
        uint64_t end = 0;
        m_device->GetQueryData(set.m_disjoint, &disjoint, sizeof(disjoint), 0);
        const bool haveFrequency = m_device->GetQueryData(set.m_frequency, &frequency, sizeof(frequency), 0) == kGfxOk;
        const bool haveStart = m_device->GetQueryData(set.m_start, &start, sizeof(start), 0) == kGfxOk;
        const bool haveEnd = m_device->GetQueryData(set.m_end, &end, sizeof(end), 0) == kGfxOk;
        // All four answers must be ready and the clock steady, otherwise the previous measurement
        // stays in place as a whole.
        if (disjoint == 0 && haveFrequency && haveStart && haveEnd)
        {
            m_startTicks = start;
            m_endTicks = end;
            m_elapsedTicks = end - start;
            m_frequency = frequency;
        }
    }
    ++m_frameCount;
}

uint64_t PlatformGpuTimer::GetElapsedNanoseconds() const
{
    if (!m_valid || m_frequency == 0)
        return 0;
    // Multiplying first keeps the precision of the integer division: 27000 ticks at 27000000 per
    // second give 1000000 ns.
    return m_elapsedTicks * 1000000000ull / m_frequency;
}

void PlatformGpuTimer::ReleaseQueries()
{
    // Queries belong to the device they were made on; a device that is gone
    // took them with it.
    if (m_device != nullptr && m_deviceSerial == PlatformDirectX::GetDeviceSerial())
    {
        for (QuerySet& set : m_sets)
            for (PlatformGfxId id : {set.m_frequency, set.m_disjoint, set.m_start, set.m_end})
                if (id != 0)
                    m_device->ReleaseResource(id);
    }
    for (QuerySet& set : m_sets)
        set = QuerySet();
    m_device = nullptr;
    m_created = false;
    m_valid = false;
}
