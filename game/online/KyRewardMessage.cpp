/*
 * Carries reward list queries and award notices over entity messages, holding both the sending and
 * the answering side. A query sender puts the list id, or a pointer to a small info struct, in the
 * argument and a pointer to its own output in the result; the matching Answer function casts both
 * back and writes through the result pointer. The two sides therefore have to agree on the exact
 * types for each message id. Queries go to the manager's subscribers, while awards go straight to
 * the dispenser entity.
 */
#include "game/online/KyRewardMessage.h"

#include <algorithm>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgGetRewardCount = KyHash::Compute("Character.GetRewardCountFromRewardListId");
constexpr uint32_t kMsgPopulateRewardDispenser = KyHash::Compute("Character.PopulateRewardDispenser");
constexpr uint32_t kMsgPopulateRewardSingleItem = KyHash::Compute("Character.PopulateRewardSingleItem");
constexpr uint32_t kMsgInformRewardCreated = KyHash::Compute("Character.InformRewardCreated");
constexpr uint32_t kMsgRequestHostAwardReward = KyHash::Compute("Character.RequestHostAwardReward");
constexpr uint32_t kMsgReceiveRemoteAwardReward = KyHash::Compute("Character.ReceiveRemoteAwardReward");

// Shared by both award senders, which differ only in the message id. The result slot carries the
// player's entity index as a plain int, not a place to write an answer.
void SendAward(uint32_t id, const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index)
{
    KyEntityMgr* manager = ManagerForSlot(dispenser);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(static_cast<unsigned int>(index));
    message.SetResult(static_cast<int>(player.GetIndex()));
    manager->SendMsg(dispenser, message);
}

// Folds an invalid id and an unknown list into the same null, so callers need only one check.
const KyRewardListData* FindList(const KyRewardDataManager& rewards, KyHash listId)
{
    return listId.IsValid() ? rewards.FindRewardList(listId.GetValue()) : nullptr;
}
}  // namespace

namespace KyRewardMessage
{
int32_t GetRewardCountFromRewardListId(KyHash listId)
{
    int count = 0;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return count;
    KyEntityMessage message(kMsgGetRewardCount);
    message.SetArgument(listId);
    // The receiver writes into this local, so the answer has to arrive before the send returns; if
    // none does, the 0 set above is returned.
    message.SetResult(&count);
    manager->SendMsgToSubscribers(message);
    return count;
}

void PopulateRewardDispenser(KyHash listId, uint32_t keepAll, uint32_t seed, std::vector<KyRewardData>& rewards)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    const tPopulateInfo info{listId, keepAll, seed};
    KyEntityMessage message(kMsgPopulateRewardDispenser);
    message.SetArgument(&info);
    message.SetResult(&rewards);
    manager->SendMsgToSubscribers(message);
}

KyRewardData PopulateRewardSingleItem(KyHash listId, uint32_t index)
{
    KyRewardData reward;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return reward;
    const tPopulateForSingleReward info{listId, index};
    KyEntityMessage message(kMsgPopulateRewardSingleItem);
    message.SetArgument(&info);
    message.SetResult(&reward);
    manager->SendMsgToSubscribers(message);
    return reward;
}

void InformRewardCreated(KyRewardData::eRewardType type, uint32_t id)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgInformRewardCreated);
    message.SetArgument(type);
    message.SetResult(static_cast<unsigned int>(id));
    manager->SendMsgToSubscribers(message);
}

void RequestHostAwardReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index)
{
    SendAward(kMsgRequestHostAwardReward, dispenser, player, index);
}

void ReceiveRemoteAwardReward(const KyEntityHandle& dispenser, const KyEntityHandle& player, uint32_t index)
{
    SendAward(kMsgReceiveRemoteAwardReward, dispenser, player, index);
}

bool AnswerRewardCount(const KyRewardDataManager& rewards, KyEntityMessage& message)
{
    if (message.GetId() != kMsgGetRewardCount)
        return false;
    int* count = message.GetResult<int*>();
    const KyRewardListData* list = FindList(rewards, message.GetArgument<KyHash>());
    // An unknown list still counts as answered and leaves the sender's value untouched.
    if (count != nullptr && list != nullptr)
        *count = static_cast<int>(list->rewardIds.size());
    return true;
}

bool AnswerPopulateSingleItem(const KyRewardDataManager& rewards, KyEntityMessage& message)
{
    if (message.GetId() != kMsgPopulateRewardSingleItem)
        return false;
    const auto* info = message.GetArgument<const tPopulateForSingleReward*>();
    KyRewardData* out = message.GetResult<KyRewardData*>();
    const KyRewardListData* list = info != nullptr ? FindList(rewards, info->listId) : nullptr;
    // The empty check also protects the clamp below, where size() - 1 would wrap around for a list
    // without entries.
    if (out == nullptr || list == nullptr || list->rewardIds.empty())
        return true;
    // With three entries, index 1 stays 1 and index 7 becomes 2.
    const size_t index = std::min<size_t>(info->index, list->rewardIds.size() - 1);
    // List entries are names, hashed here to find their record; if there is none, the sender keeps
    // its default reward.
    if (const KyRewardData* reward = rewards.FindRewardData(KyHash::Compute(list->rewardIds[index].CStr())))
        *out = *reward;
    return true;
}

bool AnswerPopulateDispenser(const KyRewardDataManager& rewards, KyEntityMessage& message)
{
    if (message.GetId() != kMsgPopulateRewardDispenser)
        return false;
    const auto* info = message.GetArgument<const tPopulateInfo*>();
    auto* out = message.GetResult<std::vector<KyRewardData>*>();
    if (out == nullptr)
        return true;
    // Cleared before the lookup, so an unknown list gives an empty vector rather than the caller's
    // old contents.
    out->clear();
    const KyRewardListData* list = info != nullptr ? FindList(rewards, info->listId) : nullptr;
    if (list == nullptr)
        return true;
    // Names without a record are skipped, so the result can be shorter than the count
    // AnswerRewardCount gives for the same list.
    for (const KyStringFixed<64>& name : list->rewardIds)
        if (const KyRewardData* reward = rewards.FindRewardData(KyHash::Compute(name.CStr())))
            out->push_back(*reward);
    // info can't be null here, since a null info leaves list null and has already returned.
    if (info->keepAll == 0 && out->size() >= 2)
    {
        KyRandNumGenerator<KyRandomSeed> random;
        random.SetSeed(info->seed);
        // The draw is over the records found, not the list's names. The reward is copied out first
        // because assign replaces the vector's elements and must not be given a reference to one
        // of them.
        const KyRewardData chosen = (*out)[static_cast<size_t>(random.RandIndex(static_cast<int32_t>(out->size())))];
        out->assign(1, chosen);
    }
    return true;
}
}  // namespace KyRewardMessage
