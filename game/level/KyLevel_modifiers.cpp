// The level modifiers the level itself acts on: "removeprops" and "setleveltype".
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/camera/KyCameraMessages.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelPrefabEntity.h"

namespace
{
constexpr uint32_t kLevelModifierRemoveProps = KyHash::Compute("removeprops");
constexpr uint32_t kLevelModifierSetLevelType = KyHash::Compute("setleveltype");
constexpr uint32_t kLevelModifierMsgApply = KyHash::Compute("ApplyLevelModifier");

// An unsigned decimal number at the start of text; 0 when there is none.
uint32_t LevelModifierReadCount(const char* text)
{
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const uint32_t digit = uint32_t(*text - '0');
        // Checked before multiplying, since the unsigned product would wrap. With value at
        // 429496729 the digit 5 still fits and gives 4294967295, while the digit 6 lowers the
        // limit to 429496728 and returns the ceiling.
        if (value > (0xFFFFFFFFu - digit) / 10u)
            return 0xFFFFFFFFu;  // more props than any level holds: keep them all
        value = value * 10u + digit;
    }
    return value;
}
}  // namespace

// Sends one message per modifier, in list order. The argument is a pointer into the caller's
// vector, so a receiver that needs the modifier after the call has to copy it.
void KyLevel::ApplyLevelModifiers(const std::vector<KyLevelModifier>& modifiers)
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    for (const KyLevelModifier& modifier : modifiers)
    {
        KyEntityMessage message(kLevelModifierMsgApply);
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult<bool>(true);
        entities->SendMsgToSubscribers(message);
    }
}

void KyLevel::OnApplyLevelModifier(const KyLevelModifier& modifier, bool apply)
{
    if (modifier.statId == kLevelModifierRemoveProps)
    {
        // Taking the modifier away does not bring the props back.
        if (apply)
            ApplyRemovePropsLevelModifier(modifier);
    }
    else if (modifier.statId == kLevelModifierSetLevelType)
    {
        // Any other text leaves the level type as it was. Type 1 is the one
        // CommitPerformancePoints treats as a bonus level.
        if (modifier.paramText.EqualsCString("bonus"))
            SetLevelType(1);
        else if (modifier.paramText.EqualsCString("checkpoint"))
            SetLevelType(2);
    }
}

// For each listed prop id, drops one prop per round until the surplus over keep is used up. With
// props at x 0, 1, 5 and 6.5 and a keep of 2, the first round drops the one at 0 (distance 1) and
// the second the one at 5 (distance 1.5), leaving 1 and 6.5.
void KyLevel::ApplyRemovePropsLevelModifier(const KyLevelModifier& modifier)
{
    // The list "propid=keep,..." is the modifier's text parameter.
    const std::string list = modifier.paramText.CStr();
    size_t start = 0;
    // The last item moves start to size() + 1, which ends the loop. An empty list or a trailing
    // comma yields one empty item, skipped below for lacking '='.
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        const size_t equals = item.find('=');
        // Skips an item such as "crate=" as well; otherwise its missing number would read as a
        // keep of 0.
        if (equals == std::string::npos || equals + 1 == item.size())
            continue;
        const std::string propId = item.substr(0, equals);
        const uint32_t keep = LevelModifierReadCount(item.c_str() + equals + 1);

        std::vector<KyEntityHandle> props;
        props.reserve(20);
        if (m_entities != nullptr)
            KyPropMessage::FindPropsByPropId(propId.c_str(), props);
        // Has to come before the subtraction: sizes are unsigned, so 3 props with a keep of 5
        // would wrap into a huge number of rounds.
        if (props.empty() || props.size() <= keep)
            continue;
        const size_t remove = props.size() - keep;
        for (size_t r = 0; r < remove; ++r)
        {
            // The closest pair on x loses its first prop, so the props left stand spread out.
            int64_t bestJ = -1;
            float best = 0.0f;
            for (size_t j = 0; j < props.size(); ++j)
            {
                KyEntity* a = props[j].Get();
                if (a == nullptr || !a->IsAlive())
                    continue;
                a->UpdateTransform();
                const float ax = a->GetWorldPosition().x;
                for (size_t k = j + 1; k < props.size(); ++k)
                {
                    KyEntity* b = props[k].Get();
                    if (b == nullptr || !b->IsAlive())
                        continue;
                    b->UpdateTransform();
                    const float distance = std::fabs(ax - b->GetWorldPosition().x);
                    // A negative bestJ means no pair yet, so the first living pair is taken at any
                    // distance. On a tie the earlier pair stays.
                    if (bestJ < 0 || distance < best)
                    {
                        bestJ = int64_t(j);
                        best = distance;
                    }
                }
            }
            // Fewer than two handles still lead to living props, and another round would scan the
            // same handles.
            if (bestJ < 0)
            {
                KyLog(kLogError, g_logChannelDefault, "KyLevel::ApplyRemovePropsLevelModifier",
                      "Failed to find a prop to remove");
                break;
            }
            RemoveProp(props[size_t(bestJ)], true);
            // The emptied handle keeps this prop out of later rounds even when RemoveProp returned
            // false; the round counts as used either way.
            props[size_t(bestJ)] = KyEntityHandle();
        }
    }
}

