/*
 * Keeps a small table of the latest camera position heard from each user, fed by network messages
 * and by this machine's own periodic send. Post-tick does the work in a fixed order: send and
 * record the own camera when the timer is due, drop old entries, pass the remote positions to
 * replication, then work out the host's camera position. The two query messages only read what
 * earlier ticks and messages stored. The session's message handler is registered with this
 * object's address, so it has to be removed before the object goes away.
 */
#include "game/camera/KyCameraTrackerComponent.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/online/KyGameServices.h"
#include "game/camera/KyCameraUtils.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/KyNetLog.h"

namespace
{
constexpr uint32_t kTrackerMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kTrackerMsgQueryHostCamera = KyHash::Compute("QueryHostCameraPosition");
constexpr uint32_t kTrackerMsgQueryUserCamera = KyHash::Compute("CameraTrackerQueryUserCameraPosition");
constexpr uint32_t kTrackerSubscriptions[] = {kTrackerMsgPostTick, kTrackerMsgQueryHostCamera,
                                              kTrackerMsgQueryUserCamera};

// Without an engine the clock stays at 0. Entries are then stamped 0 and never age out, since 0 +
// 10000 is not below 0.
uint64_t TrackerEngineClock()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr ? engine->GetTotalMilliseconds() : 0;
}

// Copies the 32 bits unchanged rather than converting the integer's value. Reading and writing
// both go through KyNetBytes, so the byte order is the same on both sides.
float TrackerReadFloat(const uint8_t* p)
{
    const uint32_t bits = KyNetBytes::GetU32(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void TrackerWriteFloat(uint8_t* p, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    KyNetBytes::PutU32(p, bits);
}

// Gives null for a null manager as well as for one of another type, so callers test the result
// before use.
KyGameUserManager* TrackerGameUsers(KyGameUserManagerBase* users) { return dynamic_cast<KyGameUserManager*>(users); }
}  // namespace

KY_DEFINE_TYPE_RECORD(KyCameraTrackerComponent, KyComponentBase::GetStaticType())

KyCameraTrackerComponent::KyCameraTrackerComponent(int32_t priority) : KyComponentBase(priority)
{
    m_entries.reserve(4);
}

// Covers destruction without a prior RemoveEntity. When RemoveEntity did run, the cleared flag
// keeps the handler from being removed twice.
KyCameraTrackerComponent::~KyCameraTrackerComponent()
{
    if (m_handlerAdded && m_sessions != nullptr && m_sessions->GetDispatcher() != nullptr)
        m_sessions->GetDispatcher()->RemoveHandler(kMsgCameraPosition, this, &DispatchCameraPosition);
}

KyComponentBase* KyCameraTrackerComponent::Create() { return new (std::nothrow) KyCameraTrackerComponent(); }

uint64_t KyCameraTrackerComponent::Now() const { return m_clock != nullptr ? m_clock() : TrackerEngineClock(); }

// Layout of the 12 bytes: the header occupies the bytes before offset 4, x sits at 4 and y at 8.
// ReceiveCameraPosition reads the same offsets, so the two must change together.
void KyCameraTrackerComponent::WriteCameraPosition(float x, float y, uint8_t* out)
{
    KyGameSessionMessageDefs::WriteHeader(out, uint8_t(kMsgCameraPosition), kMessageSize);
    TrackerWriteFloat(out + 4, x);
    TrackerWriteFloat(out + 8, y);
}

void KyCameraTrackerComponent::PostInitialize()
{
    m_sendTimer = 0.0f;
    m_users = KyGameServices::Get().m_userManager;
    m_sessions = KyGameServices::Get().m_sessionManager;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kTrackerSubscriptions)
            entities->SubscribeToMsg(GetEntityHandle(), id);
    // The flag keeps a repeated initialisation from adding the handler again, and records whether
    // there is one to remove. It stays 0 when there is no dispatcher or AddHandler refuses.
    if (!m_handlerAdded && m_sessions != nullptr && m_sessions->GetDispatcher() != nullptr)
        m_handlerAdded =
            m_sessions->GetDispatcher()->AddHandler(kMsgCameraPosition, this, &DispatchCameraPosition) ? 1 : 0;
}

void KyCameraTrackerComponent::RemoveEntity()
{
    if (m_handlerAdded && m_sessions != nullptr && m_sessions->GetDispatcher() != nullptr)
        m_sessions->GetDispatcher()->RemoveHandler(kMsgCameraPosition, this, &DispatchCameraPosition);
    m_handlerAdded = 0;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kTrackerSubscriptions)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

// Plain function the dispatcher can call. The object pointer is the this passed to AddHandler,
// which makes the cast valid, and removal names the same id, object and function.
bool KyCameraTrackerComponent::DispatchCameraPosition(void* object, const uint8_t* message, IKyNetPlayer* from,
                                                      IKyNetPlayer* to)
{
    return static_cast<KyCameraTrackerComponent*>(object)->OnCameraPosition(message, from, to);
}

bool KyCameraTrackerComponent::OnCameraPosition(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    return ReceiveCameraPosition(message, from);
}

