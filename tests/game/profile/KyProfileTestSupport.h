/*
 * Gives the profile tests a way to read a record's XML as text, to capture log lines and to run
 * against design data with two known stats. The log collector and the design data register
 * themselves in process-wide state when constructed and take themselves out when destroyed, so a
 * test keeps them as locals or fixture members for as long as it needs them.
 */
#pragma once

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/data/KyStatModifierDataManager.h"

// The compact text of what a record's ToXML writes into an element of the name.
template <class Record>
std::string KyProfileTestWritten(const Record& record, const char* name)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement(name);
    document.InsertEndChild(root);
    EXPECT_TRUE(record.ToXML(root));
    // The second argument turns on tinyxml2's compact mode, which leaves out line breaks and
    // indentation, so a test can compare against a one-line string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}

// Collects the log lines of the "Default" channel while it lives, every level on.
class KyProfileTestLog : public KyLogListener
{
public:
    struct Line
    {
        int32_t level;
        std::string function;
        std::string text;
    };

    KyProfileTestLog()
    {
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
        {
            // Read before the level is switched on, since the destructor puts this value back.
            m_wasEnabled[level] = log->IsLevelEnabled(level);
            log->SetLevelEnabled(level, true);
        }
        log->EnableChannel(g_logChannelDefault);
        log->AddListener(this, ~uint64_t(0));
    }
    ~KyProfileTestLog() override
    {
        // The manager may be gone by now. Peeking gives null then, and there is nothing left to
        // restore.
        if (KyLogManager* log = KyLogManager::PeekInstance())
        {
            log->RemoveListener(this);
            for (int32_t level = 0; level < KyLogManager::kNumLevels; ++level)
                log->SetLevelEnabled(level, m_wasEnabled[level]);
        }
    }
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char*, const char* function,
                      const char* text) override
    {
        // A null function name becomes an empty string, because a std::string must not be built
        // from a null pointer.
        if (std::string(channel.m_name.CStr()) == "Default")
            lines.push_back({level, function != nullptr ? function : "", text});
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const Line& line : lines)
            out.push_back(line.text);
        return out;
    }

    std::vector<Line> lines;

private:
    bool m_wasEnabled[KyLogManager::kNumLevels] = {};
};

// Design data installed for a test with a loaded stat-modifier store that
// knows a float stat "speed" and an integer stat "ammo".
class KyProfileTestDesignData
{
public:
    KyProfileTestDesignData()
    {
        KyStatModifierDataManager* store = m_design.GetStatModifierDataManager();
        AddStat(store, "speed", kStatParamFloat);
        AddStat(store, "ammo", kStatParamInt);
        store->SetLoading(false);
        // Installed last, once both stats are in and loading is marked finished. The instance is a
        // pointer to a member, so this object must outlive its users.
        KyGameDesignData::SetInstance(&m_design);
    }
    // Sets null rather than an earlier instance, so if two of these overlap, destroying either
    // leaves none installed.
    ~KyProfileTestDesignData() { KyGameDesignData::SetInstance(nullptr); }

    KyStatModifierDataManager* Store() { return m_design.GetStatModifierDataManager(); }

    static uint32_t Speed() { return KyHash::Compute("speed"); }
    static uint32_t Ammo() { return KyHash::Compute("ammo"); }

private:
    static void AddStat(KyStatModifierDataManager* store, const char* name, int32_t type)
    {
        KyStatModifierMetadata metadata;
        // The same hash as Speed() and Ammo() return, so tests can look the stats up by those.
        metadata.statHash = KyHash::Compute(name);
        metadata.statName = name;
        metadata.paramType = type;
        store->AddStatModifierMetadata(metadata);
    }

    KyGameDesignData m_design;
};
