#pragma once

#include <cstdint>

#include "game/menus/IKyNodeMapProfileSteps.h"

class IKyNetPlayer;
class KyGameUserBase;
class KyGameUserManagerBase;
class KyGameUserNodeMapInfo;
struct KyGameUserProfile;
struct KyLevelResultsData;
struct KySynopsisEntry;
struct KySynopsisRecordFlags;

// The profile steps the screens between levels take, in the order their
// sub-states call them: one seam, so that the order can be checked. The node
// map menu's steps are among them.
class IKyMissionProfileSteps : public IKyNodeMapProfileSteps
{
public:
    virtual ~IKyMissionProfileSteps() = default;
    virtual void CompleteCurrentNodeMapNode(KyGameUserManagerBase* users) = 0;
    virtual void RecordLevelResultForCurrentUsers(KyGameUserManagerBase* users, bool completed,
                                                  const KyLevelResultsData& results) = 0;
    virtual bool AnyUserHasPendingRelicChoice(KyGameUserManagerBase* users) = 0;
    // The relic choice screen is done: no active user's choice stays open.
    virtual void ResolvePendingRelicChoices(KyGameUserManagerBase* users) = 0;
    virtual void ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective) = 0;
    virtual void ApplyNodeMapEntriesForCurrentUsers(KyGameUserManagerBase* users) = 0;
    virtual void ResetNodeMapForCurrentUsers(KyGameUserManagerBase* users, bool completed) = 0;
    virtual void ClearFirstCollectedItemListsForCurrentUsers(KyGameUserManagerBase* users) = 0;
    virtual void ResetMissionItems(KyGameUserManagerBase* users) = 0;
    virtual int32_t CountMissionItemsOfCurrentUsers(KyGameUserManagerBase* users) = 0;
    virtual void CommitLockbox(KyGameUserBase* user, bool inform, int32_t a, int32_t b) = 0;
    virtual void SetSessionProfilesDirty(KyGameUserManagerBase* users) = 0;
    virtual void RefreshGunUnlocksForCurrentUsers(KyGameUserManagerBase* users) = 0;
    virtual void SetLocalUsersNodeMapInfo(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info) = 0;
    virtual void SendLocalProfilesToUser(KyGameUserManagerBase* users, IKyNetPlayer* to) = 0;
    virtual void UpdateMissionRecords(KyGameUserProfile& profile, const KySynopsisEntry& entry,
                                      KySynopsisRecordFlags& flags) = 0;
};

// The steps of the running game.
class KyMissionProfileSteps : public IKyMissionProfileSteps
{
public:
    // The steps in use (the running game's unless a test installed its own).
    static IKyMissionProfileSteps* Get();
    // Null: back to the running game's. Also hands the node map menu the steps in use.
    static void Install(IKyMissionProfileSteps* steps);
    // Hands the node map menu the steps in use (Get's, whenever it asks).
    static void InstallNodeMapSource();
    // Every local profile, changed or not, to every other machine of the
    // session (nothing without one).
    static void SendLocalProfilesToEveryMachine();

    void CompleteCurrentNodeMapNode(KyGameUserManagerBase* users) override;
    void RecordLevelResultForCurrentUsers(KyGameUserManagerBase* users, bool completed,
                                          const KyLevelResultsData& results) override;
    bool AnyUserHasPendingRelicChoice(KyGameUserManagerBase* users) override;
    void ResolvePendingRelicChoices(KyGameUserManagerBase* users) override;
    void ResetMissionStatsForCurrentUsers(bool keepUuid, bool keepObjective) override;
    void ApplyNodeMapEntriesForCurrentUsers(KyGameUserManagerBase* users) override;
    void ResetNodeMapForCurrentUsers(KyGameUserManagerBase* users, bool completed) override;
    void ClearFirstCollectedItemListsForCurrentUsers(KyGameUserManagerBase* users) override;
    void ResetMissionItems(KyGameUserManagerBase* users) override;
    int32_t CountMissionItemsOfCurrentUsers(KyGameUserManagerBase* users) override;
    void CommitLockbox(KyGameUserBase* user, bool inform, int32_t a, int32_t b) override;
    void SetSessionProfilesDirty(KyGameUserManagerBase* users) override;
    void RefreshGunUnlocksForCurrentUsers(KyGameUserManagerBase* users) override;
    bool GetLocalUserNodeMapInfo(KyGameUserManagerBase* users, KyGameUserNodeMapInfo& out) override;
    void SetLocalUsersNodeMapInfo(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info) override;
    void StoreNodeMapDrawCount(KyGameUserManagerBase* users, uint32_t draws) override;
    void StoreNodeMapPatrols(KyGameUserManagerBase* users, const KyGameUserNodeMapInfo& info) override;
    bool HasPermadeathNotice(KyGameUserManagerBase* users, int32_t user) override;
    void ClearPermadeathNotice(KyGameUserManagerBase* users, int32_t user) override;
    int32_t GetNoticeSeen(KyGameUserManagerBase* users, int32_t user, int32_t notice) override;
    bool HasNoticeCause(KyGameUserManagerBase* users, int32_t user, int32_t notice) override;
    void MarkNoticeSeen(KyGameUserManagerBase* users, int32_t user, int32_t notice) override;
    bool GetUserName(KyGameUserManagerBase* users, int32_t user, char* out, uint32_t capacity) override;
    int32_t GetHostNodeMapMode(KyGameUserManagerBase* users) override;
    bool GetFlagPalette(KyGameUserManagerBase* users, int32_t user, const KyUuid* owner, uint32_t& group,
                        uint32_t& palette) override;
    void SendLocalProfilesToUser(KyGameUserManagerBase* users, IKyNetPlayer* to) override;
    void UpdateMissionRecords(KyGameUserProfile& profile, const KySynopsisEntry& entry,
                              KySynopsisRecordFlags& flags) override;
};
