#pragma once

// The game's web service for the join codes, as a two-machine test's parent
// runs it on 127.0.0.1: it hands the host its code, keeps the room the host
// posts for it and answers the joiner's lookup. The children reach it
// through KYSESSION_CHILD_WEB.
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>

#include "tests/platform/http/PlatformHttpTestServer.h"

class KyJoinCodeWebService
{
public:
    static constexpr uint32_t kJoinCode = 4321;

    std::string Answer(const PlatformHttpTestServer::Request& request)
    {
        std::smatch match;
        std::lock_guard<std::mutex> lock(m_lock);
        if (std::regex_match(request.m_path, std::regex(R"(/live/steam/api/steam/getjoincode)")))
            return PlatformHttpTestServer::Reply(200, "{\"joincode\":" + std::to_string(kJoinCode) + "}");
        if (std::regex_match(request.m_path, match,
                             std::regex(R"(/live/steam/api/steam/postjoincodesessiondata/([0-9]+)/([0-9]+))")))
        {
            m_rooms[match[1]] = match[2];
            return PlatformHttpTestServer::Reply(200, "{}");
        }
        if (std::regex_match(request.m_path, match,
                             std::regex(R"(/live/steam/api/steam/getjoincodesessiondata/([0-9]+))")))
        {
            auto found = m_rooms.find(match[1]);
            return found == m_rooms.end() ? PlatformHttpTestServer::Reply(404, "{}")
                                          : PlatformHttpTestServer::Reply(200, "{\"roomid\":\"" + found->second + "\"}");
        }
        return PlatformHttpTestServer::Reply(200, "{\"success\":true}");
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_rooms;
};

// The service served while run() starts and waits for the children.
template <class Run>
inline void KyJoinCodeWebServiceServe(Run run)
{
    KyJoinCodeWebService service;
    PlatformHttpTestServer server([&](const PlatformHttpTestServer::Request& request) { return service.Answer(request); });
    setenv("KYSESSION_CHILD_WEB", server.Host().c_str(), 1);
    run();
    unsetenv("KYSESSION_CHILD_WEB");
}
