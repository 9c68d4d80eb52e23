/*
 * Runs the story's camera steps by filling a KyCinematicCameraData request and sending it through
 * KyEntityMgr to the subscribers, without moving a camera itself. Start makes the request; pan and
 * freeze then count m_remaining down in Tick to hold the story, while cut, save and gameplay
 * finish inside Start. A pan or freeze that fails to start sets m_done, so a missing target or an
 * unanswered request does not stall the story. Save and pan meet in the context's variables, where
 * one writes a position as text and the other parses it.
 */
#include "game/story/KyCameraStoryActions.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyCameraUtils.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"

namespace
{
constexpr uint32_t kCameraMsgCinematic = KyHash::Compute("RequestCinematicCamera");
constexpr uint32_t kCameraMsgSnap = KyHash::Compute("RequestSnapCameraToTargetPos");
constexpr uint32_t kCameraMsgSettings = KyHash::Compute("RequestCameraSettings");

// Sends the cinematic request to the subscribers; whether one accepted it.
bool CameraRequestCinematic(KyCinematicCameraData& data)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    // The request and the answer travel as pointers to the caller's data and this local flag, so
    // subscribers have to handle the message before SendMsgToSubscribers returns. Without an
    // answer the flag stays false, which counts as refused.
    bool accepted = false;
    KyEntityMessage message(kCameraMsgCinematic);
    message.SetArgument<KyCinematicCameraData*>(&data);
    message.SetResult<bool*>(&accepted);
    entities->SendMsgToSubscribers(message);
    return accepted;
}

// Counts the hold down; done once it has run out.
void CameraCountDown(float& remaining, bool& done, float dt)
{
    // The clamp stops the rest at zero, and the check below ends the hold in the same Tick that
    // uses it up: 0.5 left with steps of 0.2 is done on the third. A hold of zero is done on the
    // first Tick.
    if (remaining > 0.0f)
        remaining = std::max(remaining - dt, 0.0f);
    if (remaining <= 0.0f)
        done = true;
}

// Builds a default T and lets CopyBaseFrom fill the base part; the fields of T itself are left to
// the calling Clone. Returns null when memory runs out, so callers test it first.
template <class T>
T* CameraCloneBase(const T& from)
{
    T* copy = new (std::nothrow) T();
    if (copy != nullptr)
        copy->CopyBaseFrom(from);
    return copy;
}
}  // namespace

// --- pan ----------------------------------------------------------------------

void KyCameraPanStoryAction::Start()
{
    // A level entity wins over an entity, and an entity over a variable. With no target set
    // nothing is requested, and as m_remaining is still 0 in a new action the first Tick completes
    // it.
    if (!m_levelEntityTarget.IsEmpty())
        StartLevelEntity();
    else if (!m_entityTarget.IsEmpty())
        StartEntity();
    else if (!m_variableTarget.IsEmpty())
        StartVariable();
}

// Last step of each pan start. The caller sets mode, target and blend time; this adds speed and
// the optional zoom values, and on failure sets m_done itself, so the caller only has to return.
bool KyCameraPanStoryAction::SendCameraData(KyCinematicCameraData& data)
{
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        m_done = true;
        return false;
    }
    data.speed = m_speed;
    // Negative means not set, as in the defaults of -1, and leaves the request's own value alone,
    // while a zoom of 0 is passed on. The blend is capped, so 2.5 is sent as 1.
    if (m_zoom >= 0.0f)
        data.zoom = m_zoom;
    if (m_zoomBlend >= 0.0f)
        data.zoomBlend = std::min(m_zoomBlend, 1.0f);
    if (!CameraRequestCinematic(data))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCameraPanStoryAction::SendCameraData",
              "Failed to request cinematic camera");
        m_done = true;
        return false;
    }
    return true;
}

void KyCameraPanStoryAction::StartAtTarget(KyEntity* target, const char* function, const char* missing,
                                           bool byLevelEntity)
{
    if (target == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "%s", missing);
        m_done = true;
        return;
    }
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeMoveToEntity;
    data.entity = target->GetHandle();
    data.x = m_offset.x;
    data.y = m_offset.y;
    data.blendTime = m_blendTime;
    if (!SendCameraData(data))
        return;
    m_remaining = m_time;
    if (byLevelEntity)
        KyLog(kLogStatus, g_logChannelDefault, function, "Requested cinematic camera to pan to entity %s",
              m_levelEntityTarget.CStr());
    else
        KyLog(kLogStatus, g_logChannelDefault, function, "Requested cinematic camera to pan to entity");
}

