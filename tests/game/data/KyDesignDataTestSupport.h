#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "engine/core/KyEngineVerifyLoadData.h"

// A design file that must not read, with the error it must log.
struct KyBadFileCase
{
    std::string text;
    std::string message;
};

// A data folder of the test's own served by a resource manager of its own,
// a verification registry, and the log lines of the test.
class KyDesignDataTest : public ::testing::Test
{
protected:
    void SetUp() override { KyEngineVerifyLoadData::Create(); }
    void TearDown() override { KyEngineVerifyLoadData::Destroy(); }

    // Writes a design file under the folder (path with "/") and rescans.
    void WriteFile(const std::string& path, const std::string& text)
    {
        m_data.Write(path, text);
        m_resources.ClearResources();
        m_resources.ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
    }

    bool HasError(const std::string& text) const { return m_log.Has(kLogError, text); }
    bool HasWarning(const std::string& text) const { return m_log.Has(kLogWarning, text); }
    int ErrorCount() const
    {
        int n = 0;
        for (const auto& line : m_log.m_lines)
            n += line.level == kLogError ? 1 : 0;
        return n;
    }

    // The three failures of the readers that fill a data manager: a file that
    // is not there, one that does not parse and one without its section.
    static std::vector<KyBadFileCase> SectionReaderBadFiles(const std::string& path, const std::string& section)
    {
        return {{"", "Failed to load file '" + path + "'"},
                {"<" + section + "><metadata>", "failed to parse file '" + path + "'"},
                {"<not" + section + "/>", "failed to find '" + section + "' section"}};
    }
    // Writes each bad file, loads it, expects its message and that what was
    // stored before is still there.
    void ExpectBadFiles(const std::vector<KyBadFileCase>& cases, const std::function<void(const std::string&)>& load,
                        const std::function<void()>& expectUnchanged)
    {
        for (const KyBadFileCase& c : cases)
        {
            SCOPED_TRACE(c.message);
            load(c.text);
            EXPECT_TRUE(HasError(c.message));
            expectUnchanged();
        }
    }

    KyTempFolder m_data;
    KyResourceManager m_resources;
    KyResourceLogCapture m_log;
};

// Parses XML text for the value reader tests.
class KyXmlFixture
{
public:
    explicit KyXmlFixture(const char* text) { m_document.Parse(text); }
    const tinyxml2::XMLElement* Root() const { return m_document.RootElement(); }
    const tinyxml2::XMLElement* Child(const char* name) const { return Root()->FirstChildElement(name); }

    tinyxml2::XMLDocument m_document;
};
