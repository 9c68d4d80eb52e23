/*
 * Lets metrics tests run a KyMetricsManager on data they fill in by hand. Seating a user puts it
 * in a slot of the user manager and gives it profile facts in the fake link, which answers queries
 * from its public maps and members. A test can change those at any time, and the next query sees
 * the change. The two text functions then turn the manager's output into a string and cut one
 * table out of it as rows.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/KyGameUserBase.h"
#include "game/online/IKyMetricsGameLink.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"

// Profiles, equipment and libraries as plain tables, with the calls they got.
class KyFakeMetricsLink : public IKyMetricsGameLink
{
public:
    // For a user without a profile it returns false and leaves out as it was.
    bool GetProfileFacts(const KyGameUserBase* user, KyMetricsProfileFacts& out) const override
    {
        auto found = m_profiles.find(user);
        if (found == m_profiles.end())
            return false;
        out = found->second;
        return true;
    }
    void SetMissionInProgress(KyGameUserBase* user, bool inProgress) override
    {
        // Changes the stored facts themselves, so a later GetProfileFacts returns the new flag. A
        // user without a profile is ignored and gets no entry.
        auto found = m_profiles.find(user);
        if (found != m_profiles.end())
            found->second.missionInProgress = inProgress;
    }
    void GetEquipmentFacts(const KyGameUserBase* user, KyMetricsEquipmentFacts& out) const override
    {
        auto found = m_equipment.find(user);
        // An unknown user gets default facts, so nothing from an earlier query stays in out.
        out = found != m_equipment.end() ? found->second : KyMetricsEquipmentFacts();
    }
    std::string FindLevelModifierName(uint32_t key, const char*) const override
    {
        // The key alone decides; the text argument is ignored. An unknown key gives an empty name.
        auto found = m_modifierNames.find(key);
        return found != m_modifierNames.end() ? found->second : std::string();
    }
    void GetWeaponNames(std::vector<std::string>& out) const override { out = m_weaponNames; }
    bool GetDefaultAverageMetrics(int32_t, KyAveragePlayerMetrics&) const override { return false; }
    int32_t GetLevelType() const override { return m_levelType; }
    float GetLevelPlayTime() const override { return m_levelPlayTime; }
    bool IsHqLevel() const override { return false; }
    int32_t GetOverridePackageId() const override { return m_overridePackage; }
    int32_t GetHostUserIndex() const override { return m_hostIndex; }
    bool IsJetpackExplosionGrenade(uint32_t) const override { return false; }

    std::map<const KyGameUserBase*, KyMetricsProfileFacts> m_profiles;
    std::map<const KyGameUserBase*, KyMetricsEquipmentFacts> m_equipment;
    std::map<uint32_t, std::string> m_modifierNames;
    std::vector<std::string> m_weaponNames;
    int32_t m_levelType = 0;
    float m_levelPlayTime = 0.0f;
    int32_t m_overridePackage = 0;
    int32_t m_hostIndex = 0;
};

// Four seated users (none in the seats until a test seats them), the fake
// link and a manager over both.
struct KyMetricsWorld
{
    KyMetricsWorld() : metrics(&users, &link)
    {
        for (auto& user : seats)
            user = std::make_unique<KyGameUserBase>();
    }
    ~KyMetricsWorld()
    {
        // The user manager holds plain pointers to users that seats owns. Members are destroyed in
        // reverse order, seats before users, so without this the manager would be destroyed while
        // still pointing at freed users.
        for (KyGameUserBase*& user : users.m_users)
            user = nullptr;
    }

    // Seats the user of that slot with a profile of the given currency.
    KyGameUserBase* Seat(int32_t slot, uint64_t currency = 0)
    {
        // The slot must be 0 to 3. Seating the same slot again keeps the user but replaces its
        // facts, with a new uuid.
        KyGameUserBase* user = seats[slot].get();
        users.m_users[slot] = user;
        KyMetricsProfileFacts facts;
        facts.uuid.Create();
        facts.currency = currency;
        link.m_profiles[user] = facts;
        return user;
    }

    KyGameUserManagerBase users;
    KyFakeMetricsLink link;
    std::unique_ptr<KyGameUserBase> seats[4];
    // Declared last because it is built from the addresses of users and link: both exist before it
    // and outlive it.
    KyMetricsManager metrics;
};

inline std::string KyMetricsText(KyMetricsManager& metrics, uint32_t capacity = KyMetricsManager::kTextBufferSize)
{
    // The buffer is filled with a nonzero byte, so it holds no ready-made terminator. The string
    // is cut by the returned length instead.
    std::vector<char> buffer(capacity + 1, '\x7f');
    const int32_t length = metrics.WriteMetricsToBuffer(buffer.data(), capacity);
    return std::string(buffer.data(), size_t(length));
}

// The rows of one table of the text, without its heading.
inline std::vector<std::string> KyMetricsRows(const std::string& text, const std::string& table)
{
    std::vector<std::string> rows;
    // The newline belongs to the heading, so asking for "a" does not match a table called "ab".
    const std::string heading = "*** table " + table + "\n";
    size_t at = text.find(heading);
    if (at == std::string::npos)
        return rows;
    at += heading.size();
    // A table runs to the next line that starts with "*** " or to the end of the text. From "***
    // table a\nx\ny\n*** table b\n" the rows of "a" are x and y. A missing table and an empty one
    // both give no rows.
    while (at < text.size() && text.compare(at, 4, "*** ") != 0)
    {
        const size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}
