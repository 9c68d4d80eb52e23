// The hazards the game ships: the hazard library, the spinner and shooter
// entity templates it names and their animation file (data/anim/hazards).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaFileData.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyHazardLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
std::string ReadData(const std::string& relative)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The clips of an animation text: frame count, children by name (with the
// clip they show) and labels, and the exports.
struct AnimText
{
    struct Clip
    {
        int frames = 0;
        std::map<std::string, int> children;
        std::vector<std::string> labels;
    };
    explicit AnimText(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line;
        Clip* clip = nullptr;
        while (std::getline(lines, line))
        {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "clip")
            {
                int id = 0;
                words >> id;
                clip = &clips[id];
                words >> clip->frames;
            }
            else if (word == "place" && clip != nullptr)
            {
                int depth = 0, character = 0;
                std::string name;
                words >> depth >> character >> name;
                clip->children[name] = character;
            }
            else if (word == "label" && clip != nullptr)
            {
                int frame = 0;
                std::string label;
                words >> frame >> label;
                clip->labels.push_back(label);
            }
            else if (word == "export")
            {
                std::string name;
                int id = 0;
                words >> name >> id;
                exports[name] = id;
            }
        }
    }
    const Clip* Child(const Clip* parent, const std::string& name) const
    {
        if (parent == nullptr || parent->children.count(name) == 0)
            return nullptr;
        auto it = clips.find(parent->children.at(name));
        return it != clips.end() ? &it->second : nullptr;
    }
    const Clip* Exported(const std::string& name) const
    {
        auto it = exports.find(name);
        return it != exports.end() && clips.count(it->second) != 0 ? &clips.at(it->second) : nullptr;
    }
    std::map<int, Clip> clips;
    std::map<std::string, int> exports;
};

TEST(HazardContentTest, TheAnimationFileHoldsTheClipsTheHazardComponentsDrive)
{
    // The file the game loads reads whole and names every clip, child and label.
    const std::string file = ReadData("anim/hazards/hazards.vxa");
    KyVxaFileData read;
    KyMemoryInputStream bytes(file.data(), uint32_t(file.size()));
    EXPECT_TRUE(!file.empty() && KyVxaReader(bytes).ReadFile(read));
    EXPECT_FALSE(read.m_shapes.empty());
    for (const char* name : {"spinner", "zero", "point", "shooter", "guy", "widget", "idle", "attack"})
        EXPECT_NE(file.find(name), std::string::npos) << name;

    const AnimText text(ReadData("anim/hazards/hazards.anim.txt"));
    // The spinner turns its child "spinner", whose segment from "zero" to
    // "point" is the arm that pushes.
    const AnimText::Clip* spinner = text.Exported("spinner");
    ASSERT_NE(spinner, nullptr);
    const AnimText::Clip* arm = text.Child(spinner, "spinner");
    ASSERT_NE(arm, nullptr);
    EXPECT_GT(arm->frames, 1) << "the arm turns with the clock";
    EXPECT_EQ(arm->children.count("zero"), 1u);
    EXPECT_EQ(arm->children.count("point"), 1u);
    // The shooter's clock clip runs its cycle; its "guy" shows "idle" and
    // "attack" and holds the "widget" that the volley plays.
    const AnimText::Clip* shooter = text.Exported("shooter");
    ASSERT_NE(shooter, nullptr);
    EXPECT_GT(shooter->frames, 1);
    const AnimText::Clip* guy = text.Child(shooter, "guy");
    ASSERT_NE(guy, nullptr);
    EXPECT_EQ(guy->labels, (std::vector<std::string>{"idle", "attack"}));
    const AnimText::Clip* widget = text.Child(guy, "widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_GT(widget->frames, 1);
}

class HazardLibraryContentTest : public KyEntityTest::EntityFixture
{
};

TEST_F(HazardLibraryContentTest, TheLibraryNamesTemplatesThatShipAndUseWorldUnits)
{
    KyResourceManager resources;
    const std::string root = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(root.c_str(), root.c_str(), 0);
    KyHazardLibrary library;
    KyHazardSerializer::Load("design\\global\\hazard.xml", &resources, &library);
    ASSERT_EQ(library.GetTemplates().size(), 2u);
    for (const char* id : {"spinners", "shooters"})
    {
        auto it = library.GetTemplates().find(KyHash::Compute(id));
        ASSERT_NE(it, library.GetTemplates().end()) << id;
        const KyHazardTemplate& hazard = it->second;
        // The city is 64 units wide: a few of each along it.
        EXPECT_GT(hazard.xStep, 4.0f) << id;
        EXPECT_LT(hazard.xStep, 32.0f) << id;
        for (const KyStringFixed<64>& item : hazard.items)
        {
            const std::string file = ReadData(std::string("design/item/") + item.CStr() + ".xml");
            EXPECT_NE(file.find(std::string("<entitytemplate name=\"") + item.CStr() + "\">"), std::string::npos)
                << item.CStr();
            EXPECT_NE(file.find("<asset>"), std::string::npos) << "drawn from anim/hazards";
        }
    }
    for (const auto& line : m_log.m_lines)
        EXPECT_NE(line.level, kLogError) << line.text;
}
}  // namespace
