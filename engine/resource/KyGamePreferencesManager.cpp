/*
 * Reads the system preferences from an XML file in the user's data folder and writes them back. A
 * load parses the file into a fresh record, replaces m_system (and m_shared, when the file has
 * that section) and then notifies the listeners. A save prints m_system and m_shared into
 * m_saveText and hands that text to the storage manager, blocking or not. m_saveInProgress,
 * guarded by m_saveLock, keeps the text unchanged until storage is done with it, and the
 * destructor waits on the same flag. The muted users in the record are passed on to the voice chat
 * host separately, by ApplyMutedUsers.
 */
#include "engine/resource/KyGamePreferencesManager.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <tinyxml2.h>

#include "engine/core/KyEngineXMLParsingUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyStorageManager.h"

namespace
{
namespace Xml = KyEngineXMLParsingUtils;

constexpr uint32_t kMaxTextureQuality = 2;

// Antialiasing level index and the sample count it stands for.
const char* const kSampleCounts[] = {"0", "2", "4", "8", "16"};
// Taken from the table, so reading and writing follow it when an entry is added; valid levels are
// now 0 to 4. Files hold the words, not the indices, but m_antialiasingLevel is an index into this
// table.
constexpr uint32_t kSampleCountCount = sizeof(kSampleCounts) / sizeof(kSampleCounts[0]);

// Goes through a local bool because the record keeps its flags as uint8_t. A param that cannot be
// extracted leaves the field as it was, which in a fresh record is the default.
void ReadFlag(uint8_t& field, const tinyxml2::XMLElement* param)
{
    bool value = false;
    if (Xml::ExtractParamData(value, param, true))
        field = value ? 1 : 0;
}

// "type" and, for multisampling, "samplecount" children of the antialiasing param.
bool ReadAntialiasing(KySystemPreferences& record, const tinyxml2::XMLElement* param)
{
    // Without a type the record is left untouched and keeps its default antialiasing;
    // ReadDisplayPreferences ignores the result and goes on with the next param.
    const tinyxml2::XMLElement* type = param->FirstChildElement("type");
    if (type == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "type");
        return false;
    }
    // GetText returns null for an element without text, which strcmp must not be given; the empty
    // string ends in the last branch, as "none".
    const char* text = type->GetText() ? type->GetText() : "";
    if (std::strcmp(text, "msaa") == 0)
    {
        // Level 0 stands unless the text equals a table entry exactly: "4" gives level 2, while
        // "3" or a missing samplecount stays at 0.
        uint32_t level = 0;
        const tinyxml2::XMLElement* count = param->FirstChildElement("samplecount");
        const char* countText = (count && count->GetText()) ? count->GetText() : "";
        for (uint32_t i = 0; i < kSampleCountCount; ++i)
            if (std::strcmp(countText, kSampleCounts[i]) == 0)
                level = i;
        record.m_antialiasingLevel = level;
        // Multisampling with no samples counts as antialiasing off, so mode 1 is always paired
        // with a level of at least 1 after a load.
        record.m_antialiasingMode = level == 0 ? 0 : 1;
    }
    else if (std::strcmp(text, "fxaa") == 0)
    {
        record.m_antialiasingMode = 2;
        record.m_antialiasingLevel = 0;
    }
    else
    {
        // "none", and any word this build does not know.
        record.m_antialiasingMode = 0;
        record.m_antialiasingLevel = 0;
    }
    return true;
}

// The inverse of ReadAntialiasing: mode 1 is written as "msaa" with a sample count, mode 2 as
// "fxaa" and any other value as "none". The last two need no count, since reading them sets the
// level to 0.
bool WriteAntialiasing(const KySystemPreferences& record, tinyxml2::XMLElement* param)
{
    tinyxml2::XMLDocument* document = param->GetDocument();
    tinyxml2::XMLElement* type = document->NewElement("type");
    if (type == nullptr)
        return false;
    param->InsertEndChild(type);
    if (record.m_antialiasingMode == 1)
    {
        type->SetText("msaa");
        tinyxml2::XMLElement* count = document->NewElement("samplecount");
        if (count == nullptr)
            return false;
        param->InsertEndChild(count);
        // A level past the table would index out of bounds, so it is written as "0"; a level of 9
        // with mode 1 therefore comes back from the next load as antialiasing off.
        const uint32_t level = record.m_antialiasingLevel < kSampleCountCount ? record.m_antialiasingLevel : 0;
        count->SetText(kSampleCounts[level]);
    }
    else
    {
        type->SetText(record.m_antialiasingMode == 2 ? "fxaa" : "none");
    }
    return true;
}
}  // namespace

