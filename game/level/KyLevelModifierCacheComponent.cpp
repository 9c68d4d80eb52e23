/*
 * Keeps a list of the level modifiers currently applied and answers entity messages about it.
 * PostInitialize subscribes the entity to a set of message ids and RemoveEntity takes those
 * subscriptions back; in between, HandleMessage does all the work, choosing a branch by message
 * id. Apply messages are the one thing that changes the list, while the other branches read it to
 * replay it to one entity, test for a type or collect matches. Messages carry their input and
 * output in the argument and result slots, whose types depend on the id, so sender and handler
 * must agree on them.
 */
#include "game/level/KyLevelModifierCacheComponent.h"

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kModCacheMsgApply = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kModCacheMsgRequest = KyHash::Compute("RequestLevelModifierData");
constexpr uint32_t kModCacheMsgHasType = KyHash::Compute("HasLevelModifierType");
constexpr uint32_t kModCacheMsgHasInstance = KyHash::Compute("HasLevelModifierInstance");
constexpr uint32_t kModCacheMsgGetAllOfType = KyHash::Compute("GetAllLevelModifiersOfType");
// PostInitialize and RemoveEntity both walk this array, which keeps subscribing and unsubscribing
// matched.
constexpr uint32_t kModCacheSubscriptions[] = {kModCacheMsgApply, kModCacheMsgRequest, kModCacheMsgHasType,
                                               kModCacheMsgGetAllOfType};

bool ModCacheSameText(const KyStringFixed<64>& a, const KyStringFixed<64>& b)
{
    // The length test comes first, so memcmp reads only as many characters as both texts have:
    // "ab" and "abc" differ by length and are not compared further.
    return a.Length() == b.Length() && std::memcmp(a.CStr(), b.CStr(), a.Length()) == 0;
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyLevelModifierCacheComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLevelModifierCacheComponent::Create() { return new (std::nothrow) KyLevelModifierCacheComponent(); }

KyComponentBase* KyLevelModifierCacheComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

bool KyLevelModifierCacheComponent::SameModifier(const KyLevelModifier& a, const KyLevelModifier& b)
{
    return a.statId == b.statId && ModCacheSameText(a.paramText, b.paramText) &&
           ModCacheSameText(a.amountText, b.amountText) && a.paramValue.i == b.paramValue.i &&
           a.amountValue.i == b.amountValue.i;
}

void KyLevelModifierCacheComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kModCacheSubscriptions)
            entities->SubscribeToMsg(GetEntityHandle(), id);
}

void KyLevelModifierCacheComponent::RemoveEntity()
{
    // Runs before the base class removal and does nothing when the entity manager no longer
    // exists.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kModCacheSubscriptions)
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    KyComponentBase::RemoveEntity();
}

int32_t KyLevelModifierCacheComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kModCacheMsgApply)
    {
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        if (modifier == nullptr)
            return kMsgResultNotHandled;
        // The result slot is an input here: true adds a copy, false removes. Duplicates are kept
        // and a removal takes out only the oldest equal entry, so A, B, A becomes B, A after one
        // removal of A. Removing a modifier that is not in the list changes nothing and still
        // counts as handled.
        if (message.GetResult<bool>())
            m_cache.push_back(*modifier);
        else
            for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
                if (SameModifier(*it, *modifier))
                {
                    m_cache.erase(it);
                    // The erase invalidates the iterator, so the loop must stop here.
                    break;
                }
        return kMsgResultHandled;
    }
    if (id == kModCacheMsgRequest)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const KyEntityHandle asker = message.GetArgument<KyEntityHandle>();
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        if (entities != nullptr && asker.Get() != nullptr)
        {
            // Copies: the asker's handlers may apply or remove modifiers while they are sent.
            const std::vector<KyLevelModifier> cache = m_cache;
            for (const KyLevelModifier& modifier : cache)
            {
                // Has the same form as an ordinary apply message, with true for adding, and goes
                // to the asker alone, oldest modifier first. The pointer leads into the local
                // copy, which ends with this block, so a receiver that needs the modifier later
                // must copy it.
                KyEntityMessage apply(kModCacheMsgApply);
                apply.SetArgument<const KyLevelModifier*>(&modifier);
                apply.SetResult<bool>(true);
                entities->SendMsg(asker, apply);
            }
        }
        return kMsgResultHandled;
    }
    if (id == kModCacheMsgHasType)
    {
        const uint32_t type = message.GetArgument<uint32_t>();
        bool* answer = message.GetResult<bool*>();
        for (const KyLevelModifier& modifier : m_cache)
            if (modifier.statId == type)
            {
                // The answer is written only on a match, so the caller must set its bool to false
                // beforehand; the return value tells the same without it.
                if (answer != nullptr)
                    *answer = true;
                return kMsgResultHandled;
            }
        return kMsgResultNotHandled;
    }
    if (id == kModCacheMsgHasInstance)
    {
        const uint32_t type = message.GetArgument<uint32_t>();
        const KyStringFixed<64> instance = message.GetResult<KyStringFixed<64>>();
        for (const KyLevelModifier& modifier : m_cache)
            if (modifier.statId == type && ModCacheSameText(modifier.amountText, instance))
                return kMsgResultHandled;
        return kMsgResultNotHandled;
    }
    if (id == kModCacheMsgGetAllOfType)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        auto* out = message.GetResult<std::vector<const KyLevelModifier*>*>();
        if (out == nullptr)
            return kMsgResultNotHandled;
        const uint32_t type = message.GetArgument<uint32_t>();
        // Appends to the caller's vector without clearing it. The pointers lead into m_cache
        // itself and may dangle after the next apply or removal, so they are for immediate use.
        for (const KyLevelModifier& modifier : m_cache)
            if (modifier.statId == type)
                out->push_back(&modifier);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
