/*
 * Keeps a table of surface heights across the level and finds the highest one inside an x window.
 * The level-loaded message starts BuildSamples, which casts one downward ray per column and stores
 * the y it hits. FindHighestPoint then only reads that table, so it reflects the level as it was
 * at load time. Other code reaches the component through Find, which broadcasts a query that
 * HandleMessage answers with its own pointer. Smaller y means higher up throughout.
 */
#include "game/objective/KyLevelPoiTrackerComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"

namespace
{
constexpr uint32_t kPoiMsgLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr uint32_t kPoiMsgQueryTracker = KyHash::Compute("QueryLevelPoiTracker");
constexpr uint16_t kPoiRayCategories = 3;
constexpr float kPoiRayBottom = 10000.0f;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelPoiTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLevelPoiTrackerComponent::Create() { return new (std::nothrow) KyLevelPoiTrackerComponent(); }

KyComponentBase* KyLevelPoiTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyLevelPoiTrackerComponent::~KyLevelPoiTrackerComponent() { ReleaseSamples(); }

// Zeroing the width and step along with the pointer makes FindHighestPoint return false until the
// next successful build. Deleting null does nothing, so this also works before the first build.
void KyLevelPoiTrackerComponent::ReleaseSamples()
{
    delete[] m_samples;
    m_samples = nullptr;
    m_levelLeft = 0.0f;
    m_levelWidth = 0.0f;
    m_sampleStep = 0.0f;
    m_sampleCount = 0;
}

void KyLevelPoiTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kPoiMsgLevelLoaded);
        entities->SubscribeToMsg(GetEntityHandle(), kPoiMsgQueryTracker);
    }
}

void KyLevelPoiTrackerComponent::RemoveEntity()
{
    // Undoes both subscriptions from PostInitialize; a message added there needs its counterpart
    // here.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), kPoiMsgLevelLoaded);
        entities->UnSubscribeToMsg(GetEntityHandle(), kPoiMsgQueryTracker);
    }
    KyComponentBase::RemoveEntity();
}

int32_t KyLevelPoiTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kPoiMsgLevelLoaded)
    {
        BuildSamples();
        return kMsgResultHandled;
    }
    if (message.GetId() == kPoiMsgQueryTracker)
    {
        message.SetResult<KyLevelPoiTrackerComponent*>(this);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyLevelPoiTrackerComponent::BuildSamples()
{
    // Released before the checks, so a load without physics or a usable range leaves no table
    // instead of the previous level's heights.
    ReleaseSamples();
    if (KyCollisionInterface::GetPhysicsManager() == nullptr)
        return;
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (range == nullptr || !(range->m_width > 0.0f))
        return;
    m_levelLeft = range->m_left;
    m_levelWidth = range->m_width;
    // The fraction is dropped and the step stretched to cover the full width: 250.5 gives 250
    // samples 1.002 apart, 1200 gives 600 samples 2 apart, and 0.4 gives one sample.
    m_sampleCount = int32_t(std::clamp(range->m_width, 1.0f, float(kMaxSamples)));
    m_sampleStep = m_levelWidth / float(m_sampleCount);
    m_samples = new float[size_t(m_sampleCount)];
    const float startY = KyLevelUtils::GetCeilingHeight() + 0.125f;
    for (int32_t i = 0; i < m_sampleCount; ++i)
    {
        const float x = float(i) * m_sampleStep + m_levelLeft;
        KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult hit;
        const bool found = KyGameCollisionSimpleRayCast::Cast(hit, Math::KyVector2(x, startY),
                                                              Math::KyVector2(x, kPoiRayBottom), kPoiRayCategories,
                                                              true, true);
        // A column without a hit takes the level's bottom, so every entry holds a usable height.
        m_samples[i] = found ? hit.m_point.y : range->m_bottom;
    }
}

bool KyLevelPoiTrackerComponent::FindHighestPoint(float minX, float maxX, float& outX, float& outY) const
{
    if (!(m_levelWidth > 0.0f) || !(m_sampleStep > 0.0f) || m_samples == nullptr)
        return false;
    // Visiting more than every sample once changes nothing: the walk is bounded.
    const int32_t n = int32_t(std::min((maxX - minX) / m_sampleStep, float(m_sampleCount)));
    float rel = minX - m_levelLeft;
    // Wraps the start into the level, also from the left: with left -100 and width 400, minX -120
    // gives -20, then 380.
    rel -= std::floor(rel / m_levelWidth) * m_levelWidth;
    // Rounding can put the start on the count itself: it stays inside the table.
    int32_t index = std::clamp(int32_t(rel / m_sampleStep), 0, m_sampleCount - 1);
    float best = 3.4028235e38f;
    outX = 0.0f;
    outY = 0.0f;
    for (int32_t visited = 0; visited < n; ++visited)
    {
        if (m_samples[index] < best)
        {
            best = m_samples[index];
            // The x comes from the table, not the window. With left -100, width 400 and step 1,
            // the window 290 to 310 visits indices 390 to 399, then 0 to 9, and a best at index 0
            // reports -100, not 300. Equal heights keep the first one visited.
            outX = float(index) * m_sampleStep + m_levelLeft;
            outY = best;
        }
        index = index + 1 < m_sampleCount ? index + 1 : 0;
    }
    return true;
}

KyLevelPoiTrackerComponent* KyLevelPoiTrackerComponent::Find()
{
    KyLevelPoiTrackerComponent* tracker = nullptr;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kPoiMsgQueryTracker);
        // Preset to null so that a query nobody answers ends in the warning below.
        message.SetResult<KyLevelPoiTrackerComponent*>(nullptr);
        entities->SendMsgToSubscribers(message);
        tracker = message.GetResult<KyLevelPoiTrackerComponent*>();
    }
    if (tracker == nullptr)
        KyLog(kLogWarning, g_logChannelDefault, "KyLevelPoiTrackerComponent::Find", "failed to find level poi tracker");
    return tracker;
}
