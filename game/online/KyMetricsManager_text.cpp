// The metrics text: a version line and ten CSV tables whose rows name their
// parent rows by uuid.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/core/KyLog.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsManager_local.h"

namespace KyMetricsText
{
// A line of 2048 bytes also has to hold the newline and the zero byte, so at most 2046 characters
// are left for the first column and the fields.
constexpr size_t kLineSize = 2048;
// Two less than this, 62, is the longest value that Field copies. A uuid of 32 digits fits uncut,
// while longer names lose their tail.
constexpr size_t kFieldSize = 64;

// One row being built: the constant first column, then "," and a value per
// column, each cut to the field size.
class Row
{
public:
    // The digit matches the starting m_length of 1. The rest of m_line is left unset, and no zero
    // byte follows the text until Finish writes one, so Line() is only good to read after Finish
    // returned true.
    Row() { m_line[0] = '0'; }

    // Writes the 16 bytes in storage order as 32 lowercase hex digits without dashes, high half
    // first: the byte 0x3F becomes "3f". Validity is not looked at here; the table builders check
    // the uuids that decide whether a row is written.
    void Uuid(const KyUuid& uuid)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        char text[32];
        for (int i = 0; i < 16; ++i)
        {
            text[i * 2] = kDigits[uuid.m_data[i] >> 4];
            text[i * 2 + 1] = kDigits[uuid.m_data[i] & 15];
        }
        Field(text, sizeof(text));
    }
    // Adds only the comma, so the columns after it keep their places.
    void Empty() { Field("", 0); }
    // Commas and line breaks would break the row apart: they become blanks.
    void Text(const std::string& value)
    {
        // Field puts its separator at m_length, so the value begins one past it. With m_length 1,
        // the comma lands at 1 and the cleaning starts at 2, which keeps the separator from being
        // blanked. If Field overflows, m_length stays as it was and the loop does not run.
        const size_t start = m_length + 1;
        Field(value.data(), value.size());
        for (size_t i = start; i < m_length; ++i)
            if (m_line[i] == ',' || m_line[i] == '\n' || m_line[i] == '\r')
                m_line[i] = ' ';
    }
    // Keeps only the low 32 bits and prints them signed: 3000000000 comes out as -1294967296.
    // Values that need the full 64 bits go through I64 or U64.
    void Int(int64_t value) { Number(static_cast<int32_t>(value)); }
    void Bool(bool value) { Field(value ? "1" : "0", 1); }
    // "%f": six decimals, rounded to nearest.
    void Float(double value)
    {
        // The largest double has 309 digits before the point, so this buffer holds any value in
        // full. Field then cuts to 62 characters, which a value of float range never reaches: at
        // most 39 digits, a sign, the point and six decimals. 0.5 gives "0.500000", whatever the
        // locale.
        char text[kLineSize];
        const std::to_chars_result result =
            std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
        // A failed conversion gives an empty field instead of a missing one, so the column count
        // stays the same.
        Field(text, result.ec == std::errc() ? static_cast<size_t>(result.ptr - text) : 0);
    }
    void U64(uint64_t value) { Number(value); }
    void I64(int64_t value) { Number(value); }

    // Ends the row; false when it does not fit the line.
    bool Finish()
    {
        // An overflow in any field drops the whole row, since a row with a field missing would
        // shift its later columns. Field already keeps m_length at 2046 or less, which leaves
        // index 2046 for the newline and 2047 for the zero byte.
        if (m_overflow || m_length + 1 >= kLineSize)
            return false;
        m_line[m_length++] = '\n';
        m_line[m_length] = 0;
        return true;
    }
    const char* Line() const { return m_line; }
    size_t Length() const { return m_length; }

private:
    // The longest 64-bit values, signed or unsigned, take 20 characters, so 24 are enough and the
    // conversion result needs no check.
    template <class T>
    void Number(T value)
    {
        char text[24];
        const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
        Field(text, static_cast<size_t>(result.ptr - text));
    }

    // "," and the value, cut to 62 characters of value.
    void Field(const char* value, size_t length)
    {
        // Cutting comes before the room check, so a very long text costs the line no more than 63
        // characters with its comma.
        const size_t used = std::min(length, kFieldSize - 2);
        // The check runs before anything is written, so a field goes in whole, after its cut, or
        // not at all. A later, shorter field may still be added after an overflow, but the flag
        // stays set and Finish refuses the row.
        if (m_length + 1 + used >= kLineSize - 1)
        {
            m_overflow = true;
            return;
        }
        m_line[m_length++] = ',';
        std::memcpy(m_line + m_length, value, used);
        m_length += used;
    }

