/*
 * Checks the bookkeeping beneath a session without starting one: role limits, reserved places and
 * the fixed-size record that carries a room's properties. The reservation manager works on the
 * role manager it is given, so a request raises a role's count and is refused when the role is
 * full. Its time comes from Update, so the test decides when a place expires. The properties are
 * written to a record, checked by offset and read back into another object, once from a record
 * with impossible contents. Calls that return a status give 0 for success and 1 for refusal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KyNetPeerTestSupport.h"
#include "net/session/KyNetPlayerRoleMgr.h"
#include "net/session/KyNetReservationMgr.h"
#include "net/session/PlatformKyNetSessionProps.h"

TEST(KyNetPlayerRoleMgr, DefinitionsLimitsAndKeys)
{
    KyNetTestLog log;
    KyNetPlayerRoleMgr roles;
    roles.AddRoleType(0, "default", 2);
    ASSERT_EQ(roles.GetRoleTypeCount(), 1);
    EXPECT_STREQ(roles.GetRoleByIndex(0)->attributeKey.CStr(), "xxKNRoleAttrxxdefault");
    roles.IncrementRoleType(0, 1);
    EXPECT_TRUE(roles.CanAddToRoleType(0, 1));
    // The limit is inclusive: with 1 taken, 1 + 1 = 2 still fits and 1 + 2 = 3 does not.
    EXPECT_FALSE(roles.CanAddToRoleType(0, 2));
    roles.IncrementRoleType(0, 2);  // over the limit: logged, kept
    EXPECT_EQ(roles.GetRoleByIndex(0)->count, 1);
    EXPECT_EQ(log.Count("cannot be incremented because mx count is reached: max count: 2"), 1);
    // Redefinition by id resets the count; by name keeps the old id.
    roles.AddRoleType(0, "other", 3);
    EXPECT_EQ(roles.GetRoleByIndex(0)->count, 0);
    EXPECT_STREQ(roles.GetRoleByIndex(0)->name.CStr(), "default");
    // The name matches the existing entry, so no second one appears: id 5 is dropped and the limit
    // becomes 4.
    roles.AddRoleType(5, "default", 4);
    EXPECT_EQ(roles.GetRoleTypeCount(), 1);
    EXPECT_EQ(roles.GetRoleByIndex(0)->typeId, 0);
    EXPECT_EQ(roles.GetRoleByIndex(0)->limit, 4);
    // No role and unknown roles never block.
    EXPECT_TRUE(roles.CanAddToRoleType(-1, 100));
    EXPECT_TRUE(roles.CanAddToRoleType(9, 100));
    EXPECT_EQ(log.Count("Role by type id 9 does not exist"), 1);
    EXPECT_EQ(roles.GetRoleByIndex(1), nullptr);
    EXPECT_EQ(roles.GetRoleByIndex(-1), nullptr);
    EXPECT_TRUE(KyNetPlayerRoleMgr::IsRoleAttribute("xxKNRoleAttrxxanything"));
    EXPECT_TRUE(KyNetPlayerRoleMgr::IsRoleAttribute("pre-xxKNRoleAttrxx"));
    EXPECT_FALSE(KyNetPlayerRoleMgr::IsRoleAttribute("gamemode"));
}

TEST(KyNetReservationMgr, RequestsClaimsAndExpiry)
{
    // Declared first and so destroyed last, after the hub and the machines below.
    KyNetPoolScope pool;
    KyNetTestLog log;
    PlatformOnlineHub hub;
    KyNetHubMachine host(hub, 1), guest(hub, 2);
    KyNetPeer* peer = host.Connect(guest);

    KyNetPlayerRoleMgr roles;
    roles.AddRoleType(0, "default", 4);
    KyNetReservationMgr mgr;
    mgr.Init(5, &roles);
    mgr.SetTransport(&host.transport);

    uint8_t index = 0;
    for (uint8_t expected = 1; expected <= 3; ++expected)
    {
        ASSERT_EQ(mgr.GetNextAvailableSessionId(index), 0);
        EXPECT_EQ(index, expected);
    }
    mgr.ClearSessionId(2);
    mgr.GetNextAvailableSessionId(index);
    EXPECT_EQ(index, 2);  // the lowest freed index first
    EXPECT_EQ(mgr.SetSessionId(7), 1);
    EXPECT_EQ(log.Count("Out of range session id 7"), 1);

    ASSERT_EQ(mgr.RequestReservation(guest.id, 0, 0, 1, 2), 0);
    // The first two arguments match the entry above, so asking for another session index does not
    // help, and the role count stays 1.
    EXPECT_EQ(mgr.RequestReservation(guest.id, 0, 0, 1, 3), 1);  // duplicate
    EXPECT_EQ(roles.GetRoleByIndex(0)->count, 1);
    ASSERT_EQ(mgr.RequestReservation(guest.id, 1, 0, 3, 3), 0);
    // The counts add up: 1 + 3 = 4 fills the role exactly, and one more would make 5.
    EXPECT_EQ(mgr.RequestReservation(guest.id, 2, 0, 1, 4), 1);  // role full
    EXPECT_EQ(mgr.ClaimReservation(guest.id, 1, index), 0);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(mgr.ClaimReservation(guest.id, 1, index), 1);
    EXPECT_EQ(mgr.GetReservationCount(), 1);

    // 18 s later the unclaimed one expires once, frees its index and drops the peer.
    mgr.Update(17.9f);
    EXPECT_TRUE(mgr.IsSessionIdInUse(2));
    // 17.9 + 0.2 = 18.1 passes the limit; the 5 seconds after it must find nothing left to expire.
    mgr.Update(0.2f);
    mgr.Update(5.0f);
    EXPECT_EQ(log.Count("Reservation has expired"), 1);
    EXPECT_FALSE(mgr.IsSessionIdInUse(2));
    EXPECT_TRUE(peer->IsDestroyed());
    EXPECT_EQ(mgr.GetReservationCount(), 0);

    // Capacity 5; clearing does not release indices.
    roles.AddRoleType(0, "default", 10);
    // All five name session index 1 and are still taken, so here the number of entries decides,
    // not the index.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(mgr.RequestReservation(uint64_t(100 + i), 0, -1, 1, 1), 0);
    EXPECT_EQ(mgr.RequestReservation(200, 0, -1, 1, 1), 1);
    mgr.SetSessionId(5);
    mgr.ClearAllReservations();
    EXPECT_EQ(mgr.GetReservationCount(), 0);
    EXPECT_TRUE(mgr.IsSessionIdInUse(5));
}

TEST(PlatformKyNetSessionProps, RecordsAndLookups)
{
    PlatformKyNetSessionProps props;
    props.SetIntPropCount(3);
    props.SetIntProp(0, "gamemode", 2);
    props.SetIntProp(1, std::string(70, 'n').c_str(), -5);
    props.SetIntProp(2, "joincode", 1234);
    EXPECT_EQ(props.SetIntProp(3, "x", 1), 1);
    props.SetMaxSlots(4);
    int32_t value = 9;
    EXPECT_EQ(props.GetIntPropByName("JoinCode", value), 1);  // exact names only
    EXPECT_EQ(value, 0);
    EXPECT_EQ(props.GetIntPropByName("joincode", value), 0);
    EXPECT_EQ(value, 1234);

    uint8_t record[kKyNetSessionPropsRecordSize];
    // The filler shows up wherever WriteRecord leaves a byte unwritten, such as in the unused
    // entries checked below.
    std::memset(record, 0xee, sizeof(record));
    props.WriteRecord(record);
    // Twelve entries of 68 bytes, a 64-byte name and a 4-byte value, end at 12 * 68 = 816; the
    // slot count sits there and the property count at 820.
    EXPECT_EQ(record[820], 3);
    EXPECT_EQ(KyNetBytes::GetU32(record + 816), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record), "gamemode");
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(record + 68)), 63u);
    EXPECT_EQ(KyNetBytes::GetU32(record + 68 + 64), uint32_t(-5));
    for (size_t i = 3 * 68; i < 816; ++i)
        ASSERT_EQ(record[i], 0) << i;

    PlatformKyNetSessionProps other;
    other.SetIntPropCount(1);
    other.SetIntProp(0, "keep", 1);
    uint8_t empty[kKyNetSessionPropsRecordSize] = {};
    KyNetBytes::PutU32(empty + 816, 6);
    other.ReadRecord(empty);
    EXPECT_EQ(other.GetMaxSlots(), 6u);
    EXPECT_EQ(other.GetIntPropCount(), 1u);  // a count of 0 keeps them
    other.ReadRecord(record);
    EXPECT_EQ(other.GetIntPropCount(), 3u);
    EXPECT_EQ(other.GetIntPropByName("joincode", value), 0);

    // A record from another machine with a lying count and unterminated names.
    uint8_t lying[kKyNetSessionPropsRecordSize];
    std::memset(lying, 'a', sizeof(lying));
    lying[820] = 200;
    // The count 200 is cut to the 12 entries the record holds, and a name without a terminator to
    // 63 characters.
    other.ReadRecord(lying);
    EXPECT_EQ(other.GetIntPropCount(), 12u);
    EXPECT_EQ(std::strlen(other.GetIntProps()[11].name.CStr()), 63u);

    PlatformKyNetSessionProps copy(props);
    copy.SetIntProp(2, "joincode", 0);
    PlatformKyNetSessionProps::Changes changes;
    props.DiffProps(copy, changes);
    ASSERT_EQ(changes.intProps.size(), 1u);
    EXPECT_EQ(changes.intProps[0], "joincode");
    EXPECT_FALSE(changes.maxSlotsChanged);
}
