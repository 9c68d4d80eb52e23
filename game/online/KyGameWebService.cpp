/*
 * Sends the game's requests to its web service and reads the JSON replies. Each request method
 * builds a path, and where needed a body, and passes them to Send, which returns a Call that owns
 * both the body and the running request. The matching Read method later takes the finished
 * response and returns false if anything in it does not fit. Host and security setting are shared
 * by all requests, so SetHost has to come before the first one.
 */
#include "game/online/KyGameWebService.h"

#include "engine/core/KyLog.h"
#include "game/online/KyOnlineIdUtils.h"

#include <cjson/cJSON.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace
{
// Guards the host and the security flag together, so that Send copies a pair that was set by the
// same SetHost call.
std::mutex s_webServiceLock;
std::string s_webServiceHost;
bool s_webServiceSecure = true;

// Parses a reply body as JSON; null when the status is not 200 or the body
// is no JSON object. The caller deletes the result.
cJSON* KyGameWebServiceParse(const PlatformHttpResponse& response)
{
    if (response.m_statusCode != 200 || response.m_body == nullptr || response.m_bodySize == 0)
        return nullptr;
    // The length is passed along, so the body needs no terminating zero.
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(response.m_body), response.m_bodySize);
    // Valid JSON of another kind, such as an array or a bare number, is freed here, because the
    // caller sees only null and could not free it.
    if (root != nullptr && !cJSON_IsObject(root))
    {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

// A JSON number that is a whole value in the range of a 64-bit integer.
bool KyGameWebServiceWholeNumber(const cJSON* item, int64_t& out)
{
    if (!cJSON_IsNumber(item))
        return false;
    const double value = item->valuedouble;
    // 12 passes, while 12.5 and infinity are refused and leave the output untouched. The bounds
    // keep the conversion below within the integer's range.
    if (!std::isfinite(value) || value != std::floor(value) || value < -9.2e18 || value > 9.2e18)
        return false;
    out = int64_t(value);
    return true;
}

bool KyGameWebServiceString(const cJSON* item, std::string& out)
{
    if (!cJSON_IsString(item) || item->valuestring == nullptr)
        return false;
    // The text is copied because the cJSON item's own string is freed with its tree.
    out = item->valuestring;
    return true;
}
}  // namespace

void KyGameWebService::SetHost(const char* host, bool secure)
{
    std::lock_guard<std::mutex> lock(s_webServiceLock);
    // A null or empty host turns the service off: Send then returns a Call without a request.
    s_webServiceHost = host ? host : "";
    s_webServiceSecure = secure;
}

const std::string& KyGameWebService::GetHost() { return s_webServiceHost; }

bool KyGameWebService::IsSecure()
{
    std::lock_guard<std::mutex> lock(s_webServiceLock);
    return s_webServiceSecure;
}

KyGameWebService::Call KyGameWebService::Send(uint64_t userId, int32_t method, const std::string& path,
                                              std::string body)
{
    Call call;
    // The settings below point into this string. On the heap it keeps its address when the Call is
    // moved, whereas a short text held directly in a member would move along with it.
    call.m_body = std::make_unique<std::string>(std::move(body));
    PlatformHttpRequestSettings settings;
    {
        // The lock covers only the copying, so creating the request does not hold up other
        // threads.
        std::lock_guard<std::mutex> lock(s_webServiceLock);
        settings.m_host = s_webServiceHost;
        settings.m_secure = s_webServiceSecure ? 1 : 0;
    }
    if (settings.m_host.empty())
    {
        // No web service is configured for this game: nothing to ask.
        KyLog(kLogStatus, g_logChannelDefault, "KyGameWebService::Send",
              "No web service host is configured; request %s is not sent", path.c_str());
        return call;
    }
    settings.m_method = method;
    settings.m_path = path;
    // An empty body gets neither a content type nor a pointer, which is how the requests without
    // content are sent.
    if (!call.m_body->empty())
    {
        settings.m_extraHeaders = "Content-Type: application/json\n";
        settings.m_body = call.m_body->data();
        settings.m_bodyLength = int32_t(call.m_body->size());
    }
    // Creation can fail and leave m_request null, so callers have to test it before using the
    // Call.
    call.m_request.reset(PlatformHttpRequest::Create(PlatformHttpRequestUserId(userId), settings));
    if (!call.m_request)
        KyLog(kLogError, g_logChannelDefault, "KyGameWebService::Send", "Failed to send web service request %s",
              path.c_str());
    return call;
}

KyGameWebService::Call KyGameWebService::TrackUser(uint64_t userId, bool firstTrackedPlayer)
{
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/%s/api/%s/trackuser/%d", kServicePathPrefix, kPlatformName, kPlatformName,
                  firstTrackedPlayer ? 1 : 0);
    return Send(userId, PlatformHttpRequestSettings::kMethodPost, path, std::string());
}

KyGameWebService::Call KyGameWebService::GetJoinCodeSessionData(uint64_t userId, uint32_t joinCode)
{
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/%s/api/%s/getjoincodesessiondata/%u", kServicePathPrefix, kPlatformName,
                  kPlatformName, joinCode);
    return Send(userId, PlatformHttpRequestSettings::kMethodGet, path, std::string());
}

