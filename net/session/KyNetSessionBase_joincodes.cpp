// Join codes: the host asks the game's web service for a code, posts the code
// with the game room's id so that the service can answer lookups, and
// refreshes the code while the session lives. Replies come from outside and
// are checked before use: a reply that does not hold together yields no code
// (or an invalid refresh), never a changed session state.
#include "net/session/KyNetSessionBase.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include <cjson/cJSON.h>

#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/KyNetP2PBase.h"
#include "net/session/KyNetPlayerBase.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/online/PlatformOnlineLobbies.h"

namespace
{
// Replies larger than this are no join-code reply.
constexpr uint32_t kKyNetJoinCodeMaxReply = 16 * 1024;

// A request that is no longer wanted: stopped when in flight, then freed.
void KyNetJoinCodeDrop(PlatformHttpRequest*& request)
{
    if (request == nullptr)
        return;
    if (!request->IsIdle())
        request->Cancel();
    PlatformHttpRequest::Destroy(request);
    request = nullptr;
}

// The reply's body as a JSON object, or null. The caller deletes it.
cJSON* KyNetJoinCodeParse(const PlatformHttpResponse& response)
{
    if (response.m_body == nullptr || response.m_bodySize == 0 || response.m_bodySize > kKyNetJoinCodeMaxReply)
        return nullptr;
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(response.m_body), response.m_bodySize);
    if (root != nullptr && !cJSON_IsObject(root))
    {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}
}  // namespace

uint64_t KyNetSessionBase::GetJoinCodeUserId()
{
    KyNetPlayerBase* primary = GetFirstLocalPlayer();
    if (primary)
        return primary->GetOnlineId();
    // A hosting that starts from nothing makes its first player only with
    // the room; until then the machine's own user asks.
    if (m_state == KYNET_STATE_SESSION_HOSTING && m_transport)
        return m_transport->GetLocalId();
    return 0;
}

PlatformHttpRequest* KyNetSessionBase::SendJoinCodeRequest(uint64_t userId, const char* path)
{
    PlatformHttpRequestSettings settings;
    bool secure = true;
    const char* host = m_callbacks ? m_callbacks->GetServiceHost(secure) : nullptr;
    settings.m_host = host ? host : "";
    settings.m_secure = secure ? 1 : 0;
    settings.m_method = PlatformHttpRequestSettings::kMethodPost;
    settings.m_path = path;
    return PlatformHttpRequest::Create(PlatformHttpRequestUserId(userId), settings);
}

const char* KyNetSessionBase::GetJoinCodePathPrefix()
{
    const char* prefix = m_callbacks ? m_callbacks->GetServicePathPrefix() : nullptr;
    return prefix ? prefix : "";
}

bool KyNetSessionBase::BeginGenerateJoinCode()
{
    KyNetJoinCodeDrop(m_generateJoinCodeRequest);
    const uint64_t user = GetJoinCodeUserId();
    if (user == 0)
    {
        KYNET_LOG(kLogError, "Failed to get primary user for join code request");
        return false;
    }
    // Join codes come from the game's web service; without one configured
    // (a LAN game, a test) the session simply has none.
    bool secure = true;
    const char* host = m_callbacks ? m_callbacks->GetServiceHost(secure) : nullptr;
    if (host == nullptr || host[0] == '\0')
    {
        KYNET_LOG(kLogStatus, "No web service is configured: the session gets no join code");
        return false;
    }
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/steam/api/steam/getjoincode", GetJoinCodePathPrefix());
    m_generateJoinCodeRequest = SendJoinCodeRequest(user, path);
    if (m_generateJoinCodeRequest == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to send http request for join code");
        return false;
    }
    return true;
}

