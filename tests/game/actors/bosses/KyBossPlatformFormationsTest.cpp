// The readers of a boss's platform formations and turret sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "game/actors/bosses/KyBossPlatformFormations.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
// Feeds small XML strings to the KySerialize::FromXML overloads for pieces, turret sequences and
// formations, and compares the filled structs with expected values. The first test reads single
// pieces and the sequences of three phases; the second reads whole formations with their
// platforms. Targets often hold something before the read, which tells a replaced list or field
// from one left alone. A log capture opens both tests, and its final check shows that none of the
// odd input logs a line.
TEST(BossPlatformFormations, PieceSizesAndSequenceEntriesAreReadAsWritten)
{
    KyOnlineLogCapture log;
    struct Case
    {
        const char* size;
        int32_t start;
        int32_t expected;
    };
    // Known names start from a different class, so a reader that does nothing fails. Unknown names
    // and a missing tag keep the start: "Large" from 1 stays 1, so names are case sensitive.
    const Case sizes[] = {
        {"<size>small</size>", 2, 0},  {"<size>medium</size>", 0, 1}, {"<size>large</size>", 0, 2},
        {"<size>Large</size>", 1, 1},  {"<size>huge</size>", 2, 2},   {"", 1, 1},
    };
    for (const Case& c : sizes)
    {
        tinyxml2::XMLDocument document;
        document.Parse((std::string("<piece>") + c.size + "</piece>").c_str());
        KyPlatformPieceDef piece;
        piece.sizeClass = c.start;
        // The answer is true even when the size is unknown or missing.
        EXPECT_TRUE(KySerialize::FromXML(document.FirstChildElement(), piece));
        EXPECT_EQ(piece.sizeClass, c.expected) << c.size;
        EXPECT_EQ(piece.weight, 0.0f);
    }

    tinyxml2::XMLDocument document;
    // Guns and a group are interleaved because the entries must keep document order. The empty
    // gunid sits between two filled ones to show that it is skipped.
    document.Parse("<turrets><phase1><sequence><firerate>2</firerate><gunid>a</gunid>"
                   "<gungroup><gunid>b</gunid><gunid></gunid><gunid>c</gunid></gungroup><gunid>d</gunid>"
                   "</sequence><sequence/></phase1><phase3/></turrets>");
    std::vector<KyTurretSequenceDef> phases[3];
    phases[1].resize(2);
    phases[2].resize(1);
    const char* names[] = {"phase1", "phase2", "phase3"};
    // The answer does not tell whether anything was read: the absent phase answers true, and the
    // present one without sequences answers false.
    const bool answers[] = {true, true, false};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(KySerialize::FromXML(document.FirstChildElement(), names[i], "sequence", phases[i]), answers[i]);
    // The empty sequence element still makes an entry.
    ASSERT_EQ(phases[0].size(), 2u);
    EXPECT_EQ(phases[0][0].fireRate, 2.0f);
    ASSERT_EQ(phases[0][0].entries.size(), 3u);
    EXPECT_STREQ(phases[0][0].entries[0].gunId.CStr(), "a");
    EXPECT_TRUE(phases[0][0].entries[1].gunId.IsEmpty());
    // Of "b", "" and "c" two remain, so "c" is at index 1.
    ASSERT_EQ(phases[0][0].entries[1].group.size(), 2u);
    EXPECT_STREQ(phases[0][0].entries[1].group[1].CStr(), "c");
    EXPECT_STREQ(phases[0][0].entries[2].gunId.CStr(), "d");
    EXPECT_EQ(phases[1].size(), 2u);  // no "phase2": kept as it was
    EXPECT_TRUE(phases[2].empty());   // "phase3" without sequences: emptied
    EXPECT_TRUE(log.m_lines.empty());
}

TEST(BossPlatformFormations, FormationsAndPlatformsTakeTheirDefaultsAndPieceRules)
{
    KyOnlineLogCapture log;
    tinyxml2::XMLDocument document;
    document.Parse("<floatplatforms>"
                   "<formation><id>Ring</id><initialy>3</initialy><endy>9</endy>"
                   "<platform><relativepos><y>5</y></relativepos>"
                   "<weightedpieces><piece><size>large</size><weight>2</weight></piece><piece/></weightedpieces>"
                   "<piece><size>medium</size></piece></platform>"
                   "<platform><weightedpieces/><piece><size>medium</size><weight>4</weight></piece></platform>"
                   "<platform/></formation>"
                   "<formation><id>ring</id></formation><formation/></floatplatforms>");
    // Five old elements must give way to the three read, not be added to.
    std::vector<KyPlatformFormationDef> formations(5);
    ASSERT_TRUE(KySerialize::FromXML(document.FirstChildElement(), "formation", formations));
    ASSERT_EQ(formations.size(), 3u);
    // Ids ignore case, and a repeated id does not merge or drop a formation.
    EXPECT_EQ(formations[0].id, formations[1].id);
    EXPECT_EQ(formations[0].id, KyHash("RING"));
    EXPECT_FALSE(formations[2].id.IsValid());
    EXPECT_EQ(formations[0].initialY, 3.0f);
    EXPECT_EQ(formations[0].endY, 9.0f);
    EXPECT_EQ(formations[1].initialY, 0.0f);
    // An absent endy gives -1, while an absent initialy gives 0.
    EXPECT_EQ(formations[1].endY, -1.0f);

    const std::vector<KyFloatPlatformDef>& platforms = formations[0].platforms;
    ASSERT_EQ(platforms.size(), 3u);
    EXPECT_EQ(platforms[0].relativePosition.x, 0.0f);
    EXPECT_EQ(platforms[0].relativePosition.y, 5.0f);
    ASSERT_EQ(platforms[0].pieces.size(), 2u);  // the weighted two, not the direct one
    EXPECT_EQ(platforms[0].pieces[0].sizeClass, 2);
    EXPECT_EQ(platforms[0].pieces[0].weight, 2.0f);
    ASSERT_EQ(platforms[1].pieces.size(), 1u);  // an empty weighted list: the direct piece
    EXPECT_EQ(platforms[1].pieces[0].sizeClass, 1);
    EXPECT_EQ(platforms[1].pieces[0].weight, 4.0f);
    EXPECT_TRUE(platforms[2].pieces.empty());

    tinyxml2::XMLDocument empty;
    empty.Parse("<floatplatforms/>");
    EXPECT_TRUE(KySerialize::FromXML(empty.FirstChildElement(), "formation", formations));
    EXPECT_TRUE(formations.empty());
    formations.resize(1);
    // A null element answers false and leaves the list alone, unlike the childless element above,
    // which empties it.
    EXPECT_FALSE(KySerialize::FromXML(nullptr, "formation", formations));
    EXPECT_EQ(formations.size(), 1u);
    EXPECT_TRUE(log.m_lines.empty());
}
}  // namespace
