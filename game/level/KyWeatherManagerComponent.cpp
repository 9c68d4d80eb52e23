/*
 * Owns a level's named weather systems and drives them from entity messages.
 * RegisterWeatherSystems builds the list, level and section messages set m_running and switch the
 * whole list, and a further message switches systems by name. While running, each "PostTick"
 * builds one view from the active camera and hands it, with particles, layers and tint, to each
 * system in turn. The ground under the view is found by ray casts that the view carries as a
 * callback.
 */
#include "game/level/KyWeatherManagerComponent.h"

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyParticleTemplate.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyWeatherLibrary.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/level/KyWeatherSystem.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/camera/KyGameplayCameraSettings.h"

namespace
{
constexpr uint32_t kWeatherMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kWeatherMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kWeatherMsgLevelEnd = KyHash::Compute("LevelEnd");
constexpr uint32_t kWeatherMsgCameraSettings = KyHash::Compute("InformGameplayCameraSettingsChanged");
constexpr uint32_t kWeatherMsgSections = KyHash::Compute("InformLevelSectionEntitiesCreated");
constexpr uint32_t kWeatherMsgSetActive = KyHash::Compute("RequestSetWeatherActive");
// PostInitialize and RemoveEntity both walk this table, so a new message has to be added here as
// well as in HandleMessage, or it is never subscribed to.
constexpr uint32_t kWeatherMessages[] = {kWeatherMsgPostTick,     kWeatherMsgLevelStart, kWeatherMsgLevelEnd,
                                         kWeatherMsgCameraSettings, kWeatherMsgSections, kWeatherMsgSetActive};

// Probes start this far above the view's low edge and reach this far below it.
constexpr float kWeatherProbeAbove = 4.0f;
constexpr float kWeatherProbeReach = 56.0f;

// Finds the ground under one x by a ray along y. Point and depth are cleared first, so a miss
// gives (0, 0) and depth 0. With minY at 100 the ray runs from 96 to 152, and a hit at fraction
// 0.5 gives y 124.
void WeatherProbe(float x, float minY, Math::KyVector2& point, int32_t& depth)
{
    point = Math::KyVector2(0.0f, 0.0f);
    depth = 0;
    KyRayCastRequest request;
    const Math::KyVector2 from(x, minY - kWeatherProbeAbove);
    const Math::KyVector2 to(x, minY + kWeatherProbeReach);
    if (!request.Cast(1, 0, from, to))
        return;
    point = from + (to - from) * request.m_bestFraction;
    if (KyCollisionInterface* hit = KyCollisionInterface::FromFixture(request.m_hitFixture))
        if (hit->GetDepthHook().IsSet())
            depth = hit->GetDepthHook()();
}

// The view is const, yet its ground fields are written: they are results filled in on demand
// through the callback.
void WeatherProbeEdges(const KyWeatherView& view)
{
    // Down from the view's low side at its two edges.
    WeatherProbe(view.view.m_minX, view.view.m_minY, view.leftGround, view.leftDepth);
    WeatherProbe(view.view.m_maxX, view.view.m_minY, view.rightGround, view.rightDepth);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyWeatherManagerComponent, KyComponentBase::GetStaticType())

KyWeatherManagerComponent::KyWeatherManagerComponent(int32_t priority) : KyComponentBase(priority) {}

KyWeatherManagerComponent::~KyWeatherManagerComponent() { DestroySystems(); }

KyComponentBase* KyWeatherManagerComponent::Create() { return new (std::nothrow) KyWeatherManagerComponent(); }

// Copies no member of this class itself. The systems sit in unique_ptrs and can't be copied, so a
// clone gets its own through RegisterWeatherSystems.
KyComponentBase* KyWeatherManagerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// The pointer stays owned by the list and dangles after the next DestroySystems; an index past the
// end gives null.
KyWeatherSystem* KyWeatherManagerComponent::GetSystem(uint32_t index) const
{
    return index < m_systems.size() ? m_systems[index].system.get() : nullptr;
}

const KyStringFixed<64>& KyWeatherManagerComponent::GetSystemName(uint32_t index) const
{
    // Static, so that the reference returned for a bad index outlives the call.
    static const KyStringFixed<64> kNone;
    return index < m_systems.size() ? m_systems[index].name : kNone;
}

// Replaces the whole list; the old systems go even when there is no library to build new ones. A
// name that fails is logged and skipped, so indices can differ from those in names: if the second
// of three fails, the third gets index 1. New systems are not activated here.
void KyWeatherManagerComponent::RegisterWeatherSystems(const std::vector<KyStringFixed<64>>& names)
{
    DestroySystems();
    if (m_library == nullptr)
        return;
    for (const KyStringFixed<64>& name : names)
    {
        std::unique_ptr<KyWeatherSystem> system = KyWeatherFactory::Create(name.CStr(), m_library);
        if (!system)
        {
            KyLog(kLogError, g_logChannelDefault, "KyWeatherManagerComponent::RegisterWeatherSystems",
                  "Failed to create weather %s", name.CStr());
            continue;
        }
        ReportMissingClips(name.CStr());
        m_systems.push_back({name, std::move(system)});
    }
}

// Only writes warnings; a system with missing assets stays registered. It logs under the name of
// its caller.
void KyWeatherManagerComponent::ReportMissingClips(const char* name) const
{
    static constexpr const char* kFunction = "KyWeatherManagerComponent::RegisterWeatherSystems";
    const KyWeatherTemplate* weather = m_library != nullptr ? m_library->FindTemplate(name) : nullptr;
    if (weather == nullptr)
        return;
    auto checkEffect = [&](const KyStringFixed<64>& effectName) {
        // Without a particle manager effects can't be looked up, so they are passed over in
        // silence, while screen graphics further down are still checked.
        if (m_particles == nullptr || effectName.IsEmpty())
            return;
        const KyParticleEffectTemplate* effect = m_particles->FindEffectTemplate(effectName.CStr());
        if (effect == nullptr)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Weather %s: no particle effect '%s'", name,
                  effectName.CStr());
            return;
        }
        for (const KyParticleTemplate& particle : effect->particles)
            if (!particle.asset.IsEmpty() && !KyMovieClipHandle::IsExportedClip(particle.asset.CStr()))
                KyLog(kLogWarning, g_logChannelDefault, kFunction,
                      "Weather %s: clip '%s' of particle effect '%s' is not loaded", name, particle.asset.CStr(),
                      effectName.CStr());
    };
    for (const KyWeatherDataParticle& particle : weather->particles)
        checkEffect(particle.asset);
    for (const KyWeatherDataFillParticle& fill : weather->fillparticles)
        checkEffect(fill.asset);
    for (const KyWeatherDataScreenGraphic& graphic : weather->screengraphics)
        if (!graphic.asset.IsEmpty() && !KyMovieClipHandle::IsExportedClip(graphic.asset.CStr()))
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Weather %s: clip '%s' is not loaded", name,
                  graphic.asset.CStr());
}