bool KyNetSessionBase::GetJoinCodeResult(uint32_t& outCode)
{
    outCode = 0;
    if (m_generateJoinCodeRequest == nullptr)
        return true;
    if (!m_generateJoinCodeRequest->IsIdle())
        return false;
    PlatformHttpResponse response;
    if (m_generateJoinCodeRequest->ReadResponse(response) && response.m_statusCode == 200)
    {
        if (cJSON* root = KyNetJoinCodeParse(response))
        {
            // A whole number that fits the code's 32 bits; anything else
            // (a string, a fraction, a huge or negative value) is no code.
            const cJSON* code = cJSON_GetObjectItemCaseSensitive(root, "joincode");
            if (cJSON_IsNumber(code) && std::isfinite(code->valuedouble) && code->valuedouble >= 0.0 &&
                code->valuedouble <= 4294967295.0 && code->valuedouble == std::floor(code->valuedouble))
                outCode = uint32_t(code->valuedouble);
            else
                KYNET_LOG(kLogError, "The join code reply holds no join code");
            cJSON_Delete(root);
        }
        else
            KYNET_LOG(kLogError, "The join code reply is no JSON object");
    }
    KyNetJoinCodeDrop(m_generateJoinCodeRequest);
    return true;
}

bool KyNetSessionBase::PostJoinCodeSessionData(uint32_t joinCode, uint64_t roomId)
{
    KyNetJoinCodeDrop(m_postJoinCodeRequest);
    const uint64_t user = GetJoinCodeUserId();
    if (user == 0)
    {
        KYNET_LOG(kLogError, "Failed to get primary user for roomId post request");
        return false;
    }
    KYNET_LOG(kLogStatus, "Posting session data to service");
    // A room that is no lobby leaves the last segment empty.
    char room[24] = "";
    if (PlatformOnlineLobbies::IsLobbyId(roomId))
        std::snprintf(room, sizeof(room), "%" PRIu64, roomId);
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/steam/api/steam/postjoincodesessiondata/%u/%s", GetJoinCodePathPrefix(),
                  joinCode, room);
    m_postJoinCodeRequest = SendJoinCodeRequest(user, path);
    if (m_postJoinCodeRequest == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to send http request for post roomId");
        return false;
    }
    return true;
}

bool KyNetSessionBase::GetPostSessionDataResult(int32_t& outStatus)
{
    outStatus = 0;
    if (m_postJoinCodeRequest == nullptr)
        return true;
    if (!m_postJoinCodeRequest->IsIdle())
        return false;
    PlatformHttpResponse response;
    if (m_postJoinCodeRequest->ReadResponse(response))
        outStatus = response.m_statusCode;
    return true;
}

int32_t KyNetSessionBase::RefreshJoinCode(int32_t joinCode)
{
    if (joinCode == 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, __func__,
              "Failed to refresh join code because a join code of 0 is invalid");
        return 1;
    }
    if (m_generateJoinCodeRequest != nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, __func__,
              "Failed to refresh join code because request is still active");
        return 1;
    }
    const uint64_t user = GetJoinCodeUserId();
    if (user == 0)
    {
        KYNET_LOG(kLogError, "Failed to get primary user for refresh join code request");
        return 1;
    }
    // A refresh whose reply was not read yet gives way to the new one.
    KyNetJoinCodeDrop(m_refreshJoinCodeRequest);
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/steam/api/steam/refreshjoincode/%u", GetJoinCodePathPrefix(),
                  uint32_t(joinCode));
    m_refreshJoinCodeRequest = SendJoinCodeRequest(user, path);
    if (m_refreshJoinCodeRequest == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to send http request to refresh join code");
        return 1;
    }
    return 0;
}

void KyNetSessionBase::UpdateRefreshJoinCode()
{
    if (m_refreshJoinCodeRequest == nullptr || !m_refreshJoinCodeRequest->IsIdle())
        return;
    PlatformHttpResponse response;
    if (!m_refreshJoinCodeRequest->ReadResponse(response))
        KYNET_LOG(kLogError, "Failed to refresh join code.");
    else
    {
        cJSON* root = KyNetJoinCodeParse(response);
        if (root != nullptr && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root, "success")))
            KyLog(kLogDebug, g_logChannelDefault, __func__,
                  "Successfully refreshed join code.");
        else
            KYNET_LOG(kLogError, "invalid response from refresh join code.");
        cJSON_Delete(root);
    }
    KyNetJoinCodeDrop(m_refreshJoinCodeRequest);
}

void KyNetSessionBase::DestroyJoinCodeRequests()
{
    KyNetJoinCodeDrop(m_generateJoinCodeRequest);
    KyNetJoinCodeDrop(m_postJoinCodeRequest);
    KyNetJoinCodeDrop(m_refreshJoinCodeRequest);
}