    char m_line[kLineSize];
    // Starts at 1 because the constructor has already filled the first column. It counts
    // characters without a zero byte.
    size_t m_length = 1;
    // Once set it is never cleared; each record gets a new Row instead.
    bool m_overflow = false;
};

// The write position and the bytes left after it.
struct Output
{
    // After a successful Put this points at the zero byte of the text so far, and the next Put
    // overwrites that byte. The buffer therefore holds one terminated string at every step.
    char* position;
    uint32_t remaining;

    // Copies the text with its zero byte when its length is below what is
    // left; advances by the length.
    bool Put(const char* text, size_t length)
    {
        // Equal is refused too, because the zero byte needs room. With 10 bytes left, a length of
        // 9 copies 10 bytes and leaves 1 remaining, the one under the zero byte. The text must
        // have its zero byte at text[length], as that byte is copied along.
        if (length >= remaining)
            return false;
        std::memcpy(position, text, length + 1);
        position += length;
        remaining -= static_cast<uint32_t>(length);
        return true;
    }
};

// A table: its heading, then each record's row where the row fits.
template <class Record, class Build>
bool WriteTable(Output& out, const char* heading, const std::vector<Record>& records, Build build)
{
    // Only a heading that does not fit makes the table fail. Records without a row do not, so an
    // empty table is just its heading.
    if (!out.Put(heading, std::strlen(heading)))
        return false;
    for (const Record& record : records)
    {
        Row row;
        // The builder returns false to leave a record out, for instance when its uuid is invalid
        // or a parent is missing. Finish is called only for rows that the builder accepted.
        if (!build(record, row) || !row.Finish())
            continue;
        // The result is not used: a row larger than the space left is left out whole, and a later,
        // shorter row can still go in. The next heading is then tested against the space that
        // remains.
        out.Put(row.Line(), row.Length());
    }
    return true;
}

// Every child id of the table's id lists mapped to its first parent in table
// order: the lookups of the writer, in one pass per table.
template <class Record>
class ParentIndex
{
public:
    // The member pointer picks which id list to index, so one class serves levelIds, missionIds
    // and the others. emplace leaves an existing key alone, which is what makes the first parent
    // win when an id is listed twice. The stored pointers point into the table, so the vector must
    // not grow, shrink or be reordered while the index is in use.
    ParentIndex(const std::vector<Record>& table, std::vector<uint32_t> Record::*ids)
    {
        for (const Record& record : table)
            for (uint32_t id : record.*ids)
                m_parents.emplace(id, &record);
    }
    // Returns null for an id that no parent lists; the builders test for that before they use the
    // result.
    const Record* Find(uint32_t id) const
    {
        auto found = m_parents.find(id);
        return found != m_parents.end() ? found->second : nullptr;
    }

private:
    std::unordered_map<uint32_t, const Record*> m_parents;
};

// Replaces characters one for one, so the length stays the same: "main 12:30" becomes
// "main_12_30". Commas are left here and turned into blanks later by Row::Text.
std::string CleanBuildName(const std::string& name)
{
    std::string clean = name;
    for (char& c : clean)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ':')
            c = '_';
    return clean;
}

// The text is passed as an argument to "%s", so a percent sign in it would not be read as a
// format.
void Log(const char* text)
{
    KyLog(kLogError, g_logChannelDefault, "KyMetricsManager::WriteMetricsToBuffer", "%s", text);
}
}  // namespace KyMetricsText