void KyCameraPanStoryAction::StartLevelEntity()
{
    // Checked before the lookup, so that a missing manager ends the action quietly instead of
    // being logged as a missing entity.
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        m_done = true;
        return;
    }
    StartAtTarget(KyStoryActionUtils::FindEntityByLevelEntityName(m_levelEntityTarget.CStr()),
                  "KyCameraPanStoryAction::StartLevelEntity", "Failed to find target level entity", true);
}

void KyCameraPanStoryAction::StartEntity()
{
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        m_done = true;
        return;
    }
    StartAtTarget(KyStoryActionUtils::FindEntityByName(m_entityTarget.CStr()), "KyCameraPanStoryAction::StartEntity",
                  "Failed to find target entity", false);
}

void KyCameraPanStoryAction::StartVariable()
{
    constexpr const char* kFunction = "KyCameraPanStoryAction::StartVariable";
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        m_done = true;
        return;
    }
    if (m_variableTarget.IsEmpty() || GetContext() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "target variable is invalid");
        m_done = true;
        return;
    }
    const auto found = GetContext()->variables.find(m_variableTarget);
    if (found == GetContext()->variables.end())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find target variable");
        m_done = true;
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    // Both numbers must parse: "12.5,-3" gives x 12.5 and y -3, while "12.5" yields one value and
    // an empty text none, and both end the action. KySaveCameraStoryAction writes this form.
    // m_offset plays no part here.
    if (std::sscanf(found->second.CStr(), "%f,%f", &x, &y) < 2)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse target variable value");
        m_done = true;
        return;
    }
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeMoveToPoint;
    data.x = x;
    data.y = y;
    data.blendTime = m_blendTime;
    if (!SendCameraData(data))
        return;
    m_remaining = m_time;
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Requested cinematic camera to %f,%f speed %f", double(x),
          double(y), double(m_speed));
}

void KyCameraPanStoryAction::Tick(float dt) { CameraCountDown(m_remaining, m_done, dt); }

KyStoryAction* KyCameraPanStoryAction::Clone() const
{
    KyCameraPanStoryAction* copy = CameraCloneBase(*this);
    if (copy == nullptr)
        return nullptr;
    copy->m_entityTarget = m_entityTarget;
    copy->m_levelEntityTarget = m_levelEntityTarget;
    copy->m_variableTarget = m_variableTarget;
    copy->m_offset = m_offset;
    copy->m_time = m_time;
    copy->m_speed = m_speed;
    copy->m_zoom = m_zoom;
    copy->m_zoomBlend = m_zoomBlend;
    copy->m_blendTime = m_blendTime;
    // Run state goes along, so a clone taken halfway through a hold has the same time left, and
    // one of a finished pan is already complete.
    copy->m_done = m_done;
    copy->m_remaining = m_remaining;
    return copy;
}

// --- freeze -------------------------------------------------------------------

void KyCameraFreezeStoryAction::Start()
{
    if (KyEntityMgr::PeekInstance() == nullptr)
    {
        m_done = true;
        return;
    }
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeHold;
    if (!CameraRequestCinematic(data))
    {
        KyLog(kLogError, g_logChannelDefault, "KyCameraFreezeStoryAction::Start", "Failed to request cinematic camera");
        m_done = true;
        return;
    }
    m_remaining = m_time;
    KyLog(kLogStatus, g_logChannelDefault, "KyCameraFreezeStoryAction::Start", "Requested cinematic camera to freeze");
}

void KyCameraFreezeStoryAction::Tick(float dt) { CameraCountDown(m_remaining, m_done, dt); }

KyStoryAction* KyCameraFreezeStoryAction::Clone() const
{
    KyCameraFreezeStoryAction* copy = CameraCloneBase(*this);
    if (copy != nullptr)
    {
        copy->m_time = m_time;
        copy->m_done = m_done;
        copy->m_remaining = m_remaining;
    }
    return copy;
}

// --- cut ----------------------------------------------------------------------

void KyCameraCutStoryAction::Start()
{
    // A given name of either kind selects the entity; the raw point is used only when both are
    // empty. An entity that is not found does not fall back to the raw point.
    if (!m_levelEntity.IsEmpty() || !m_entity.IsEmpty())
        StartAtEntity();
    else
        StartAtPosition();
    // Sent after the cut request, so subscribers hear of the new target before they are told to
    // snap to it.
    if (m_immediate)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage snap(kCameraMsgSnap);
            snap.SetArgument<bool>(true);
            entities->SendMsgToSubscribers(snap);
        }
    // Set whatever happened above: a cut has no hold, and a missing entity is logged without
    // keeping the story waiting.
    m_done = true;
}