KyGamePreferencesManager::KyGamePreferencesManager() { BuildSharedRules(); }

// Polls once a millisecond. The instance test ends the wait when there is no storage manager, as
// the loop would otherwise depend on a completion to clear the flag.
KyGamePreferencesManager::~KyGamePreferencesManager()
{
    // The storage thread still reads the text of an asynchronous save and
    // calls back into this object: wait for it.
    while (IsSaveInProgress() && KyStorageManager::GetInstance() != nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag is cleared on the storage thread, so it is read under the lock. The lock is held only
// for the read, which lets ClearSaveState take it between two polls of the destructor.
bool KyGamePreferencesManager::IsSaveInProgress()
{
    KyScopedLock lock(m_saveLock);
    return m_saveInProgress != 0;
}

// On false, m_system keeps its earlier values. m_systemFileUnreadable records why: a file that was
// not found leaves it clear, while one that could not be read or parsed sets it.
bool KyGamePreferencesManager::LoadSystemPreferences()
{
    KyStorageManager* storage = KyStorageManager::GetInstance();
    if (storage == nullptr)
        return false;
    KyStringFixed<0> path;
    path.Format("%s\\%s", kSaveFolder, kSystemFileName);
    KyStorageLoadOptions options;
    options.m_text = 1;
    KyStorageLoadResult result;
    const bool served = storage->LoadBlocking(nullptr, path.CStr(), kStorageLocationUserData, &options, &result);
    // Two separate answers are needed here: whether the request was served at all, and whether the
    // served load ended with the data.
    if (!served || result.m_status != kStorageStatusDone)
    {
        storage->FreeLoadResult(&result);
        KyLog(kLogWarning, g_logChannelDefault, "KyGamePreferencesManager::LoadSystemPreferences",
              "System preferences not found.");
        // A file that is there but could not be read is kept from being replaced at shutdown.
        m_systemFileUnreadable = served && result.m_status != kStorageStatusNotFound;
        return false;
    }
    // SaveSystemPreferences writes the terminator as part of the file, so the last byte must be
    // zero: a text of 100 characters is a file of 101 bytes with a zero at index 100. A file cut
    // short fails this test and is never handed to the parser.
    const bool terminated = result.m_data != nullptr && result.m_size > 0 && result.m_data[result.m_size - 1] == 0;
    if (terminated &&
        LoadSystemPreferencesXMLFromBuffer(reinterpret_cast<const char*>(result.m_data), result.m_size))
    {
        // The result is freed on each path after the load, and only once parsing is over, because
        // the parser reads straight from its data.
        storage->FreeLoadResult(&result);
        m_systemFileUnreadable = false;
        return true;
    }
    storage->FreeLoadResult(&result);
    // Reached for any content that was refused, including a well-formed file with a different
    // version number.
    m_systemFileUnreadable = true;
    KyLog(kLogError, g_logChannelDefault, "KyGamePreferencesManager::LoadSystemPreferences",
          "Unable to parse system preferences.xml");
    return false;
}

// length counts the terminator. A length of 1 passes the first check but leaves an empty document,
// which the parser rejects. m_system and m_shared change only after the root tag and the version
// have been accepted.
bool KyGamePreferencesManager::LoadSystemPreferencesXMLFromBuffer(const char* text, int32_t length)
{
    static const char* const kFunction = "KyGamePreferencesManager::LoadSystemPreferencesXMLFromBuffer";
    if (text == nullptr || length < 1)
        return false;
    tinyxml2::XMLDocument document;
    // The terminator is not part of the document.
    if (document.Parse(text, size_t(length - 1)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse preferences file");
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("preferences");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find %s tag in preferences", "preferences");
        return false;
    }
    // A root without the attribute counts as version 0. Only an exact match is accepted: files
    // with a lower or higher number are skipped whole, not converted, so changing kFileVersion
    // makes existing files fail to load.
    const int32_t version = root->IntAttribute("version", 0);
    if (version != kFileVersion)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Version mismatch: found %d, expected %d. Skipping preferences.", version, kFileVersion);
        return false;
    }
    if (!LoadSystemPreferencesFromXML(root))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load preferences");
        return false;
    }
    return true;
}

// Walks the param children and matches each type by hash, so their order in the file does not
// matter. Unknown types are skipped, a repeated type overwrites the earlier value, and a null
// element leaves the record at its defaults.
void KyGamePreferencesManager::ReadDisplayPreferences(KySystemPreferences& record, const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return;
    // These names must stay the same as those in SaveSystemPreferencesToXML; a name changed on one
    // side only would be written but ignored at the next load.
    static const KyHash kTextureQuality("texturequality");
    static const KyHash kFullscreen("windowisfullscreen");
    static const KyHash kWindowMode("windowiswindowmode");
    static const KyHash kWindowX("windowx");
    static const KyHash kWindowY("windowy");
    static const KyHash kWindowWidth("windowwidth");
    static const KyHash kWindowHeight("windowheight");
    static const KyHash kFullscreenWidth("windowfullscreenwidth");
    static const KyHash kFullscreenHeight("windowfullscreenheight");
    static const KyHash kRefreshRate("windowfullscreenrefreshrate");
    static const KyHash kVsync("windowvsync");
    static const KyHash kAntialiasing("antialiasing");
    static const KyHash kMaxFrameRate("maxframerate");
    static const KyHash kDepthOfField("dof");
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
    {
        KyHash type;
        if (!Xml::ExtractParamType(type, param))
            continue;
        if (type == kTextureQuality)
        {
            // The value is extracted straight into the record and then limited, so 5 in the file
            // becomes 2. The limit is checked only when the extraction succeeded.
            if (Xml::ExtractParamData(record.m_textureQuality, param, true) &&
                record.m_textureQuality > kMaxTextureQuality)
                record.m_textureQuality = kMaxTextureQuality;
        }
        else if (type == kFullscreen)
            ReadFlag(record.m_windowIsFullscreen, param);
        else if (type == kWindowMode)
            ReadFlag(record.m_windowIsWindowMode, param);
        else if (type == kWindowX)
            Xml::ExtractParamData(record.m_windowX, param, true);
        else if (type == kWindowY)
            Xml::ExtractParamData(record.m_windowY, param, true);
        else if (type == kWindowWidth)
            Xml::ExtractParamData(record.m_windowWidth, param, true);
        else if (type == kWindowHeight)
            Xml::ExtractParamData(record.m_windowHeight, param, true);
        else if (type == kFullscreenWidth)
            Xml::ExtractParamData(record.m_windowFullscreenWidth, param, true);
        else if (type == kFullscreenHeight)
            Xml::ExtractParamData(record.m_windowFullscreenHeight, param, true);
        else if (type == kRefreshRate)
            Xml::ExtractParamData(record.m_windowFullscreenRefreshRate, param, true);
        else if (type == kVsync)
            ReadFlag(record.m_windowVsync, param);
        else if (type == kAntialiasing)
            ReadAntialiasing(record, param);
        else if (type == kMaxFrameRate)
            Xml::ExtractParamData(record.m_maxFrameRate, param, true);
        else if (type == kDepthOfField)
            ReadFlag(record.m_depthOfField, param);
    }
}

// Works like ReadDisplayPreferences on the audio section; with a null element both settings keep
// their defaults.
void KyGamePreferencesManager::ReadAudioPreferences(KySystemPreferences& record, const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return;
    static const KyHash kOutputDevice("outputdevice");
    static const KyHash kMasterVolume("mastervolume");
    for (const tinyxml2::XMLElement* param = element->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
    {
        KyHash type;
        if (!Xml::ExtractParamType(type, param))
            continue;
        // An empty device name is not written by the save, so a missing param here simply means
        // the default.
        if (type == kOutputDevice)
            Xml::ExtractParamData(record.m_outputDevice, param, true);
        else if (type == kMasterVolume)
            Xml::ExtractParamData(record.m_masterVolume, param, true);
    }
}

// Everything is read into a local record first and moved into m_system at the end, so m_system
// never holds a half-read file. Single params that cannot be read do not fail the load; only a
// null root does.
bool KyGamePreferencesManager::LoadSystemPreferencesFromXML(const tinyxml2::XMLElement* root)
{
    if (root == nullptr)
        return false;
    // Settings missing from the file take their defaults, not the live values.
    KySystemPreferences record;
    ReadDisplayPreferences(record, root->FirstChildElement("display"));
    ReadAudioPreferences(record, root->FirstChildElement("audio"));

    static const KyHash kAdjustedViewport("hasadjustedviewport");
    static const KyHash kSerialPort("ledcontrollerserialport");
    static const KyHash kGpuTestResult("gputestresult");
    static const KyHash kMutedUser("muteduser");
    for (const tinyxml2::XMLElement* param = root->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
    {
        KyHash type;
        if (!Xml::ExtractParamType(type, param))
            continue;
        if (type == kAdjustedViewport)
            ReadFlag(record.m_hasAdjustedViewport, param);
        else if (type == kSerialPort)
            Xml::ExtractParamData(record.m_ledControllerSerialPort, param, true);
        else if (type == kGpuTestResult)
            Xml::ExtractParamData(record.m_gpuTestResult, param, false);
        else if (type == kMutedUser)
        {
            // The file has one param per muted user, and each adds to the set. An id that cannot
            // be extracted is dropped rather than stored as 0.
            uint64_t id = 0;
            if (Xml::ExtractParamValue(id, param, true))
                record.m_mutedUsers.insert(id);
        }
    }

    // Unlike the settings in the record, the shared preferences keep their current values when the
    // file has no such element.
    if (const tinyxml2::XMLElement* shared = root->FirstChildElement("defaultuserpreferences"))
    {
        // The sections that were read are kept even when another is missing
        // (the record is written back whole at the next save); the settings of
        // a missing section take their defaults.
        KyGamePreferences parsed;
        if (!ParsePreferences(shared, &parsed))
            KyLog(kLogWarning, g_logChannelDefault, "KyGamePreferencesManager::LoadSystemPreferencesFromXML",
                  "Shared preferences are incomplete: missing sections take their defaults");
        m_shared = parsed;
    }

    // Listeners are invoked last, when both m_shared and m_system already hold the loaded values.
    m_system = std::move(record);
    m_systemLoadedEvents.Invoke();
    return true;
}

// Builds the tree that LoadSystemPreferencesFromXML reads. The shared preferences come from
// m_shared, not from the record passed in. A section that cannot be created ends the save at once,
// while a failed param is only remembered in the result; on false the tree may be partly filled
// and must be dropped.
bool KyGamePreferencesManager::SaveSystemPreferencesToXML(const KySystemPreferences& record,
                                                          tinyxml2::XMLElement* root)
{
    static const char* const kFunction = "KyGamePreferencesManager::SaveSystemPreferencesToXML";
    if (root == nullptr || root->GetDocument() == nullptr)
        return false;
    tinyxml2::XMLDocument* document = root->GetDocument();

    tinyxml2::XMLElement* display = document->NewElement("display");
    if (display == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create node %s", "display");
        return false;
    }
    root->InsertEndChild(display);
    bool written = Xml::WriteParamValue(display, "texturequality", record.m_textureQuality) != nullptr;
    // The &= does not short-circuit, so the remaining params are still written after one fails.
    // Comparing a flag with 0 yields a bool, the type ReadFlag extracts.
    written &= Xml::WriteParamValue(display, "windowisfullscreen", record.m_windowIsFullscreen != 0) != nullptr;
    written &= Xml::WriteParamValue(display, "windowiswindowmode", record.m_windowIsWindowMode != 0) != nullptr;
    written &= Xml::WriteParamValue(display, "windowx", record.m_windowX) != nullptr;
    written &= Xml::WriteParamValue(display, "windowy", record.m_windowY) != nullptr;
    written &= Xml::WriteParamValue(display, "windowwidth", record.m_windowWidth) != nullptr;
    written &= Xml::WriteParamValue(display, "windowheight", record.m_windowHeight) != nullptr;
    written &= Xml::WriteParamValue(display, "windowfullscreenwidth", record.m_windowFullscreenWidth) != nullptr;
    written &= Xml::WriteParamValue(display, "windowfullscreenheight", record.m_windowFullscreenHeight) != nullptr;
    written &= Xml::WriteParamValue(display, "windowfullscreenrefreshrate", record.m_windowFullscreenRefreshRate) !=
               nullptr;
    written &= Xml::WriteParamValue(display, "windowvsync", record.m_windowVsync != 0) != nullptr;
    // Antialiasing is a param with child elements instead of a single value, so it is created
    // empty and filled by WriteAntialiasing.
    tinyxml2::XMLElement* antialiasing = Xml::CreateParamOfType(display, "antialiasing");
    if (antialiasing == nullptr || !WriteAntialiasing(record, antialiasing))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to save display preferences to XML");
        return false;
    }
    written &= Xml::WriteParamValue(display, "maxframerate", record.m_maxFrameRate) != nullptr;
    written &= Xml::WriteParamValue(display, "dof", record.m_depthOfField != 0) != nullptr;

    tinyxml2::XMLElement* audio = document->NewElement("audio");
    if (audio == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create node %s.", "audio");
        return false;
    }
    root->InsertEndChild(audio);
    if (!record.m_outputDevice.IsEmpty())
        written &= Xml::WriteParamValue(audio, "outputdevice", record.m_outputDevice.CStr()) != nullptr;
    written &= Xml::WriteParamValue(audio, "mastervolume", record.m_masterVolume) != nullptr;

    written &= Xml::WriteParamValue(root, "hasadjustedviewport", record.m_hasAdjustedViewport != 0) != nullptr;
    written &= Xml::WriteParamValue(root, "ledcontrollerserialport", record.m_ledControllerSerialPort.CStr()) !=
               nullptr;
    written &= Xml::WriteParamValue(root, "gputestresult", record.m_gpuTestResult) != nullptr;
    for (uint64_t id : record.m_mutedUsers)
        written &= Xml::WriteParamValue(root, "muteduser", id) != nullptr;

    tinyxml2::XMLElement* shared = document->NewElement("defaultuserpreferences");
    // The order matters: the element is checked for null before it is inserted, and it is part of
    // the tree before the user preferences are written into it.
    if (shared == nullptr || root->InsertEndChild(shared) == nullptr || !WriteUserPreferences(shared, &m_shared))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Error saving default user preferences");
        return false;
    }
    return written;
}

// Reads m_system and m_shared and assigns out only once the whole document has been printed.
// SaveSystemPreferences calls it with m_saveText while holding m_saveLock.
bool KyGamePreferencesManager::SaveSystemPreferencesXMLToString(KyStringFixed<0>& out)
{
    static const char* const kFunction = "KyGamePreferencesManager::SaveSystemPreferencesXMLToString";
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("preferences");
    document.InsertEndChild(root);
    if (!SaveSystemPreferencesToXML(m_system, root))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to save preferences to XML");
        return false;
    }
    // LoadSystemPreferencesXMLFromBuffer compares this attribute with the same constant before it
    // reads any setting.
    root->SetAttribute("version", kFileVersion);
    // With a null file the printer collects the text in memory, where CStr reads it; false selects
    // the indented form over the compact one.
    tinyxml2::XMLPrinter printer(nullptr, false);
    if (!document.Accept(&printer))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Saving profile to string failed");
        return false;
    }
    out = printer.CStr();
    if (out.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to write data to xmlString");
        return false;
    }
    return true;
}

