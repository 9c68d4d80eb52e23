/*
 * Checks the nearest-target search, the reader for arc settings, and the messages between a
 * battery and its target. The first two are tables of direct calls; the message test sends through
 * the manager, with the fixture's listener as the target. A search travels as one record whose
 * slots the caller sizes beforehand, and subscribers offer themselves through
 * InsertSearchCandidate, which sorts by distance and drops what does not fit. The other senders
 * turn the listener's answer into a bool.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;
using namespace KyShieldBatteryMessage;

namespace
{
class ShieldBatteryMessageTest : public CatalogueFixture
{
};

// Slot contents as "index@distance", "-" for an empty slot.
std::string Slots(const tTargetSearch& search)
{
    // A space goes in front of each entry once out holds text, which works because no entry is
    // ever empty. A filled slot and an empty one give "3@2 -".
    std::string out;
    for (const tSearchSlot& slot : search.slots)
        out += (out.empty() ? "" : " ") +
               (slot.target.IsNull() ? std::string("-") : Join(slot.target.GetIndex()) + "@" + Join(slot.distance));
    return out;
}

// Presets asset and endOffset so that a case can tell a field that was left alone ("old", 2) from
// one that was read. zShift and maxLength keep their constructor values, which the cases expect to
// be 1 and 0. The checks are EXPECT because the ASSERT macros cannot be used in a function that
// returns a value.
KyShieldBatteryArcData ReadArc(const char* xml)
{
    // Owns the element passed to ReadXml, so that element is gone once this function returns.
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    KyShieldBatteryArcData arc;
    arc.asset = "old";
    arc.endOffset = 2.0f;
    EXPECT_TRUE(arc.ReadXml(document.FirstChildElement("arc")));
    return arc;
}
}  // namespace

TEST(ShieldBatterySearch, SlotsKeepTheNearestInAscendingOrder)
{
    // First case, step by step: 1@5 goes in, 2@2 goes before it, 3@2 goes before the equal 2@2,
    // and the candidate at 7 finds all three slots taken by nearer ones.
    const struct
    {
        const char* label;
        size_t slots;
        std::vector<float> distances;  // candidate i has handle index i + 1, placed at (d, 0)
        const char* expected;
    } cases[] = {
        {"a newcomer goes before an equal one", 3, {5, 2, 2, 7}, "3@2 2@2 1@5"},
        {"fills empty slots in order", 3, {4, 1}, "2@1 1@4 -"},
        {"exactly at the range is accepted", 2, {10, 10.5f}, "1@10 -"},
        {"the farthest falls off the end", 2, {3, 2, 1}, "3@1 2@2"},
        {"no slots keep nothing", 0, {1}, ""},
    };
    for (const auto& c : cases)
    {
        tTargetSearch search;
        search.center = Math::KyVector2(0.0f, 0.0f);
        search.range = 10.0f;
        // The number of slots is the limit on results, so it must be set before the first insert.
        // With zero slots an insert must not add one.
        search.slots.resize(c.slots);
        // Handle indices start at 1 in table order, which is what tells two candidates at the same
        // distance apart in the output.
        for (size_t i = 0; i < c.distances.size(); ++i)
            InsertSearchCandidate(KyEntityHandle(int32_t(i + 1), -1), Math::KyVector2(c.distances[i], 0.0f), search);
        EXPECT_EQ(Slots(search), c.expected) << c.label;
    }
}

TEST(ShieldBatteryArcXml, ReadsWhatIsPresentAndKeepsTheRestOnBadValues)
{
    // A number counts only if the whole attribute is a plain finite value that fits its type.
    // "1.5x", "12 " with its trailing space, "0x10", "inf" and 99999999999, which is above the
    // int32_t maximum of 2147483647, all leave the field as it was. A missing attribute does the
    // same, but an asset that is present and empty replaces "old".
    const struct
    {
        const char* xml;
        const char* asset;
        float endOffset;
        int32_t zShift;
    } cases[] = {
        {R"(<arc asset="zap" endoffset="1.5" zshift="-3"/>)", "zap", 1.5f, -3},
        {R"(<arc/>)", "old", 2.0f, 1},
        {R"(<arc asset="" zshift="7"/>)", "", 2.0f, 7},
        {R"(<arc endoffset="abc" zshift="0x10"/>)", "old", 2.0f, 1},
        {R"(<arc endoffset="1.5x" zshift="12 "/>)", "old", 2.0f, 1},
        {R"(<arc endoffset="inf" zshift="99999999999"/>)", "old", 2.0f, 1},
        {R"(<arc asset="a_name_much_longer_than_sixty_four_characters_is_kept_whole_by_the_string"/>)",
         "a_name_much_longer_than_sixty_four_characters_is_kept_whole_by_the_string", 2.0f, 1},
    };
    for (const auto& c : cases)
    {
        const KyShieldBatteryArcData arc = ReadArc(c.xml);
        EXPECT_STREQ(arc.asset.CStr(), c.asset) << c.xml;
        EXPECT_FLOAT_EQ(arc.endOffset, c.endOffset) << c.xml;
        EXPECT_EQ(arc.zShift, c.zShift) << c.xml;
        // No case has an attribute for maxLength, so reading the others must leave it at 0.
        EXPECT_FLOAT_EQ(arc.maxLength, 0.0f) << c.xml;
    }
    KyShieldBatteryArcData none;
    // A missing element is not an error: it reads as success.
    EXPECT_TRUE(none.ReadXml(nullptr));
}

TEST_F(ShieldBatteryMessageTest, MessagesBetweenBatteryAndTarget)
{
    Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
    // ASSERT ends the test here if the listener gets no network id, since the rows below are
    // addressed to it.
    ASSERT_TRUE(Mgr()->DetermineEntityNetworkIdForEntity("DynamicEntities", m_listener));
    const KyEntityHandle self = Listener();
    const KyEntityHandle battery(40, 777);
    KyShieldBatteryArcData arc;
    arc.asset = "zap";
    arc.maxLength = 12.0f;
    // One answer serves all the rows. The point (3, 4) lies exactly 5 from the origin, which the
    // range checks below build on. The position is written only when the payload is a vector
    // pointer, so this relies on GetArgument giving null for the other payloads.
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("ShieldBattery.SearchForTargets"))
            InsertSearchCandidate(self, Math::KyVector2(3.0f, 4.0f), m);
        if (auto* position = m.GetArgument<Math::KyVector2*>())
            *position = Math::KyVector2(3.0f, 4.0f);
        return int32_t(kMsgResultHandled);
    };
    // The range equals the listener's distance, so this also covers the inclusive limit. center is
    // not set, and the expected distance of 5 relies on it starting at the origin.
    tTargetSearch search;
    search.range = 5.0f;
    search.slots.resize(2);
    // The EXPECT calls inside the send steps check what the sender returns, while the reader and
    // its text check what the message carried. Both position rows get the same answer of (3, 4): a
    // range of 5 accepts it and 4.99 refuses it, yet the message is expected in both, so the range
    // is judged after the answer.
    ExpectRows({
        {"search", "ShieldBattery.SearchForTargets", [&] { SearchForTargets(search); }, nullptr, ""},
        {"position", "ShieldBattery.QueryTargetPosition",
         [&] { EXPECT_TRUE(QueryTargetPosition(battery, self, Math::KyVector2(0.0f, 0.0f), 5.0f)); },
         [](KyEntityMessage& m) { return Join(m.GetResult<int32_t>()); }, "777"},
        {"position out of range", "ShieldBattery.QueryTargetPosition",
         [&] { EXPECT_FALSE(QueryTargetPosition(battery, self, Math::KyVector2(0.0f, 0.0f), 4.99f)); }, nullptr, ""},
        {"activate", "ShieldBattery.ActivateTarget",
         [&] { EXPECT_TRUE(ActivateTarget(battery, self, "bubble", arc, 2.5f, true)); },
         [](KyEntityMessage& m) {
             const auto* d = GetActivateData(m);
             return Join(d->battery.GetNetworkId(), d->shieldGraphic.CStr(), d->arc.asset.CStr(), d->arc.maxLength,
                         d->refresh, d->activate);
         },
         "777,bubble,zap,12,2.5,true"},
        {"disconnect", "ShieldBattery.DisconnectTarget", [&] { DisconnectTarget(self, self); },
         [&](KyEntityMessage& m) { return Join(GetTargetHandle(m) == self); }, "true"},
        {"active?", "ShieldBattery.IsActiveTarget", [&] { EXPECT_TRUE(IsActiveTarget(self)); }, nullptr, ""},
        {"adopting?", "ShieldBattery.IsAdoptingShieldBatteryFunctionality",
         [&] { EXPECT_TRUE(IsAdoptingShieldBatteryFunctionality(self)); }, nullptr, ""},
    });
    // Must come after the rows, because the first of them fills search. One candidate for two
    // slots leaves the second empty.
    EXPECT_EQ(Slots(search), Join(self.GetIndex()) + "@5 -");

    // The target is still reachable, but an answer of not handled must turn all four results to
    // false.
    m_answer = [](KyEntityMessage&) { return int32_t(kMsgResultNotHandled); };
    EXPECT_FALSE(QueryTargetPosition(battery, self, Math::KyVector2(), 100.0f));
    EXPECT_FALSE(ActivateTarget(battery, self, "bubble", arc, 1.0f, false));
    EXPECT_FALSE(IsActiveTarget(self));
    EXPECT_FALSE(IsAdoptingShieldBatteryFunctionality(self));

    // None of these may reach the listener. In the last row the target is valid, so the null
    // battery alone has to stop the message.
    ExpectSilent({
        {"position of the null handle", "ShieldBattery.QueryTargetPosition",
         [&] { EXPECT_FALSE(QueryTargetPosition(battery, KyEntityHandle(), Math::KyVector2(), 10.0f)); }},
        {"activate a stale handle", "ShieldBattery.ActivateTarget",
         [&] { EXPECT_FALSE(ActivateTarget(battery, KyEntityHandle(41, 1), "bubble", arc, 1.0f, true)); }},
        {"disconnect from no battery", "ShieldBattery.DisconnectTarget", [&] { DisconnectTarget(KyEntityHandle(), self); }},
    });
}

// With no manager the queries must still return false, and the false in each row says that the
// call must not create one.
TEST(ShieldBatteryNoManager, NothingIsSentOrCreated)
{
    ExpectWithoutManager({
        {"search", [] { tTargetSearch search; SearchForTargets(search); }, false},
        {"position", [] { EXPECT_FALSE(QueryTargetPosition(KyEntityHandle(), KyEntityHandle(1, 1), {}, 1.0f)); }, false},
        {"active?", [] { EXPECT_FALSE(IsActiveTarget(KyEntityHandle(1, 1))); }, false},
    });
}
