#pragma once

#include <cstdint>

class IKyNet;

// What the join-code refresh needs of the running session: the code its
// properties carry (0 when it is offline or carries none) and the refresh.
class IKyNetJoinCodeRefresh
{
public:
    virtual ~IKyNetJoinCodeRefresh() = default;
    virtual uint32_t GetSessionJoinCode() = 0;
    virtual int32_t RefreshJoinCode(int32_t joinCode) = 0;
};

// The session manager's part of join codes: while an online session carries
// a non-zero "joincode" property, the code is refreshed every 120 s so that
// the web service keeps it. Game thread only.
class KyNetJoinCodeRefresher
{
public:
    static constexpr float kRefreshSeconds = 120.0f;

    void Update(float seconds, IKyNetJoinCodeRefresh& target);
    // The same for the network system's current session.
    void Update(float seconds, IKyNet* net);
    float GetTimer() const { return m_timer; }

private:
    float m_timer = 0.0f;
};
