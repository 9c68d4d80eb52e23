/*
 * Sends the gore questions and notices as messages, resolves gore flag names through the gore
 * library and turns an impact tint into a colour transform. The two queries go to subscribers and
 * read their answer as soon as the send returns, from the message's argument or from an item the
 * caller owns. SetGoreItemResult is the answering end of the item query. CheckTriggerGoreType
 * differs: it addresses one entity and may be posted for later.
 */
#include "game/online/KyGoreMessage.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyWeaponRecords.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgQueryGoreEnabled = KyHash::Compute("Gore.QueryGoreEnabled");
constexpr uint32_t kMsgInformChangedGoreEnabled = KyHash::Compute("Gore.InformChangedGoreEnabled");
constexpr uint32_t kMsgQueryGoreItem = KyHash::Compute("Gore.QueryGoreItemByLifeformType");
constexpr uint32_t kMsgCheckTriggerGoreType = KyHash::Compute("Gore.CheckTriggerGoreType");

// std::clamp would hand a NaN back unchanged, because both of its comparisons fail, so NaN becomes
// the low bound here.
float Clamp(float value, float low, float high) { return std::isnan(value) ? low : std::clamp(value, low, high); }
}  // namespace

namespace KyGoreMessage
{
bool QueryGoreEnabled()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    KyEntityMessage message(kMsgQueryGoreEnabled);
    // The argument carries the answer back, so this preset is what the caller reads when no
    // subscriber writes one.
    message.SetArgument(false);
    manager->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

void InformChangedGoreEnabled(bool enabled)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgInformChangedGoreEnabled);
    message.SetArgument(enabled);
    manager->SendMsgToSubscribers(message);
}

bool QueryGoreItemByLifeformType(const char* goreName, int32_t lifeformType, tGoreItem* item)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (goreName == nullptr || goreName[0] == '\0' || lifeformType == 0 || manager == nullptr)
        return false;
    tGoreQuery query;
    query.goreName = goreName;
    query.lifeformType = lifeformType;
    KyEntityMessage message(kMsgQueryGoreItem);
    // The message holds a pointer to this local query, so a subscriber must not keep it after
    // handling the message.
    message.SetArgument(static_cast<const tGoreQuery*>(&query));
    message.SetResult(item);
    manager->SendMsgToSubscribers(message);
    // Success is judged by the item's contents alone, so pass in an empty item: lists left from
    // earlier use count as an answer too. A null item is still sent, but yields false.
    return item != nullptr && (!item->particles.empty() || !item->decals.empty() || !item->pieces.empty());
}

void CheckTriggerGoreType(const KyEntityHandle& target, KyGoreDamageRequestType::eGoreEvent goreEvent)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgCheckTriggerGoreType);
    message.SetArgument(goreEvent);
    SendOrPostInWorldTick(*manager, target, message);
}

void SetGoreItemResult(const tGoreItem& item, KyEntityMessage& message)
{
    tGoreItem* out = message.GetResult<tGoreItem*>();
    // The caller may have asked without an item, or the answer may already be its own item;
    // neither leaves anything to copy.
    if (out == nullptr || out == &item)
        return;
    // Assignment replaces the lists, so when several subscribers answer, the last one wins.
    out->particles = item.particles;
    out->decals = item.decals;
    out->pieces = item.pieces;
}
}  // namespace KyGoreMessage

namespace KyGoreDamageRequestType
{
void ClearEnabledEvents() { ResetEventFlags(); }
bool IsEventEnabled(int32_t goreEvent) { return GetEventFlags(goreEvent) != KyGoreFlags::kNone; }
}  // namespace KyGoreDamageRequestType

namespace KyGoreUtils
{
KyGoreFlags ParseGoreFlag(const char* name)
{
    const KyGoreLibrary* library = KyGoreLibrary::GetInstance();
    if (name == nullptr || name[0] == '\0' || library == nullptr)
        return KyGoreFlags::kNone;
    return library->ParseFlagFromString(KyStringFixed<64>(name));
}

bool GoreFlagsFromXML(const tinyxml2::XMLElement* element, KyGoreFlags& flags)
{
    return KySerialize::FromXML(element, flags);
}
}  // namespace KyGoreUtils

// The hit flash of an impact tint, shared by the health component's flash.
void KyImpactTint::ToColorTransform(const KyImpactTint& tint, KyColorTransform& out)
{
    // Channels are in 255ths: a mulred of 51 multiplies red by 0.2.
    const float multiply[3] = {tint.mulred / 255.0f, tint.mulgreen / 255.0f, tint.mulblue / 255.0f};
    const float add[3] = {tint.addred / 255.0f, tint.addgreen / 255.0f, tint.addblue / 255.0f};
    for (int i = 0; i < 3; ++i)
    {
        out.m_multiply[i] = Clamp(multiply[i], 0.0f, 1.0f);
        // Added colour may be negative, which darkens: an addred of -51 gives -0.2.
        out.m_add[i] = Clamp(add[i], -1.0f, 1.0f);
    }
    // Multiplying alpha by 1 and adding 0 leaves it untouched by the tint.
    out.m_multiply[3] = 1.0f;
    out.m_add[3] = 0.0f;
}

void KyImpactTint::ToColorTransformFaded(const KyImpactTint& tint, float t, KyColorTransform& out)
{
    KyColorTransform full;
    ToColorTransform(tint, full);
    const float strength = Clamp(t, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        // Blends from the identity transform (multiply 1, add 0) towards the full tint. With a
        // multiply of 0.2 and strength 0.25 this gives (0.2 - 1) * 0.25 + 1 = 0.8.
        out.m_multiply[i] = (full.m_multiply[i] - 1.0f) * strength + 1.0f;
        out.m_add[i] = full.m_add[i] * strength;
    }
    out.m_multiply[3] = 1.0f;
    out.m_add[3] = 0.0f;
}