// Returns the length of the text without its zero byte, or 0 on failure. A failure after the
// version line leaves the tables written so far in the buffer, so callers have to go by the return
// value and not by the buffer's content. The order of the tables and of the calls on each row is
// the format itself: moving a call moves a column.
int32_t KyMetricsManager::WriteMetricsToBuffer(char* buffer, uint32_t capacity)
{
    using namespace KyMetricsText;
    char version[32];
    const int versionLength = std::snprintf(version, sizeof(version), "=== v%d\n", kTextVersion);
    // The null test comes first, and a capacity of 0 is refused by the second test. Passing both
    // means that the Put of the version line below cannot fail.
    if (buffer == nullptr || static_cast<uint32_t>(versionLength) >= capacity)
    {
        Log("Buffer is too small to hold version number");
        return 0;
    }
    Output out{buffer, capacity};
    out.Put(version, static_cast<size_t>(versionLength));

    // Parents whose uuid must be valid for a child row to be written.
    const ParentIndex<KySessionMetrics> sessionOfLevel(m_sessions, &KySessionMetrics::levelIds);
    // A second index over the same sessions, because missions and levels are listed in separate id
    // vectors.
    const ParentIndex<KySessionMetrics> sessionOfMission(m_sessions, &KySessionMetrics::missionIds);
    const ParentIndex<KyMissionMetrics> missionOfLevel(m_missions, &KyMissionMetrics::levelIds);
    // Also used for boosts and deaths, which reach their level through their player.
    const ParentIndex<KyLevelMetrics> levelOfPlayer(m_levels, &KyLevelMetrics::playerIds);
    const ParentIndex<KyLevelMetrics> levelOfObjective(m_levels, &KyLevelMetrics::objectiveIds);
    const ParentIndex<KyLevelMetrics> levelOfWeapon(m_levels, &KyLevelMetrics::weaponIds);
    const ParentIndex<KyPlayerMetrics> playerOfBoost(m_players, &KyPlayerMetrics::boostIds);
    const ParentIndex<KyPlayerMetrics> playerOfDeath(m_players, &KyPlayerMetrics::deathIds);
    // Treats a session with an invalid uuid like a missing one, so the builders need only one null
    // test.
    auto validSessionOfLevel = [&](uint32_t levelId) -> const KySessionMetrics* {
        const KySessionMetrics* session = sessionOfLevel.Find(levelId);
        return session != nullptr && session->uuid.IsValid() ? session : nullptr;
    };
    // Passes null through, so the result of Find can be handed over directly.
    auto validLevel = [](const KyLevelMetrics* level) { return level != nullptr && level->uuid.IsValid() ? level : nullptr; };

    bool ok = WriteTable(out, "*** table sessions\n", m_sessions, [](const KySessionMetrics& s, Row& row) {
        if (!s.uuid.IsValid())
            return false;
        row.Uuid(s.uuid);
        row.Text(CleanBuildName(s.buildName));
        row.Text(s.startTimeText);
        row.I64(s.duration);
        row.Text(s.platform);
        row.Bool(s.consent);
        row.Bool(s.allLevelsKept);
        // Three constant columns; they hold the places of the columns that follow.
        row.Int(0);
        row.Int(0);
        row.Int(0);
        row.U64(s.hostCurrencyGained);
        row.U64(s.hostItemsSoldValue);
        row.Int(s.guideMenuOpenedCount);
        return true;
    });
    // The comma expression logs first and then returns 0. The later tables end the same way.
    if (!ok)
        return Log("Failed to write sessions csv"), 0;

    // Runs before the missions table because its rows print continuedFlag. The change is made in
    // m_missions itself and stays after the call.
    for (KyMissionMetrics& mission : m_missions)
        if (mission.startedHere && mission.ended)
            mission.continuedFlag = false;
    ok = WriteTable(out, "*** table missions\n", m_missions, [&](const KyMissionMetrics& m, Row& row) {
        // The session has to exist, but its uuid is not tested here; the levels table does the
        // same.
        const KySessionMetrics* session = sessionOfMission.Find(m.id);
        if (!m.uuid.IsValid() || session == nullptr)
            return false;
        row.Uuid(m.uuid);
        row.Uuid(session->uuid);
        row.Bool(m.continuedFlag);
        row.Bool(m.ended);
        row.Bool(m.endResult);
        return true;
    });
    if (!ok)
        return Log("Failed to write missions csv"), 0;

    ok = WriteTable(out, "*** table levels\n", m_levels, [&](const KyLevelMetrics& l, Row& row) {
        const KySessionMetrics* session = sessionOfLevel.Find(l.id);
        if (!l.uuid.IsValid() || session == nullptr)
            return false;
        row.Uuid(l.uuid);
        // The mission is optional for a level. Without a valid one the column is written empty, so
        // the session uuid stays in the third uuid column.
        const KyMissionMetrics* mission = missionOfLevel.Find(l.id);
        if (mission != nullptr && mission->uuid.IsValid())
            row.Uuid(mission->uuid);
        else
            row.Empty();
        row.Uuid(session->uuid);
        row.Int(l.id);
        row.I64(l.playTime);
        row.Int(l.localPlayers);
        row.Int(l.remotePlayers);
        row.Int(l.objectivesSucceeded);
        row.Int(l.objectivesFailed);
        row.Bool(l.succeeded);
        row.Bool(l.startFlag);
        row.Text(l.modifiers);
        row.Bool(l.isHq);
        row.Bool(l.isLevelType1);
        row.Bool(l.isLevelType2);
        row.Int(l.bossesSpawned);
        return true;
    });
    if (!ok)
        return Log("Failed to write levels csv"), 0;

    ok = WriteTable(out, "*** table players\n", m_players, [&](const KyPlayerMetrics& p, Row& row) {
        // Follows the ids upward from player to level to session, and a break at any step ends in
        // a null session. A session that is not null therefore implies a valid level, which is why
        // level is used below without its own test.
        const KyLevelMetrics* level = p.uuid.IsValid() ? validLevel(levelOfPlayer.Find(p.id)) : nullptr;
        const KySessionMetrics* session = level != nullptr ? validSessionOfLevel(level->id) : nullptr;
        if (session == nullptr || !p.profileUuid.IsValid())
            return false;
        row.Uuid(p.uuid);
        row.Uuid(level->uuid);
        row.Uuid(session->uuid);
        row.U64(p.platformUserId);
        row.Uuid(p.profileUuid);
        row.I64(p.timePlayed);
        row.Float(p.pendingPerformanceScore);
        row.Int(p.deaths);
        row.Float(p.damageTaken);
        row.Float(p.damageShielded);
        row.Float(p.lifestealHealing);
        row.Float(p.regenHealing);
        row.Text(p.hatName);
        row.Text(p.gunName);
        row.Bool(p.gunFlag);
        row.Float(p.damageSource126);
        row.Int(p.killsSource126);
        row.Int(p.killsSource5CurrentGun);
        row.Float(p.damageSource5OtherGun);
        row.Int(p.killsSource5OtherGun);
        row.Float(p.damageSource4);
        row.Int(p.killsSource47);
        row.Float(p.damageSource3);
        row.Int(p.killsSource3);
        row.Int(0);
        row.Int(p.basicShots);
        row.Int(p.chargeShots);
        row.Int(p.rolls);
        row.Int(p.dives);
        row.Int(p.jumps);
        row.Int(p.doubleJumps);
        row.Int(p.digs);
        row.Int(p.torpedoes);
        row.Int(p.revived);
        row.Bool(p.unsetFlag);
        row.Int(p.lootCollected);
        row.Int(p.heartsCollected);
        row.Float(p.damageSource5CurrentGun);
        row.Bool(p.analogDirectionUsed);
        row.Bool(p.digitalDirectionUsed);
        row.Text(p.difficultyName);
        row.Float(p.damageToBosses);
        row.U64(p.currencyGained);
        row.Int(p.bulletsDodged);
        row.Float(p.juiceValue0);
        row.Float(p.juiceValue1);
        row.Float(p.juiceValue2);
        row.Int(p.abilitiesActivated);
        row.Int(p.lowHealthEpisodes);
        row.Float(p.lowHealthTime);
        row.Float(p.medicGrenadeHealing);
        const float playTime = static_cast<float>(static_cast<double>(level->playTime));
        // The part of the level's play time that the player was alive: an aliveTime of 90 in a
        // playTime of 120 gives 0.750000. A playTime of 0 or less gives 0 and avoids the division.
        row.Float(level->playTime > 0 ? p.aliveTime / playTime : 0.0f);
        row.Float(p.damageSource9);
        row.Int(p.killsSource9);
        row.Float(p.replenishLifeHealing);
        return true;
    });
    if (!ok)
        return Log("Failed to write players csv"), 0;

    ok = WriteTable(out, "*** table objectives\n", m_objectives, [&](const KyObjectiveMetrics& o, Row& row) {
        const KyLevelMetrics* level = validLevel(levelOfObjective.Find(o.id));
        const KySessionMetrics* session = level != nullptr ? validSessionOfLevel(level->id) : nullptr;
        if (!o.uuid.IsValid() || session == nullptr)
            return false;
        row.Uuid(o.uuid);
        row.Uuid(level->uuid);
        row.Uuid(session->uuid);
        row.Text(o.name);
        row.Bool(o.succeeded);
        return true;
    });
    if (!ok)
        return Log("Failed to write objectives csv"), 0;

    ok = WriteTable(out, "*** table boosts\n", m_boosts, [&](const KyBoostMetrics& b, Row& row) {
        const KyPlayerMetrics* player = playerOfBoost.Find(b.id);
        if (!b.uuid.IsValid() || player == nullptr || !player->uuid.IsValid())
            return false;
        // A boost hangs on a player, so the session is two steps further up. The level must be
        // valid but is not written in the row.
        const KyLevelMetrics* level = validLevel(levelOfPlayer.Find(player->id));
        const KySessionMetrics* session = level != nullptr ? validSessionOfLevel(level->id) : nullptr;
        if (session == nullptr)
            return false;
        row.Uuid(b.uuid);
        row.Uuid(player->uuid);
        row.Uuid(session->uuid);
        row.Int(b.modifierCount);
        row.Text(b.name);
        row.Int(b.typeValue);
        row.Bool(b.isRelic);
        return true;
    });
    if (!ok)
        return Log("Failed to write boosts csv"), 0;

    ok = WriteTable(out, "*** table weapons\n", m_weapons, [&](const KyWeaponMetrics& w, Row& row) {
        const KyLevelMetrics* level = validLevel(levelOfWeapon.Find(w.id));
        const KySessionMetrics* session = level != nullptr ? validSessionOfLevel(level->id) : nullptr;
        if (!w.uuid.IsValid() || session == nullptr)
            return false;
        row.Uuid(w.uuid);
        row.Uuid(level->uuid);
        row.Uuid(session->uuid);
        row.Text(w.name);
        row.Float(w.damage);
        return true;
    });
    if (!ok)
        return Log("Failed to write weapons csv"), 0;

    ok = WriteTable(out, "*** table deaths\n", m_deaths, [&](const KyDeathMetrics& d, Row& row) {
        const KyPlayerMetrics* player = playerOfDeath.Find(d.id);
        if (!d.uuid.IsValid() || player == nullptr || !player->uuid.IsValid())
            return false;
        // The level is only a step to the session here: it has to exist, but its uuid is neither
        // tested nor written.
        const KyLevelMetrics* level = levelOfPlayer.Find(player->id);
        const KySessionMetrics* session = level != nullptr ? validSessionOfLevel(level->id) : nullptr;
        if (session == nullptr)
            return false;
        row.Uuid(d.uuid);
        row.Uuid(player->uuid);
        row.Uuid(session->uuid);
        row.Text(d.weaponName);
        row.Float(d.aggressionLevel);
        return true;
    });
    if (!ok)
        return Log("Failed to write player deaths csv"), 0;

    ok = WriteTable(out, "*** table mothership_purchases\n", m_mothershipPurchases,
                    [this](const KyMothershipPurchaseMetrics& p, Row& row) {
                        // Looked up for each purchase with the shared helper instead of through a
                        // ParentIndex.
                        const KySessionMetrics* session =
                            KyMetricsFindParent(m_sessions, &KySessionMetrics::mothershipPurchaseIds, p.id);
                        if (!p.uuid.IsValid() || session == nullptr || !session->uuid.IsValid())
                            return false;
                        row.Uuid(p.uuid);
                        row.Uuid(session->uuid);
                        row.Uuid(p.itemUuid);
                        row.Text(p.licenceName);
                        // Only the low byte decides: 0x0101 prints 1 and 0x0100 prints 0.
                        row.Bool((p.flag & 0xFF) != 0);
                        row.Text(p.itemName);
                        row.Int(p.value);
                        row.Text(p.difficultyName);
                        return true;
                    });
    if (!ok)
        return Log("Failed to write mothership purchases csv"), 0;

    ok = WriteTable(out, "*** table achievement_unlocks\n", m_achievementUnlocks,
                    [this](const KyAchievementUnlockMetrics& a, Row& row) {
                        const KySessionMetrics* session =
                            KyMetricsFindParent(m_sessions, &KySessionMetrics::achievementUnlockIds, a.id);
                        if (!a.uuid.IsValid() || session == nullptr || !session->uuid.IsValid())
                            return false;
                        row.Uuid(a.uuid);
                        row.Uuid(session->uuid);
                        row.Text(a.achievementName);
                        row.Text(a.difficultyName);
                        return true;
                    });
    if (!ok)
        return Log("Failed to write achievement unlocks csv"), 0;

    // The position stands on the final zero byte, so the difference counts the text alone.
    return static_cast<int32_t>(out.position - buffer);
}
