/*
 * Checks the typed senders for hazards, ground search, the compass and beam extraction against one
 * listener entity. Rows passed to ExpectRows make a call, have the message described as text while
 * it is delivered and compare that text; rows passed to ExpectSilent must deliver nothing. Ground
 * search and the compass visibility query use m_answer instead, because there the receiver replies
 * through a pointer carried by the message. The last test works without the fixture and checks
 * which senders leave an entity manager behind.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyGroundSearchMessage.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class HazardCompassMessageTest : public CatalogueFixture
{
};

std::string Zone(KyEntityMessage& m)
{
    // A removal is sent as a message with a null zone pointer, so that case has to be handled
    // before any field is read. The zone number is in the result slot in both cases.
    const auto* zone = m.GetArgument<const tHazardClearZone*>();
    if (zone == nullptr)
        return Join("null", m.GetResult<unsigned int>());
    // For the rectangle row, number 4, position (1, 2), size (3, 5) and true give
    // "4,1,3,5,true,1". The last value is 1 for a rectangle and 0 for a circle, whose single
    // dimension is in size[0] while size[1] stays 0.
    return Join(m.GetResult<unsigned int>(), zone->position.x, zone->size[0], zone->size[1], zone->flag, zone->shape);
}

std::string Extract(KyEntityMessage& m)
{
    // The flags are cast to int because a byte-sized value would be streamed as a character, not
    // as a number.
    return Join(KyExtractMessageDefs::GetProgress(m), KyExtractMessageDefs::GetDepth(m),
                KyExtractMessageDefs::GetAutoExtract(m), int(m.GetFlags()));
}
}  // namespace

TEST_F(HazardCompassMessageTest, HazardRows)
{
    using namespace KyHazardMessage;
    const KyEntityHandle self = Listener();
    ExpectRows({
        {"rectangle zone", "Hazard.PlaceClearZone", [] { PlaceClearZone(4, Math::KyVector2(1.0f, 2.0f), Math::KyVector2(3.0f, 5.0f), true); },
         Zone, "4,1,3,5,true,1"},
        {"circle zone", "Hazard.PlaceClearZone", [] { PlaceClearZone(5, Math::KyVector2(1.0f, 2.0f), 8.0f, false); },
         Zone, "5,1,8,0,false,0"},
        {"zone removal", "Hazard.PlaceClearZone", [] { RemoveClearZone(4); }, Zone, "null,4"},
        {"registration", "Hazard.RegisterHazard", [&] { RegisterHazard(self, tConfigureInfo{0.5f, 2, 9}); },
         [&](KyEntityMessage& m) {
             const auto* info = m.GetArgument<const tConfigureInfo*>();
             // The handle of the registering entity comes in the result slot, beside the pointer
             // to the configuration.
             return Join(info->rotation, info->groupIndex, info->variation, m.GetResult<KyEntityHandle>() == self);
         },
         "0.5,2,9,true"},
        {"configuration", "Hazard.ConfigureHazard", [&] { ConfigureHazard(self, 1.5f, 1, 3); },
         [](KyEntityMessage& m) {
             const auto* info = m.GetArgument<const tConfigureInfo*>();
             return Join(info->rotation, info->groupIndex, info->variation);
         },
         "1.5,1,3"},
    });
    // A rectangle with either side at 0 and a circle of 0 or -2 must not produce a message, and
    // neither must configuring the null handle. The listener is subscribed in each row, so silence
    // cannot come from a missing subscription.
    ExpectSilent({
        {"flat rectangle", "Hazard.PlaceClearZone", [] { PlaceClearZone(1, Math::KyVector2(), Math::KyVector2(3.0f, 0.0f), false); }},
        {"thin rectangle", "Hazard.PlaceClearZone", [] { PlaceClearZone(1, Math::KyVector2(), Math::KyVector2(0.0f, 3.0f), false); }},
        {"zero circle", "Hazard.PlaceClearZone", [] { PlaceClearZone(1, Math::KyVector2(), 0.0f, false); }},
        {"negative circle", "Hazard.PlaceClearZone", [] { PlaceClearZone(1, Math::KyVector2(), -2.0f, false); }},
        {"configure the null handle", "Hazard.ConfigureHazard", [] { ConfigureHazard(KyEntityHandle(), 1.0f, 0, 0); }},
    });
}

TEST_F(HazardCompassMessageTest, GroundSearchIsReadIntoTheCallersRecordAndWrittenFromIt)
{
    // Plays the part of the receiver's own state: the query copies it out and the request
    // overwrites it, so one variable shows both directions.
    KyGroundSearchMessage::GroundSearchInfo setting{true, 0.25f};
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("QueryGroundSearch"))
            *m.GetArgument<KyGroundSearchMessage::GroundSearchInfo*>() = setting;
        else if (m.GetId() == KyHash::Compute("RequestGroundSearch"))
            setting = *m.GetArgument<const KyGroundSearchMessage::GroundSearchInfo*>();
        return int32_t(kMsgResultHandled);
    };
    KyGroundSearchMessage::GroundSearchInfo saved;
    // The listener is not subscribed to anything in this test; both calls reach it because they
    // are addressed to its handle.
    KyGroundSearchMessage::Query(Listener(), &saved);
    EXPECT_TRUE(saved.useGroundZ);
    EXPECT_FLOAT_EQ(saved.groundSearchDistance, 0.25f);
    // The temporary record is gone after this statement, so the listener has to copy it while
    // handling the message. Both values differ from the starting {true, 0.25}, which proves that
    // both fields were written.
    KyGroundSearchMessage::Request(Listener(), KyGroundSearchMessage::GroundSearchInfo{false, 0.0f});
    EXPECT_FALSE(setting.useGroundZ);
    EXPECT_FLOAT_EQ(setting.groundSearchDistance, 0.0f);
}

TEST_F(HazardCompassMessageTest, CompassAndExtractionRows)
{
    using namespace KyUpdateCompassMessage;
    const KyEntityHandle self = Listener();
    const uint32_t palette[2] = {3, 4};
    CompassTexts texts;
    texts.labels[1] = "Intel";
    ExpectRows({
        {"one entry", "UpdateCompass",
         [&] {
             Broadcast(2, 5, nullptr, true, false, kVisibilityOffScreen, true, Math::KyVector3(10.0f, 20.0f, 0.0f),
                       KyBounds2D{}, Math::KyVector3(0.0f, -4.0f, 0.0f), palette, -1, &texts);
         },
         [](KyEntityMessage& m) {
             // The label is read through the texts pointer, so texts is a local of the test that
             // outlives the send. palette[1] is 4, the second of {3, 4}.
             const auto* d = m.GetArgument<UpdateCompassData*>();
             return Join(d->list, d->entry, d->active, d->alternateLabels, d->distanceMargin, d->visibilityMode,
                         d->target.x, d->target.y, d->screenOffset.y, d->palette[1], d->number,
                         d->texts->labels[1].CStr());
         },
         "2,5,true,false,true,2,10,20,-4,4,-1,Intel"},
        {"a batch", "UpdateCompassVector",
         [] {
             // Only the second entry is given a number, so "2,7" shows the size of the batch and
             // that the element at index 1 arrived in its place.
             std::vector<UpdateCompassData> entries(2);
             entries[1].entry = 7;
             UpdateVector(entries);
         },
         [](KyEntityMessage& m) {
             const auto* list = m.GetArgument<std::vector<UpdateCompassData>*>();
             return Join(list->size(), (*list)[1].entry);
         },
         "2,7"},
        {"show", "ShowObjectiveFullScreenCompass", [] { ShowFullScreenCompass(); }, nullptr, ""},
        {"hide", "HideObjectiveFullScreenCompass", [] { HideFullScreenCompass(); }, nullptr, ""},
        {"extract", "Extract", [&] { KyExtractMessageDefs::Extract(self); }, nullptr, ""},
        {"in beam", "InformInExtractBeam", [&] { KyExtractMessageDefs::InformInExtractBeam(self, 0.25f, true, 40); },
         Extract, "0.25,40,true,0"},
        {"in beam, progress clamped high", "InformInExtractBeam",
         [&] { KyExtractMessageDefs::InformInExtractBeam(self, 1.5f, false, 2); }, Extract, "1,2,false,0"},
        {"in beam, progress clamped low", "InformInExtractBeam",
         [&] { KyExtractMessageDefs::InformInExtractBeam(self, -0.5f, false, 2); }, Extract, "0,2,false,0"},
        {"left the beam", "InformExitedExtractBeam", [&] { KyExtractMessageDefs::InformExitedExtractBeam(self); },
         nullptr, ""},
    });

    // Nobody is subscribed to the query yet, so nothing writes an answer and the result stays
    // false. This check has to come before Listen.
    EXPECT_FALSE(IsFullScreenCompassVisible());
    Listen("QueryObjectiveFullScreenCompassVisible");
    m_answer = [](KyEntityMessage& m) {
        // The reply is written straight into the bool the sender points to; the check avoids
        // writing through null if a message carries no such pointer.
        if (bool* visible = m.GetArgument<bool*>())
            *visible = true;
        return int32_t(kMsgResultHandled);
    };
    EXPECT_TRUE(IsFullScreenCompassVisible());

    // The handle is taken before Destroy, which gives one that is not null but no longer leads to
    // a receiver. That is a different case from the null handle in the first row.
    KyEntity* destroyed = new KyEntity();
    const KyEntityHandle destroyedHandle = destroyed->GetHandle();
    destroyed->Destroy();
    ExpectSilent({
        {"extract, null target", "Extract", [] { KyExtractMessageDefs::Extract(KyEntityHandle()); }},
        {"exit, destroyed target", "InformExitedExtractBeam",
         [&] { KyExtractMessageDefs::InformExitedExtractBeam(destroyedHandle); }},
    });
}

TEST(HazardCompassNoManager, CompassAndGroundSearchCreateTheManagerHazardsDoNot)
{
    // Merely asking the compass whether it is visible creates the manager, as showing it does,
    // while the hazard and extraction rows must leave none. KyEntityHandle(1, 1) is not null, so
    // the extract row tests the missing manager and not the null handle rule.
    ExpectWithoutManager({
        {"clear zone", [] { KyHazardMessage::PlaceClearZone(1, Math::KyVector2(), 2.0f, false); }, false},
        {"registration", [] { KyHazardMessage::RegisterHazard(KyEntityHandle(), KyHazardMessage::tConfigureInfo{}); }, false},
        {"extract", [] { KyExtractMessageDefs::Extract(KyEntityHandle(1, 1)); }, false},
        {"compass query", [] { EXPECT_FALSE(KyUpdateCompassMessage::IsFullScreenCompassVisible()); }, true},
        {"compass show", [] { KyUpdateCompassMessage::ShowFullScreenCompass(); }, true},
    });
}
