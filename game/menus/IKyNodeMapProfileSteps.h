#pragma once

#include <cstdint>

class KyGameUserManagerBase;
class KyGameUserNodeMapInfo;
struct KyUuid;

// The profile steps of the node map menu: it reads the first local user's
// node map and keeps what its build drew and placed. The game flow's profile
// steps implement it and the flow installs the source that answers the
// steps in use; without it (Peek gives null) the menu builds no map.
class IKyNodeMapProfileSteps
{
public:
    using Source = IKyNodeMapProfileSteps* (*)();
    // The steps in use, or null.
    static IKyNodeMapProfileSteps* Peek() { return s_source != nullptr ? s_source() : nullptr; }
    static void SetSource(Source source) { s_source = source; }

    // The first local user's node-map information; false without one.
    virtual bool GetLocalUserNodeMapInfo(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& out) = 0;
    // Keeps the draw count of the first build of the first local user's node map.
    virtual void StoreNodeMapDrawCount(KyGameUserManagerBase* users, uint32_t draws) = 0;
    // Keeps the patrols the build placed and moved with the first local user's node map.
    virtual void StoreNodeMapPatrols(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info) = 0;
    // Commits the node-map information to every local user's profile.
    virtual void SetLocalUsersNodeMapInfo(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info) = 0;
    // The palette (group and palette name hashes) a player's flag is drawn
    // in: the equipped palette of the profile with that owner id, else of
    // the user's profile; false for none.
    virtual bool GetFlagPalette(KyGameUserManagerBase*, int32_t /*user*/, const KyUuid* /*owner*/,
                                uint32_t& /*group*/, uint32_t& /*palette*/)
    {
        return false;
    }

    // Whether the user's loaded profile holds a permadeath notice still to
    // show (bit 0x800 of its flag word); Clear takes it off and marks the
    // profile changed.
    static constexpr uint32_t kPermadeathNoticeBit = 0x800;
    virtual bool HasPermadeathNotice(KyGameUserManagerBase*, int32_t /*user*/) { return false; }
    virtual void ClearPermadeathNotice(KyGameUserManagerBase*, int32_t /*user*/) {}
    // The map's one-time notices a player's profile remembers: the first
    // visit's how-to, the lockbox reminder (about the loot the player
    // carries) and the mothership-coin reminder (about the coins the player
    // holds). GetNoticeSeen: -1 without a loaded profile, else 1 seen, 0 not;
    // HasNoticeCause: what the notice is about is there; MarkNoticeSeen
    // records it and marks the profile changed.
    static constexpr int32_t kNoticeHowTo = 0;
    static constexpr int32_t kNoticeLockbox = 1;
    static constexpr int32_t kNoticeMothershipCoins = 2;
    // The hideout's video (the lockbox level's), seen once.
    static constexpr int32_t kNoticeHideoutVideo = 3;
    virtual int32_t GetNoticeSeen(KyGameUserManagerBase*, int32_t /*user*/, int32_t /*notice*/) { return -1; }
    virtual bool HasNoticeCause(KyGameUserManagerBase*, int32_t /*user*/, int32_t /*notice*/) { return false; }
    virtual void MarkNoticeSeen(KyGameUserManagerBase*, int32_t /*user*/, int32_t /*notice*/) {}
    // The user's display name; false (out left alone) without one.
    // Where the host's profile left the mission between levels (its
    // node-map mode: 1 the map, 2 the player setup); 0 without one.
    virtual int32_t GetHostNodeMapMode(KyGameUserManagerBase*) { return 0; }
    virtual bool GetUserName(KyGameUserManagerBase*, int32_t /*user*/, char* /*out*/, uint32_t /*capacity*/)
    {
        return false;
    }

protected:
    ~IKyNodeMapProfileSteps() = default;

private:
    static inline Source s_source = nullptr;
};
