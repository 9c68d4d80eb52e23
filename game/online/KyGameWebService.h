#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/PlatformHttpRequest.h"

// The game's web service: where it is, and the four requests the game makes
// of it (track a user, look up a join code's session, post a score, query
// scores) with the reply members their callers rely on. Every request is a
// service request (ticket and date lines) and every path starts with the
// service path prefix.
class KyGameWebService
{
public:
    static constexpr const char* kServicePathPrefix = "live";
    static constexpr const char* kPlatformName = "steam";

    // A request in flight with the body it sends, which must outlive it (on
    // the heap, so that moving the call does not move the bytes).
    struct Call
    {
        Call() = default;
        Call(Call&&) noexcept = default;
        // The old request goes before the old body it may still be reading.
        Call& operator=(Call&& other) noexcept
        {
            if (this != &other)
            {
                m_request.reset();
                m_body = std::move(other.m_body);
                m_request = std::move(other.m_request);
            }
            return *this;
        }

        std::unique_ptr<std::string> m_body;
        std::unique_ptr<PlatformHttpRequest> m_request;

        explicit operator bool() const { return m_request != nullptr; }
    };

    // A row of a score query's reply.
    struct LeaderboardEntry
    {
        std::string m_name;
        int64_t m_score = 0;
        int64_t m_globalRank = 0;
        bool m_isQueryingUser = false;
        bool m_isFriend = false;
        std::string m_onlineId;
    };

    struct ScoreQueryReply
    {
        int64_t m_entryCount = 0;
        bool m_requiresValidation = false;
        std::vector<LeaderboardEntry> m_entries;
    };

    // The service's host (a deployment value, "name" or "name:port") and
    // whether it is reached over HTTPS.
    static void SetHost(const char* host, bool secure);
    static const std::string& GetHost();
    static bool IsSecure();

    // POST "/live/steam/api/steam/trackuser/<1 for the session's first tracked
    // local player, else 0>"; the reply is not read.
    static Call TrackUser(uint64_t userId, bool firstTrackedPlayer);
    // GET "/live/steam/api/steam/getjoincodesessiondata/<code>".
    static Call GetJoinCodeSessionData(uint64_t userId, uint32_t joinCode);
    // POST "/live/steam/api/steam/postlb" with {"lb":..,"score":..,"username":..}.
    static Call PostScore(uint64_t userId, const char* leaderboard, uint32_t score, const char* userName);
    // POST "/live/steam/api/steam/getlb/<board>/<first>/<last>/<around the user>"
    // with the friends list.
    static Call QueryScores(uint64_t userId, const char* leaderboard, int32_t rangeStart, int32_t rangeEnd,
                            bool aroundUser, const std::vector<uint64_t>& friendIds);

    // {"friends":[{"platformId":N},...]}
    static std::string BuildFriendsList(const std::vector<uint64_t>& friendIds);

    // The session lobby of a join-code reply: status 200 and a JSON object
    // whose string "roomid" is an unsigned decimal 64-bit id.
    static bool ReadJoinCodeRoomId(const PlatformHttpResponse& response, uint64_t& roomId);
    // A score post's reply: status 200, "success" true and a number "rank".
    static bool ReadPostScoreReply(const PlatformHttpResponse& response, int64_t& rank);
    // A score query's reply: status 200, numbers "entrycount" and
    // "requiresvalidation", and when there are entries the array "entries".
    static bool ReadScoreQueryReply(const PlatformHttpResponse& response, ScoreQueryReply& out);

private:
    static Call Send(uint64_t userId, int32_t method, const std::string& path, std::string body);
};