// Ends a save, whether it finished or was refused. Text and flag change under one lock, so a new
// save cannot start printing between the two.
void KyGamePreferencesManager::ClearSaveState()
{
    KyScopedLock lock(m_saveLock);
    m_saveText.Clear();
    m_saveInProgress = 0;
}

// For a non-blocking save, true means only that the request was accepted; the outcome reaches
// OnSystemPreferencesSaved. False also covers a save already under way: the new one is not queued,
// so the caller has to ask again.
bool KyGamePreferencesManager::SaveSystemPreferences(bool blocking)
{
    static const char* const kFunction = "KyGamePreferencesManager::SaveSystemPreferences";
    KyStorageManager* storage = KyStorageManager::GetInstance();
    if (storage == nullptr)
        return false;
    int32_t size = 0;
    {
        // The lock covers the check, the printing and the setting of the flag, so two callers
        // cannot both start a save. It is released before storage is called, because
        // ClearSaveState takes it again when the save ends.
        KyScopedLock lock(m_saveLock);
        if (m_saveInProgress)
            return false;
        if (!SaveSystemPreferencesXMLToString(m_saveText))
        {
            // The flag is not set yet at this point, so clearing the text is enough and a later
            // save can start.
            m_saveText.Clear();
            KyLog(kLogError, g_logChannelDefault, kFunction, "Unable to create system preferences xml");
            return false;
        }
        // The storage thread reads the text while the save runs: no second
        // save may print over it until this one is done.
        m_saveInProgress = 1;
        size = m_saveText.Length() + 1;  // the terminator is written too
    }
    KyStringFixed<0> path;
    path.Format("%s\\%s", kSaveFolder, kSystemFileName);
    KyStorageSaveOptions options;
    options.m_text = 1;

    if (!blocking)
    {
        KyStorageSaveCallbacks callbacks;
        callbacks.Add(&KyGamePreferencesManager::OnSystemPreferencesSaved, this);
        // m_saveText must stay unchanged until the callback has run, as storage is given a pointer
        // to it. A non-zero return is treated as a refusal, and the state is cleared here; a flag
        // left set would block later saves and hold up the destructor.
        if (storage->RequestSave(nullptr, m_saveText.CStr(), size, path.CStr(), kStorageLocationUserData, &options,
                                 callbacks) != 0)
        {
            ClearSaveState();
            return false;
        }
        return true;
    }

    KyStorageResult result;
    const bool served = storage->SaveBlocking(nullptr, m_saveText.CStr(), size, path.CStr(), kStorageLocationUserData,
                                              &options, &result);
    // Cleared before the result is examined, so that a failed write can be tried again. The text
    // is no longer needed once SaveBlocking has returned.
    ClearSaveState();
    // Served is not saved: the status tells whether the file was written.
    if (!served || result.m_status != kStorageStatusDone)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to save system preferences (status %d)",
              served ? result.m_status : kStorageStatusFailed);
        return false;
    }
    // The file now holds text written from m_system, so the earlier reason to keep it from being
    // replaced is gone.
    m_systemFileUnreadable = false;
    return true;
}