void KyWeatherManagerComponent::DestroySystems()
{
    // Systems are deactivated while they still exist, then freed. The list ends empty, so the
    // second call, from the destructor after RemoveEntity, finds nothing to do.
    for (NamedSystem& named : m_systems)
        named.system->Deactivate();
    m_systems.clear();
}

void KyWeatherManagerComponent::SetAllActive(bool active)
{
    for (NamedSystem& named : m_systems)
    {
        if (active)
            named.system->Activate(m_layers);
        else
            named.system->Deactivate();
    }
}

void KyWeatherManagerComponent::BuildWeatherView(KyWeatherView& view) const
{
    // The two builders differ in the last step alone: this one calls Ground() at once, the other
    // leaves the callback in the view and casts no rays itself.
    BuildWeatherViewLeavingGround(view);
    view.Ground();
}

void KyWeatherManagerComponent::BuildWeatherViewLeavingGround(KyWeatherView& view) const
{
    // Starts from a default view, so nothing of the caller's former view survives. Without a
    // camera the bounds, callback and scale keep those defaults, but ceiling and horizon are still
    // set.
    view = KyWeatherView();
    const KyCameraOrthographic* camera = m_cameras != nullptr ? m_cameras->GetActiveCamera() : nullptr;
    if (camera != nullptr)
    {
        float left = 0.0f, right = 0.0f, low = 0.0f, high = 0.0f;
        camera->GetBounds(left, right, low, high);
        // GetBounds gives both x values first and then both y values, while the box takes its
        // minimum corner before its maximum.
        view.view = Math::KyAABB(left, low, right, high);
        view.groundProbe = &WeatherProbeEdges;
        // The zoom the settings asked for against the zoom the camera shows.
        const float reference = camera->GetZoom();
        // A requested size of 30 with the camera showing 20 gives a scale of 1.5. Both must be
        // above 0, which also guards the division.
        if (reference > 0.0f && m_cameraSize > 0.0f)
            view.cameraScale = m_cameraSize / reference;
    }
    view.ceilingHeight = m_ceilingHeight;
    view.horizonHeight = 0.0f;
}

