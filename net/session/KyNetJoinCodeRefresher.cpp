/*
 * Counts the seconds during which a session carries a join code and has the code refreshed each
 * time the count reaches the interval. The timing works on an abstract target; the overload for
 * the network system wraps the system in a short-lived adapter and runs the same timing.
 */
#include "net/session/KyNetJoinCodeRefresher.h"

#include "net/IKyNet.h"
#include "net/session/IKyNetSessionProps.h"
#include "net/session/KyNetSessionTypes.h"

namespace
{
// The network system's session as a refresh target.
class KyNetJoinCodeRefresherNet : public IKyNetJoinCodeRefresh
{
public:
    explicit KyNetJoinCodeRefresherNet(IKyNet* net) : m_net(net) {}
    uint32_t GetSessionJoinCode() override
    {
        if (m_net->IsInSession() == KYNET_SESSIONTYPE_LOCAL)
            return 0;
        IKyNetSessionProps* props = m_net->GetSessionProps();
        int32_t code = 0;
        // A failed lookup gives 0, the same answer as no code, so the timing needs a single test.
        if (props == nullptr || props->GetIntPropByName("joincode", code) != 0)
            return 0;
        return uint32_t(code);
    }
    int32_t RefreshJoinCode(int32_t joinCode) override { return m_net->RefreshJoinCode(joinCode); }

private:
    IKyNet* m_net;
};
}  // namespace

void KyNetJoinCodeRefresher::Update(float seconds, IKyNetJoinCodeRefresh& target)
{
    const uint32_t code = target.GetSessionJoinCode();
    if (code == 0)
    {
        // Without a code the count starts over, so a new code waits a full interval before its
        // first refresh.
        m_timer = 0.0f;
        return;
    }
    m_timer += seconds;
    if (m_timer < kRefreshSeconds)
        return;
    // The excess is dropped: 119.9 s plus a step of 0.3 s restarts at 0, not at 0.2.
    m_timer = 0.0f;
    target.RefreshJoinCode(int32_t(code));
}

void KyNetJoinCodeRefresher::Update(float seconds, IKyNet* net)
{
    if (net == nullptr)
        return;
    KyNetJoinCodeRefresherNet target(net);
    Update(seconds, target);
}