// Looks the prop up by handle index in the chunk records of the planes, gathers its group from
// that one chunk, and destroys the members last. Returns false, with nothing changed, when the
// entity is gone, dead or held by no chunk record.
bool KyLevel::RemoveProp(const KyEntityHandle& handle, bool withGroup)
{
    KyEntity* target = handle.Get();
    if (target == nullptr || !target->IsAlive())
        return false;
    KyLevelChunkRecord* chunk = nullptr;
    KyLevelPrefabEntity* found = nullptr;
    for (KyLevelPlane& plane : m_planes)
    {
        for (KyLevelChunkRecord& record : plane.chunks)
        {
            for (KySmartPointer<KyLevelPrefabEntity>& entity : record.entities)
                if (entity->GetHandle().GetIndex() == handle.GetIndex())
                {
                    chunk = &record;
                    found = entity.Get();
                    break;
                }
            if (found != nullptr)
                break;
        }
        if (found != nullptr)
            break;
    }
    if (found == nullptr)
        return false;

    // The group never grows past its fixed size, however many entities the prefab instance has.
    KyLevelPrefabEntity* group[kRemovalGroupSize];
    int32_t groupCount = 0;
    group[groupCount++] = found;
    // The null test matters: entities without a prefab instance key would otherwise compare equal
    // to each other and be removed along with the prop.
    if (withGroup && found->GetPrefabInstanceKey() != nullptr)
        for (KySmartPointer<KyLevelPrefabEntity>& entity : chunk->entities)
            if (groupCount < kRemovalGroupSize && entity.Get() != found &&
                entity->GetPrefabInstanceKey() == found->GetPrefabInstanceKey())
                group[groupCount++] = entity.Get();

    // Keep the members alive until they are destroyed.
    std::vector<KySmartPointer<KyLevelPrefabEntity>> held(group, group + groupCount);
    auto inGroup = [&group, groupCount](const KyEntity* entity) {
        for (int32_t i = 0; i < groupCount; ++i)
            if (group[i] == entity)
                return true;
        return false;
    };
    // The three lists let go of the group before any member is destroyed, so none of them still
    // holds one when Destroy runs.
    std::erase_if(m_namedPrefabEntities, [&](const KySmartPointer<KyLevelPrefabEntity>& e) { return inGroup(e.Get()); });
    std::erase_if(m_levelEntities, [&](const KySmartPointer<KyEntity>& e) { return inGroup(e.Get()); });
    std::erase_if(chunk->entities, [&](const KySmartPointer<KyLevelPrefabEntity>& e) { return inGroup(e.Get()); });
    for (KySmartPointer<KyLevelPrefabEntity>& member : held)
        member->Destroy();
    return true;
}