// Runs on the storage thread with the manager passed as self. A missing result counts as a
// failure, which is only logged. ClearSaveState comes last because a destructor waiting on the
// flag may go on as soon as it drops, and self must not be used after that.
void KyGamePreferencesManager::OnSystemPreferencesSaved(void* self, KyStorageResult* result)
{
    KyGamePreferencesManager* manager = static_cast<KyGamePreferencesManager*>(self);
    if (result == nullptr || result->m_status != kStorageStatusDone)
        KyLog(kLogError, g_logChannelDefault, "KyGamePreferencesManager::OnSystemPreferencesSaved",
              "Failed to save system preferences (status %d)", result ? result->m_status : kStorageStatusFailed);
    manager->ClearSaveState();
}

bool KyGamePreferencesManager::IsUserMuted(uint64_t onlineId) const
{
    return m_system.m_mutedUsers.find(onlineId) != m_system.m_mutedUsers.end();
}

// Mutes the remote players found in the muted set, in one pass for each period in which voice chat
// is available. Losing the host or voice chat resets the flag, so the pass runs again once they
// are back; until then further calls return early.
void KyGamePreferencesManager::ApplyMutedUsers()
{
    if (m_host == nullptr || !m_host->IsVoiceChatAvailable())
    {
        m_mutingApplied = 0;
        return;
    }
    if (m_mutingApplied)
        return;
    const int32_t count = m_host->GetNumUserSlots();
    for (int32_t index = 0; index < count; ++index)
    {
        KyGameUserBase* user = m_host->GetActiveGameUser(index);
        if (user == nullptr)
            continue;
        uint64_t onlineId = 0;
        // Starts as true so that a player is muted only when the host has explicitly reported it
        // as remote.
        bool isLocal = true;
        if (m_host->GetNetworkPlayer(user, onlineId, isLocal) && !isLocal && IsUserMuted(onlineId))
            m_host->SetPlayerMuting(onlineId, true);
    }
    // Set even when no player matched, since it marks the pass as done and not that someone was
    // muted.
    m_mutingApplied = 1;
}