// Both names travel in the JSON body, not in the path, so their characters and length do not
// affect the address. A null name is sent as an empty one.
KyGameWebService::Call KyGameWebService::PostScore(uint64_t userId, const char* leaderboard, uint32_t score,
                                                   const char* userName)
{
    char path[PlatformHttpRequestSettings::kMaxPath + 1];
    std::snprintf(path, sizeof(path), "/%s/%s/api/%s/postlb", kServicePathPrefix, kPlatformName, kPlatformName);
    // cJSON escapes the names, which come from players.
    cJSON* body = cJSON_CreateObject();
    cJSON_AddStringToObject(body, "lb", leaderboard ? leaderboard : "");
    cJSON_AddNumberToObject(body, "score", double(score));
    cJSON_AddStringToObject(body, "username", userName ? userName : "");
    char* text = cJSON_PrintUnformatted(body);
    // The text is copied before cJSON frees it. A null result must be caught first, as a
    // std::string cannot be made from null.
    std::string json = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(body);
    return Send(userId, PlatformHttpRequestSettings::kMethodPost, path, std::move(json));
}

KyGameWebService::Call KyGameWebService::QueryScores(uint64_t userId, const char* leaderboard, int32_t rangeStart,
                                                     int32_t rangeEnd, bool aroundUser,
                                                     const std::vector<uint64_t>& friendIds)
{
    char path[PlatformHttpRequestSettings::kMaxPath + 2];
    const int length = std::snprintf(path, sizeof(path), "/%s/%s/api/%s/getlb/%s/%d/%d/%d", kServicePathPrefix,
                                      kPlatformName, kPlatformName, leaderboard ? leaderboard : "", rangeStart,
                                      rangeEnd, aroundUser ? 1 : 0);
    // snprintf returns the length the whole path would have had, even when it cut the text. A path
    // that is too long is therefore refused rather than sent with its end missing, which would ask
    // for something else.
    if (length < 0 || size_t(length) > PlatformHttpRequestSettings::kMaxPath)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameWebService::QueryScores",
              "Leaderboard name too long for a request path");
        return Call();
    }
    // A query, yet sent as a POST, because the friend ids go in the body. Without friends the body
    // is still a JSON object with an empty array.
    return Send(userId, PlatformHttpRequestSettings::kMethodPost, path, BuildFriendsList(friendIds));
}

// For the ids 5 and 7 the result is {"friends":[{"platformId":5},{"platformId":7}]}. Through a
// double, 9007199254740993 would arrive as 9007199254740992.
std::string KyGameWebService::BuildFriendsList(const std::vector<uint64_t>& friendIds)
{
    // Written by hand: 64-bit ids do not survive a trip through a double.
    std::string text = "{\"friends\":[";
    // The longest item has a comma, 14 characters of key, 20 digits and a closing brace: 36
    // characters, well within the buffer.
    char item[64];
    for (size_t i = 0; i < friendIds.size(); ++i)
    {
        std::snprintf(item, sizeof(item), "%s{\"platformId\":%" PRIu64 "}", i ? "," : "", friendIds[i]);
        text += item;
    }
    text += "]}";
    return text;
}

// The room id is expected as a JSON string, since a JSON number would pass through a double and
// lose digits. Deleting a null root is allowed, so both outcomes share one path.
bool KyGameWebService::ReadJoinCodeRoomId(const PlatformHttpResponse& response, uint64_t& roomId)
{
    cJSON* root = KyGameWebServiceParse(response);
    std::string text;
    const bool isString = root && KyGameWebServiceString(cJSON_GetObjectItemCaseSensitive(root, "roomid"), text);
    cJSON_Delete(root);
    return isString && KyOnlineIdUtils::ParseStrictU64(text, roomId);
}

bool KyGameWebService::ReadPostScoreReply(const PlatformHttpResponse& response, int64_t& rank)
{
    cJSON* root = KyGameWebServiceParse(response);
    // The rank is read only after "success" is true, so a refused score leaves the caller's rank
    // unchanged.
    const bool ok = root && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root, "success")) &&
                    KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(root, "rank"), rank);
    cJSON_Delete(root);
    return ok;
}

bool KyGameWebService::ReadScoreQueryReply(const PlatformHttpResponse& response, ScoreQueryReply& out)
{
    out = ScoreQueryReply();
    cJSON* root = KyGameWebServiceParse(response);
    if (root == nullptr)
        return false;
    int64_t validation = 0;
    bool ok = KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(root, "entrycount"), out.m_entryCount) &&
              KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(root, "requiresvalidation"), validation);
    out.m_requiresValidation = validation != 0;
    const cJSON* entries = cJSON_GetObjectItemCaseSensitive(root, "entries");
    // With a count of 0 the "entries" item is not looked at and may be absent. With a higher count
    // it must be an array.
    if (ok && out.m_entryCount > 0)
    {
        ok = cJSON_IsArray(entries);
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, entries)
        {
            // One bad row ends the walk and, further down, rejects the whole reply.
            if (!ok)
                break;
            LeaderboardEntry row;
            int64_t querying = 0;
            int64_t isFriend = 0;
            // All six fields are required. If the entry is no object, the lookups give null, which
            // the checks refuse. The two flags must be numbers: 0 or 1 is accepted, a JSON true or
            // false is not.
            ok = KyGameWebServiceString(cJSON_GetObjectItemCaseSensitive(entry, "name"), row.m_name) &&
                 KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(entry, "score"), row.m_score) &&
                 KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(entry, "globalrank"), row.m_globalRank) &&
                 KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(entry, "isqueryinguser"), querying) &&
                 KyGameWebServiceWholeNumber(cJSON_GetObjectItemCaseSensitive(entry, "isfriend"), isFriend) &&
                 KyGameWebServiceString(cJSON_GetObjectItemCaseSensitive(entry, "onlineid"), row.m_onlineId);
            row.m_isQueryingUser = querying != 0;
            row.m_isFriend = isFriend != 0;
            if (ok)
                out.m_entries.push_back(std::move(row));
        }
    }
    cJSON_Delete(root);
    // All or nothing: rows read before the bad one are dropped, so a caller never sees part of a
    // leaderboard.
    if (!ok)
        out = ScoreQueryReply();
    return ok;
}
