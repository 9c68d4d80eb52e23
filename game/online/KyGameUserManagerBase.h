#pragma once

#include <cstdint>

struct KyGameUserProfile;

// The identity of a network peer.
struct KyNetPeerId
{
    uint64_t value = 0;
    bool operator==(const KyNetPeerId&) const = default;
};

// A game user: a player of the session, local or remote. Placeholder: the
// user's peer, whether its network player is local, its session player index,
// leaving state and profile, as plain fields; sessions come with the session
// issue.
class KyGameUserBase
{
public:
    virtual ~KyGameUserBase() = default;
    // The peer that carries the user's network player, or null without one.
    virtual const KyNetPeerId* GetPeerId() const { return m_hasNetPlayer ? &m_peerId : nullptr; }
    virtual bool IsNetPlayerLocal() const { return m_hasNetPlayer && m_local; }

    KyNetPeerId m_peerId;
    bool m_hasNetPlayer = true;
    bool m_local = true;
    bool m_leaving = false;
    int32_t m_sessionPlayerIndex = 0;
    KyGameUserProfile* m_profile = nullptr;
};

// The game users of the session by player index. Placeholder: four slots that
// the owner fills, and a host flag.
class KyGameUserManagerBase
{
public:
    static constexpr int32_t kMaxUsers = 4;

    virtual ~KyGameUserManagerBase() = default;
    // The user of that index unless it is leaving; null otherwise.
    virtual KyGameUserBase* GetActiveGameUser(int32_t index) const;
    // The local user with a network player, not leaving, with the smallest
    // session player index; null when none.
    virtual KyGameUserBase* GetFirstSessionLocalUser() const;
    // The local machine holds authority.
    virtual bool IsHost() const { return m_host; }

    KyGameUserBase* m_users[kMaxUsers] = {};
    bool m_host = true;
    // World layers ticking now (raised and lowered around each world layer's tick).
    int32_t m_worldTickCount = 0;
};
