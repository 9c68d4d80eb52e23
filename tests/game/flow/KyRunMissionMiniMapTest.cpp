// The mission's mini-map and its travel between host and clients
// (messages 170 and 171): what fits the message travels, what does not is cut
// to it, and only the host's map replaces the one a machine holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
using namespace KyRunMissionMessages;

// A summary as the node map leaves it: 8 x 8 block cells and the HQ's (two
// cells more than message 171 carries), icons and route arrows beyond what it carries.
KyNodeMapSummary FullRecord()
{
    KyNodeMapSummary record;
    record.Resize(8, 8);
    for (size_t i = 0; i < record.cells.size(); ++i)
        record.cells[i] = uint16_t(0x100 | i);
    for (int i = 0; i < 70; ++i)
        record.miniBossIcons.push_back({uint8_t(i), uint8_t(i + 100)});
    for (int i = 0; i < 80; ++i)
        record.paths.push_back({uint8_t(i), uint8_t(i % 4)});
    record.bossIndex = 3;
    record.bossCounter = 0x01020304;
    record.missionsGenerated = 1000;
    return record;
}

void Travel(const KyNodeMapSummary& from, KyNodeMapSummary& to)
{
    MiniMap body;
    MiniMapFromRecord(from, body);
    uint8_t message[kMiniMapSize];
    WriteMiniMap(body, message);
    MiniMap read;
    ASSERT_TRUE(ReadMiniMap(message, read));
    MiniMapToRecord(read, to);
}

TEST(KyRunMissionMiniMapTest, WhatTheMessageHoldsTravelsAndTheRestIsCutToIt)
{
    const KyNodeMapSummary host = FullRecord();
    KyNodeMapSummary client;
    client.miniBossIcons.push_back({9, 9});  // an old map's entries go
    Travel(host, client);
    EXPECT_EQ(client.width, 8);
    EXPECT_EQ(client.height, 8);
    ASSERT_EQ(client.cells.size(), 65u);
    for (size_t i = 0; i < 63; ++i)
        ASSERT_EQ(client.cells[i], host.cells[i]) << i;
    EXPECT_EQ(client.cells[63], 0x00FF) << "only 63 cells travel: the rest stay unknown";
    EXPECT_EQ(client.cells[64], 0x00FF);
    ASSERT_EQ(client.miniBossIcons.size(), 63u);
    EXPECT_EQ(client.miniBossIcons[0].cell, 0);
    EXPECT_EQ(client.miniBossIcons[62].cell, 62);
    EXPECT_EQ(client.miniBossIcons[62].icon, 162);
    ASSERT_EQ(client.paths.size(), 71u);
    EXPECT_EQ(client.paths[70].cell, 70);
    EXPECT_EQ(client.paths[70].direction, 70 % 4);
    EXPECT_EQ(client.bossIndex, 3);
    EXPECT_EQ(client.bossCounter, 0x01020304u);
    EXPECT_EQ(client.missionsGenerated, 255u) << "the missions count travels capped";

    // A cell travels with its first (low) byte high in the word.
    MiniMap body;
    MiniMapFromRecord(host, body);
    uint8_t message[kMiniMapSize];
    WriteMiniMap(body, message);
    EXPECT_EQ(message[4 + 10], 0x01);
    EXPECT_EQ(message[4 + 11], 0x00);
    EXPECT_EQ(message[4 + 10 + 2 * 5], 0x01);
    EXPECT_EQ(message[4 + 11 + 2 * 5], 0x05);
}

class KyMiniMapHandlersTest : public KyEntityTest::EntityFixture
{
protected:
    void TearDown() override
    {
        m_state.reset();
        EntityFixture::TearDown();
    }
    // On a machine without a user manager the state is the host.
    KyRunMissionGameState& State()
    {
        m_state = std::make_unique<KyRunMissionGameState>(&m_game, nullptr, nullptr, nullptr);
        return *m_state;
    }
    KyGameManager m_game;
    std::unique_ptr<KyRunMissionGameState> m_state;
};

TEST_F(KyMiniMapHandlersTest, OnlyTheHostsWholeMapReplacesTheOneHeld)
{
    KyRunMissionGameState& state = State();
    KyNodeMapSummary& held = m_game.GetNodeMapSummary();
    held.Resize(2, 2);
    held.cells[1] = 0x1FE;

    MiniMap body;
    MiniMapFromRecord(FullRecord(), body);
    uint8_t message[kMiniMapSize];
    WriteMiniMap(body, message);
    KyFakeNetPlayer client(nullptr, 3, false, false);
    KyFakeNetPlayer host(nullptr, 2, false, true);

    EXPECT_TRUE(state.OnMiniMapMessage(message, &client, nullptr));
    EXPECT_EQ(m_log.Count("Ignored a mini-map not from the host"), 1);
    EXPECT_EQ(held.width, 2) << "a client's map changes nothing";
    EXPECT_EQ(held.cells[1], 0x1FE);

    // A cut message is dropped and the map held stays whole.
    uint8_t cut[kMiniMapSize];
    std::memcpy(cut, message, sizeof(cut));
    KyGameSessionMessageDefs::WriteHeader(cut, kMsgMiniMap, 200, KyGameSessionMessageDefs::HasLocalDelivery(cut));
    EXPECT_TRUE(state.OnMiniMapMessage(cut, &host, nullptr));
    EXPECT_EQ(m_log.Count("Dropped message"), 1);
    EXPECT_EQ(held.width, 2);

    // Counts beyond the lists are clamped to the 404 bytes.
    message[4 + 6] = 250;
    message[4 + 8] = 250;
    EXPECT_TRUE(state.OnMiniMapMessage(message, &host, nullptr));
    EXPECT_EQ(held.width, 8);
    EXPECT_EQ(held.cells[1], 0x101);
    EXPECT_EQ(held.miniBossIcons.size(), 63u);
    EXPECT_EQ(held.paths.size(), 71u);
}

TEST_F(KyMiniMapHandlersTest, AHostThatCannotAnswerSaysSoAndAClientAsksNothingOfIt)
{
    KyRunMissionGameState& state = State();
    uint8_t request[kHeaderOnlySize];
    WriteHeaderOnly(kMsgRequestMiniMap, request);
    KyFakeNetPlayer client(nullptr, 3, false, false);
    // Without a session nothing can be sent back.
    EXPECT_TRUE(state.OnRequestMiniMapInfo(request, &client, nullptr));
    EXPECT_EQ(m_log.Count("Failed to send minimap from host."), 1);
    EXPECT_TRUE(state.OnRequestMiniMapInfo(request, nullptr, nullptr)) << "no sender: nobody to answer";
    EXPECT_EQ(m_log.Count("Failed to send minimap from host."), 1);
    EXPECT_FALSE(state.RequestMiniMapInfo());
    EXPECT_EQ(m_log.Count("Failed to requst minimap from host."), 1);
}
}  // namespace