void KyWeatherManagerComponent::UpdateSystems(float dt)
{
    if (!m_running || m_particles == nullptr)
        return;
    KyWeatherView view;
    BuildWeatherViewLeavingGround(view);
    KyWeatherContext context;
    context.particles = m_particles;
    context.layers = m_layers;
    context.color = m_tint;
    // The systems share one view object, built once per tick.
    for (NamedSystem& named : m_systems)
        named.system->Update(dt, view, context);
}

int32_t KyWeatherManagerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kWeatherMsgPostTick)
    {
        // The result slot is an input here: true means the tick is skipped, and the argument is
        // the time step.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        UpdateSystems(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kWeatherMsgLevelStart || id == kWeatherMsgLevelEnd)
    {
        m_running = id == kWeatherMsgLevelStart;
        SetAllActive(m_running);
        return kMsgResultHandled;
    }
    if (id == kWeatherMsgCameraSettings)
    {
        if (const auto* settings = message.GetPointerArgument<KyGameplayCameraSettings>())
            m_cameraSize = settings->defaultZoom;
        return kMsgResultHandled;
    }
    if (id == kWeatherMsgSections)
    {
        const int32_t change = message.GetArgument<int32_t>();
        // Only the sign matters: 3 starts the weather, -3 stops it, and 0 leaves everything as it
        // is.
        if (change != 0)
        {
            m_running = change > 0;
            SetAllActive(m_running);
        }
        return kMsgResultHandled;
    }
    if (id == kWeatherMsgSetActive)
    {
        // The name may arrive as a plain C string or as a fixed string; with any other type
        // nothing is switched.
        const char* const* text = message.Argument().Cast<const char*>();
        const KyStringFixed<64>* fixed = message.Argument().Cast<KyStringFixed<64>>();
        const char* name = text != nullptr ? *text : fixed != nullptr ? fixed->CStr() : nullptr;
        const bool active = message.GetResult<bool>();
        if (name != nullptr)
            for (NamedSystem& named : m_systems)
                if (std::strcmp(named.name.CStr(), name) == 0)
                {
                    if (active)
                        named.system->Activate(m_layers);
                    else
                        named.system->Deactivate();
                }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyWeatherManagerComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kWeatherMessages)
            entities->SubscribeToMsg(GetEntityHandle(), id);
}

void KyWeatherManagerComponent::RemoveEntity()
{
    // The systems are deactivated and freed before the base class removes the component from its
    // entity.
    DestroySystems();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kWeatherMessages)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}