bool KyCameraTrackerComponent::ReceiveCameraPosition(const uint8_t* message, IKyNetPlayer* from)
{
    // A longer message is accepted and its extra bytes are ignored; a shorter one would not hold
    // both floats.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kMessageSize)
        return false;
    const float x = TrackerReadFloat(message + 4);
    const float y = TrackerReadFloat(message + 8);
    // A peer's position feeds the replication's focus: nothing that is not a number gets there.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    KyGameUserManager* users = TrackerGameUsers(m_users);
    const KyGameUser* user = users != nullptr ? users->FindGameUserByNetworkPlayer(from) : nullptr;
    // An unknown sender ends up as -1 and is refused, so no stored entry has a negative index. The
    // host lookup in HandlePostTick relies on that.
    const int32_t index = user != nullptr ? users->GetGameUserIndex(user) : -1;
    if (index < 0)
        return false;
    const uint64_t now = Now();
    // Each user has at most one entry: a known user's is overwritten with a fresh time stamp, and
    // only a new user adds one.
    for (Entry& entry : m_entries)
        if (entry.userIndex == index)
        {
            entry.timeMs = now;
            entry.x = x;
            entry.y = y;
            return true;
        }
    m_entries.push_back({index, now, x, y});
    return true;
}

int32_t KyCameraTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kTrackerMsgPostTick)
    {
        HandlePostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (id == kTrackerMsgQueryHostCamera)
    {
        if (Math::KyVector2* out = message.GetArgument<Math::KyVector2*>())
            *out = Math::KyVector2(m_hostX, m_hostY);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == kTrackerMsgQueryUserCamera)
    {
        const int32_t index = message.GetArgument<int32_t>();
        // When the user has no entry, the caller's vector keeps the value it had before the query.
        if (Math::KyVector2* out = message.GetResult<Math::KyVector2*>())
            for (const Entry& entry : m_entries)
                if (entry.userIndex == index)
                    *out = Math::KyVector2(entry.x, entry.y);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyCameraTrackerComponent::HandlePostTick(float dt)
{
    m_sendTimer += dt;
    // The timer restarts from 0 rather than keeping the overshoot, so sends are at least 2 s apart
    // and usually slightly more. It also restarts when there is no gameplay camera, which puts the
    // next attempt a full interval later.
    if (m_sendTimer >= kSendInterval)
    {
        const KyCameraOrthographic* camera =
            m_cameras != nullptr ? m_cameras->GetCamera(KyGameCameraManager::kSlotGameplay) : nullptr;
        if (camera != nullptr)
        {
            uint8_t message[kMessageSize];
            WriteCameraPosition(camera->GetPositionX(), camera->GetPositionY(), message);
            KyGameUserManager* users = TrackerGameUsers(m_users);
            // The own position goes through the same path as a peer's, so this machine's user gets
            // an entry that user camera queries can find.
            if (users != nullptr)
                if (auto* local = static_cast<KyGameUser*>(users->GetFirstSessionLocalUser()))
                    ReceiveCameraPosition(message, local->GetNetworkPlayer());
            KyGameSessionUtils::SendMessage(message, 0, kSendFlagOncePerMachine, nullptr, nullptr);
        }
        m_sendTimer = 0.0f;
    }
    const uint64_t now = Now();
    // An entry stamped 5000 survives until the clock reads 15000 and goes at 15001. Adding the age
    // to the stamp avoids the unsigned wrap that now - kMaxAgeMs would cause in the first ten
    // seconds.
    std::erase_if(m_entries, [now](const Entry& entry) { return entry.timeMs + kMaxAgeMs < now; });
    KyGameUserManager* users = TrackerGameUsers(m_users);
    if (users != nullptr && m_sessions != nullptr)
    {
        float remote[4][2];
        uint32_t count = 0;
        for (const Entry& entry : m_entries)
        {
            const KyGameUserBase* user = users->GetActiveGameUser(entry.userIndex);
            // Local users are left out because only remote cameras belong in this list. The count
            // test keeps writes inside the four-row array; further remote entries are dropped.
            if (user != nullptr && !user->IsNetPlayerLocal() && count < 4)
            {
                remote[count][0] = entry.x;
                remote[count][1] = entry.y;
                ++count;
            }
        }
        // Also called with a count of 0, so replication hears when no remote camera is left.
        KyGameSessionUtils::SetCameraFocusPositions(remote, count);
    }
    // Reset on each tick, so the host position reads (0, 0) whenever no source below supplies one,
    // instead of keeping an old value.
    m_hostX = 0.0f;
    m_hostY = 0.0f;
    if (m_users == nullptr)
        return;
    // The host reads its own active camera directly, so its answer is current each tick. Other
    // machines depend on the last message received, which can be seconds old.
    if (m_users->IsHost())
    {
        if (const KyCameraOrthographic* active = KyCameraUtils::GetActiveCamera())
        {
            m_hostX = active->GetPositionX();
            m_hostY = active->GetPositionY();
        }
        return;
    }
    if (users == nullptr || m_sessions == nullptr)
        return;
    IKyNetPlayer* hostPlayer = m_sessions->GetHostPlayer();
    const KyGameUser* host = hostPlayer != nullptr ? users->FindGameUserByNetworkPlayer(hostPlayer) : nullptr;
    const int32_t hostIndex = host != nullptr ? users->GetGameUserIndex(host) : -1;
    // An unknown host gives index -1, which matches no entry and leaves the position at (0, 0).
    for (const Entry& entry : m_entries)
        if (entry.userIndex == hostIndex)
        {
            m_hostX = entry.x;
            m_hostY = entry.y;
        }
}