void KyCameraCutStoryAction::StartAtEntity()
{
    constexpr const char* kFunction = "KyCameraCutStoryAction::StartAtEntity";
    KyEntity* target = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (target == nullptr)
    {
        if (!m_levelEntity.IsEmpty())
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find target level entity %s", m_levelEntity.CStr());
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find target entity %s", m_entity.CStr());
        return;
    }
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeCutToEntity;
    data.entity = target->GetHandle();
    data.x = m_offset.x;
    data.y = m_offset.y;
    CameraRequestCinematic(data);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Camera cut to entity %s at position %f, %f",
          !m_levelEntity.IsEmpty() ? m_levelEntity.CStr() : m_entity.CStr(),
          double(target->GetPosition().x + m_offset.x), double(target->GetPosition().y + m_offset.y));
}

void KyCameraCutStoryAction::StartAtPosition()
{
    KyCinematicCameraData data;
    data.mode = KyCinematicCameraData::kModeCutToPoint;
    data.x = m_raw.x;
    data.y = m_raw.y;
    CameraRequestCinematic(data);
    KyLog(kLogStatus, g_logChannelDefault, "KyCameraCutStoryAction::StartAtPosition", "Camera cut to raw position %f, %f",
          double(m_raw.x), double(m_raw.y));
}

KyStoryAction* KyCameraCutStoryAction::Clone() const
{
    KyCameraCutStoryAction* copy = CameraCloneBase(*this);
    if (copy == nullptr)
        return nullptr;
    copy->m_immediate = m_immediate;
    copy->m_levelEntity = m_levelEntity;
    copy->m_entity = m_entity;
    copy->m_offset = m_offset;
    copy->m_raw = m_raw;
    copy->m_done = m_done;
    return copy;
}

// --- save and gameplay camera -----------------------------------------------------

void KySaveCameraStoryAction::Start()
{
    // The context is tested first because the position is stored in its variables; without it the
    // camera counts as missing too. In either case nothing is written and a value saved earlier
    // stays.
    const KyCameraOrthographic* camera = GetContext() != nullptr ? KyCameraUtils::GetActiveCamera() : nullptr;
    if (camera != nullptr)
    {
        KyStringFixed<64> text;
        text.Format("%f,%f", double(camera->GetPositionX()), double(camera->GetPositionY()));
        // Creates the variable or overwrites it. A camera at 12.5,-3 is kept as
        // "12.500000,-3.000000", which a pan with this variable as target can read back.
        GetContext()->variables[m_variable] = text;
        KyLog(kLogStatus, g_logChannelDefault, "KySaveCameraStoryAction::Start", "Saved camera pos %f,%f to variable %s",
              double(camera->GetPositionX()), double(camera->GetPositionY()), m_variable.CStr());
    }
    m_done = true;
}

KyStoryAction* KySaveCameraStoryAction::Clone() const
{
    KySaveCameraStoryAction* copy = CameraCloneBase(*this);
    if (copy != nullptr)
    {
        copy->m_variable = m_variable;
        copy->m_done = m_done;
    }
    return copy;
}

void KyGameplayCameraStoryAction::Start()
{
    KyCinematicCameraData data;
    // This mode ends the cinematic, and the blend time lets the gameplay view return over one
    // second rather than at once.
    data.mode = KyCinematicCameraData::kModeNone;
    data.blendTime = 1.0f;
    CameraRequestCinematic(data);
    if (!m_settings.IsEmpty())
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage settings(kCameraMsgSettings);
            // Points into this action's own string, so the text is good only while the action
            // lives and m_settings is unchanged.
            settings.SetArgument<const char*>(m_settings.CStr());
            settings.SetResult<float>(0.0f);
            entities->SendMsgToSubscribers(settings);
        }
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameplayCameraStoryAction::Start",
          "Broadcast message to invalidate cinematic camera (return to gameplay camera)");
}

KyStoryAction* KyGameplayCameraStoryAction::Clone() const
{
    KyGameplayCameraStoryAction* copy = CameraCloneBase(*this);
    if (copy != nullptr)
    {
        copy->m_settings = m_settings;
        copy->m_done = m_done;
    }
    return copy;
}
