/*
 * Carries the messages between shield batteries and their targets, reads the arc settings from XML
 * and keeps the sorted list of search candidates. A battery sends out a search record, subscribers
 * insert themselves into its slots, and the battery can then check the range of a target and
 * activate or release it. Disconnecting runs the other way, from target to battery. Records live
 * on the sender's side and are valid only while the send runs.
 */
#include "engine/entity/messages/KyShieldBatteryMessage.h"

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
constexpr uint32_t kMsgSearchForTargets = KyHash::Compute("ShieldBattery.SearchForTargets");
constexpr uint32_t kMsgQueryTargetPosition = KyHash::Compute("ShieldBattery.QueryTargetPosition");
constexpr uint32_t kMsgActivateTarget = KyHash::Compute("ShieldBattery.ActivateTarget");
constexpr uint32_t kMsgDisconnectTarget = KyHash::Compute("ShieldBattery.DisconnectTarget");
constexpr uint32_t kMsgIsActiveTarget = KyHash::Compute("ShieldBattery.IsActiveTarget");
constexpr uint32_t kMsgIsAdopting = KyHash::Compute("ShieldBattery.IsAdoptingShieldBatteryFunctionality");

// The answer is simply whether the target handled the message, so a target that is no longer
// valid, or a missing manager, counts as no.
bool AskValid(uint32_t id, const KyEntityHandle& target) { return SendEmptyHandled(ManagerForValid(target), id, target); }

// Accepts text only if the number uses all of it: "12" passes, while "12px", " 12" and "+12" fail.
// For "12px" the value has already become 12 when false is returned, so callers parse into a local
// and copy it only on success.
template <class T>
bool ParseWhole(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc() && last == end && last != text;
}
}  // namespace

bool KyShieldBatteryArcData::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    if (const char* text = element->Attribute("asset"))
        asset = text;
    if (const char* text = element->Attribute("endoffset"))
    {
        float value = 0.0f;
        // from_chars also accepts "inf" and "nan" for floats; the finite check keeps them out of
        // the arc.
        if (ParseWhole(text, value) && std::isfinite(value))
            endOffset = value;
    }
    if (const char* text = element->Attribute("zshift"))
    {
        int32_t value = 0;
        if (ParseWhole(text, value))
            zShift = value;
    }
    return true;
}

namespace KyShieldBatteryMessage
{
void SearchForTargets(tTargetSearch& search)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgSearchForTargets);
    // The slots go out as they stand. Entries left from an earlier search compete with the new
    // candidates, and a record without slots collects nothing.
    message.SetArgument(&search);
    manager->SendMsgToSubscribers(message);
}

bool QueryTargetPosition(const KyEntityHandle& battery, const KyEntityHandle& target, const Math::KyVector2& from,
                         float range)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return false;
    Math::KyVector2 position;
    KyEntityMessage message(kMsgQueryTargetPosition);
    message.SetArgument(&position);
    // The result carries the asking battery's id to the target, while the position comes back
    // through the argument.
    message.SetResult<int32_t>(battery.GetNetworkId());
    // Without this check a position that nobody filled in would be measured as if it were the
    // target's.
    if (!IsHandled(manager->SendMsg(target, message)))
        return false;
    const float dx = position.x - from.x;
    const float dy = position.y - from.y;
    // From (0, 0) to (3, 4) the distance is 5, so a range of 5 still counts and 4.9 does not.
    return std::sqrt(dx * dx + dy * dy) <= range;
}

bool ActivateTarget(const KyEntityHandle& battery, const KyEntityHandle& target, const char* shieldGraphic,
                    const KyShieldBatteryArcData& arc, float refresh, bool activate)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return false;
    tActivateData data;
    data.battery = battery;
    data.shieldGraphic = shieldGraphic != nullptr ? shieldGraphic : "";
    data.arc = arc;
    data.refresh = refresh;
    data.activate = activate;
    KyEntityMessage message(kMsgActivateTarget);
    // Points at a local record: a target that keeps shielding after the call must copy the graphic
    // and arc it needs.
    message.SetArgument(static_cast<const tActivateData*>(&data));
    return IsHandled(manager->SendMsg(target, message));
}

void DisconnectTarget(const KyEntityHandle& battery, const KyEntityHandle& target)
{
    // The battery is the receiver here, so it is the one that must be valid; the target is only
    // named by its network id.
    KyEntityMgr* manager = ManagerForValid(battery);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgDisconnectTarget);
    message.SetArgument<int32_t>(target.GetNetworkId());
    manager->SendMsg(battery, message);
}

bool IsActiveTarget(const KyEntityHandle& target) { return AskValid(kMsgIsActiveTarget, target); }
bool IsAdoptingShieldBatteryFunctionality(const KyEntityHandle& target) { return AskValid(kMsgIsAdopting, target); }

void InsertSearchCandidate(const KyEntityHandle& candidate, const Math::KyVector2& position, tTargetSearch& search)
{
    const float dx = position.x - search.center.x;
    const float dy = position.y - search.center.y;
    float distance = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN distance, which fails every comparison, is dropped as
    // well.
    if (!(distance <= search.range))
        return;
    // One pass inserts and shifts. With slots 2, 5, empty and a newcomer at 3, the first slot
    // stays, the second takes 3 and hands on 5, and the empty one takes 5, giving 2, 3, 5. With
    // only the first two slots, the 5 would fall off the end.
    KyEntityHandle carried = candidate;
    for (tSearchSlot& slot : search.slots)
    {
        // The first empty slot ends the search, so filled slots must come before empty ones with
        // no gaps.
        if (slot.target.IsNull())
        {
            slot.target = carried;
            slot.distance = distance;
            return;
        }
        if (slot.distance >= distance)
        {
            std::swap(slot.target, carried);
            std::swap(slot.distance, distance);
        }
    }
}

void InsertSearchCandidate(const KyEntityHandle& candidate, const Math::KyVector2& position, KyEntityMessage& message)
{
    if (tTargetSearch* search = message.GetArgument<tTargetSearch*>())
        InsertSearchCandidate(candidate, position, *search);
}

const tActivateData* GetActivateData(const KyEntityMessage& message)
{
    return message.GetArgument<const tActivateData*>();
}

// Fits only the message DisconnectTarget sends, where the argument is a network id; in the
// activation message, for example, it is a pointer.
KyEntityHandle GetTargetHandle(const KyEntityMessage& message)
{
    return KyEntityHandle::FromNetworkId(message.GetArgument<int32_t>());
}
}  // namespace KyShieldBatteryMessage
