#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"

// A fresh folder under the system's temp folder, removed with everything in it
// when the object ends. Paths handed out use "/".
class KyTempFolder
{
public:
    KyTempFolder()
    {
        static std::atomic<int> s_counter{0};
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ky_res_";
        name += info != nullptr ? info->name() : "test";
        name += "_" + std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
        m_root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    ~KyTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // The folder itself, ending in "/".
    std::string Path() const { return m_root.generic_string() + "/"; }
    // A path inside the folder.
    std::string Path(const std::string& relative) const { return Path() + relative; }

    // Writes a file (creating its folders) and returns its path.
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        return Write(relative, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.generic_string();
    }

private:
    std::filesystem::path m_root;
};

// Captures every log line, whatever an earlier engine test left in the channel mask.
class KyResourceLogCapture : public KyCapturingLogListener
{
public:
    KyResourceLogCapture() { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    bool Has(int32_t level, const std::string& text) const
    {
        for (const Line& line : m_lines)
        {
            if (line.level == level && line.channel == "Default" && line.text == text)
                return true;
        }
        return false;
    }
};
