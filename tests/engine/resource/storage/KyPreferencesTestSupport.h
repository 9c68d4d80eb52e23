/*
 * Gives the preferences tests a fixture with a fresh directory tree for each test, plus helpers
 * that feed XML in through the file on disk or straight from memory. SetUp creates the directories
 * before the storage manager that works on them, and TearDown deletes the managers before it
 * removes the tree.
 */
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/PlatformStorageManager.h"

// A storage manager over a temporary user folder, a preferences manager and a
// log listener, for the tests of the preferences files.
class KyPreferencesFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        // The language id is static state, so a value set by an earlier test would otherwise carry
        // over.
        KyLocalizationUtils::SetLanguageId(0);
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ky_prefs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_user = m_root / "user";
        std::filesystem::create_directories(m_user / "cloud");
        m_storage = new PlatformStorageManager(m_user.c_str(), (m_user / "cloud").c_str());
        m_prefs = new KyGamePreferencesManager();
    }

    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp fails; both pointers are then still null,
        // and deleting null does nothing.
        delete m_prefs;
        delete m_storage;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path SystemFile() const { return m_user / "vykb_save" / "vykb_preferences.xml"; }

    void WriteSystemFile(const std::string& text)
    {
        std::filesystem::create_directories(SystemFile().parent_path());
        // The temporary stream closes at the end of this statement, so the text has been flushed
        // before the helper returns.
        std::ofstream(SystemFile(), std::ios::binary) << text;
    }

    // A missing file reads as an empty string, so callers can't tell it from an empty one.
    std::string ReadSystemFile() const
    {
        std::ifstream in(SystemFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Loads a document from text through the element reader of the file.
    bool LoadText(const std::string& text)
    {
        // The size counts the terminating null that c_str() supplies: a 10-character text is
        // passed as 11 bytes.
        return m_prefs->LoadSystemPreferencesXMLFromBuffer(text.c_str(), int32_t(text.size() + 1));
    }

    std::filesystem::path m_root, m_user;
    PlatformStorageManager* m_storage = nullptr;
    KyGamePreferencesManager* m_prefs = nullptr;
    KyCapturingLogListener m_log;
};

// Wraps params in a version 1 system document.
inline std::string SystemDocument(const std::string& display, const std::string& root = "",
                                  const std::string& audio = "")
{
    // The arguments go in unescaped, so tests can pass markup; root lands directly under the
    // preferences element, after audio.
    return "<?xml version=\"1.0\"?><preferences version=\"1\"><display>" + display + "</display><audio>" + audio +
           "</audio>" + root + "</preferences>";
}
