// The survey's document: built and written on the resource creator's worker,
// either to the survey cache in the user data folder or to the object store.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "engine/core/KyLog.h"
#include "engine/core/KyUtilTime.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "game/menus/KySurveyMenu.h"
#include "platform/http/KyNetworkUploader.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/PlatformHttpRequest.h"

namespace
{
constexpr int32_t kPollMs = 33;
constexpr size_t kNameLimit = 255;

// Turns "a b:c" into "a-b_c", since colons are not allowed in Windows file names; a null date
// gives an empty stamp.
std::string DateStamp(const char* date)
{
    std::string stamp = date != nullptr ? date : "";
    for (char& c : stamp)
        c = c == ' ' ? '-' : c == ':' ? '_' : c;
    return stamp;
}

std::string FormName(const char* prefix, const char* date, const char* sessionId)
{
    std::string name = prefix + DateStamp(date) + "-" + (sessionId != nullptr ? sessionId : "") + ".xml";
    // The cut takes the end of the name, ".xml" first. Both prefixes have 20 characters, so with a
    // 32-digit session id, the dash and the ending, 57 are taken and 198 are left for the date.
    if (name.size() > kNameLimit)
        name.resize(kNameLimit);
    return name;
}
}  // namespace

// One survey's write. The cancel flag is the job's own, so a cancelled write
// cannot leave a flag behind that stops the next survey's upload.
class KySurveyMenu::SurveyWriter : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Takes the results by value: the worker reads this copy while the menu may change or go away.
    SurveyWriter(KySurveyMenu* menu, Results results, bool upload)
        : m_menu(menu), m_results(std::move(results)), m_upload(upload)
    {
    }

    void Create(const char*) override
    {
        KyStringFixed<64> localTime;
        KyUtilTime::ConvertPosixTimeToLocalDateTimeString(localTime, std::time(nullptr));
        const std::string document = BuildDocument(m_results, localTime.CStr());
        if (m_upload)
            WriteToNetwork(m_results.sessionId.c_str(), document);
        else
            WriteToFile(m_results.sessionId.c_str(), document);
    }

    void OnCreated(const char*) override
    {
        // Null after Detach, when the menu has let go of the job. Otherwise the menu's pointer is
        // cleared here, so that IsWriterRunning turns false and nobody cancels a finished job.
        if (m_menu != nullptr)
            m_menu->m_writer = nullptr;
    }

    bool RequestCancel() override
    {
        // Only raises the flag; the upload's wait loop is what looks at it. A write to the cache
        // file does not check it and runs to its end.
        m_cancel.exchange(true);
        return true;
    }
    bool IsCancelable() const override { return true; }
    void Detach() { m_menu = nullptr; }

    void WriteToFile(const char* sessionId, const std::string& document)
    {
        KyStringFixed<64> now;
        KyUtilTime::GetCurrentUtcDateTimeString(now);
        const std::string name = MakeCacheFileName(now.CStr(), sessionId);
        KyStorageManager* storage = KyStorageManager::GetInstance();
        KyStorageResult result;
        if (storage == nullptr || !storage->SaveBlocking(nullptr, document.data(), int32_t(document.size()),
                                                         name.c_str(), kStorageLocationUserData, nullptr, &result))
        {
            KyLog(kLogError, g_logChannelDefault, "KySurveyMenu::SurveyWriter::WriteToFile",
                  "Failed to save survey data to %s", name.c_str());
            return;
        }
        // A true return from SaveBlocking is not enough: the status in the result must also say
        // done, so both are checked and logged alike.
        if (result.m_status != kStorageStatusDone)
            KyLog(kLogError, g_logChannelDefault, "KySurveyMenu::SurveyWriter::WriteToFile",
                  "Failed to save survey data to %s", name.c_str());
    }

    void WriteToNetwork(const char* sessionId, const std::string& document)
    {
        static constexpr const char* kFunction = "KySurveyMenu::SurveyWriter::WriteToNetwork";
        KyStringFixed<64> now;
        KyUtilTime::GetCurrentUtcDateTimeString(now);
        const std::string key = MakeUploadKey(now.CStr(), sessionId);
        // The deployment's endpoint, filled right before the request; without
        // one nothing is sent (and nothing of it is logged).
        KyS3Settings settings;
        KyS3Settings::InitUploadEndpoint(settings);
        if (!settings.IsConfigured())
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "No object store is configured: the survey is not sent");
            return;
        }
        PlatformHttpRequest* request = KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(
            settings, key.c_str(), "text/xml", document.data(), int32_t(document.size()));
        if (request == nullptr)
            return;
        // Blocks the worker until the request is idle, which also holds the menu in its save
        // state, as that waits for the queue. A cancel is noticed after the current 33 ms sleep;
        // the loop then still waits for the request to become idle before the response is read and
        // the request destroyed.
        while (!request->IsIdle())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            if (m_cancel.load())
                request->Cancel();
        }
        PlatformHttpResponse response;
        // Just status 200 counts as sent; another status, or a response that cannot be read, is
        // logged as a failure. The menu is not told, so the survey ends the same way in both
        // cases.
        if (request->ReadResponse(response) && response.m_statusCode == 200)
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully sent survey response file");
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to send survey response file");
        PlatformHttpRequest::Destroy(request);
    }

private:
    KySurveyMenu* m_menu;
    Results m_results;
    bool m_upload;
    std::atomic<bool> m_cancel{false};
};

void KySurveyMenu::ReleaseWriter()
{
    if (m_writer != nullptr)
    {
        // Detached first, so that OnCreated finds no menu to report to when the job ends later.
        m_writer->Detach();
        m_writer->RequestCancel();
        m_writer = nullptr;
    }
}

void KySurveyMenu::CancelWriter()
{
    // Keeps the link, unlike ReleaseWriter: the job still reports to the menu, and IsWriterRunning
    // stays true until it does.
    if (m_writer != nullptr)
        m_writer->RequestCancel();
}

bool KySurveyMenu::QueueWriter(const Results& results, bool upload)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    if (creator == nullptr)
        return false;
    auto* writer = new SurveyWriter(this, results, upload);
    // Stored before the task is queued. If the job ended before a later assignment, OnCreated
    // would have cleared the pointer too early and the menu would keep one to a finished job.
    m_writer = writer;
    if (!creator->QueueTask(creator->GetDefaultQueue(), writer, ""))
    {
        // A refused job will not call OnCreated, so the pointer is cleared here.
        m_writer = nullptr;
        return false;
    }
    return true;
}

const char* KySurveyMenu::DifficultyName(uint32_t category)
{
    switch (category)
    {
    case 0: return "easy";
    case 1: return "default";
    case 2: return "insane";
    default: return "unknown";
    }
}

std::string KySurveyMenu::MakeCacheFileName(const char* utcDate, const char* sessionId)
{
    return FormName("cache\\survey\\survey-", utcDate, sessionId);
}

std::string KySurveyMenu::MakeUploadKey(const char* utcDate, const char* sessionId)
{
    return FormName("opal3/survey/survey-", utcDate, sessionId);
}

// Uses nothing but its arguments, so the worker can call it without touching the menu. The session
// id and the local time go in unescaped and must hold no markup characters such as '<' or '&'.
std::string KySurveyMenu::BuildDocument(const Results& results, const char* localTime)
{
    std::string document;
    document.reserve(16384);
    char line[160];
    document += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results>\n  <version>1</version>\n";
    document += "  <metricssession>" + results.sessionId + "</metricssession>\n";
    document += std::string("  <localtime>") + (localTime != nullptr ? localTime : "") + "</localtime>\n";
    std::snprintf(line, sizeof(line), "  <surveyseconds>%f</surveyseconds>\n", double(results.surveySeconds));
    document += line;
    document += std::string("  <difficultycategory>") + DifficultyName(results.difficultyCategory) +
                "</difficultycategory>\n  <answers>\n";
    for (size_t i = 0; i < results.answers.size(); ++i)
    {
        // An entry has 99 fixed characters; with up to 10 for the index and 11 for the answer it
        // comes to 120, which fits the 160 of the line buffer. Longer tags need a new count, as
        // snprintf would cut the entry short and break the XML.
        std::snprintf(line, sizeof(line),
                      "    <answer>\n      <questionindex>%u</questionindex>\n      <answerindex>%d</answerindex>\n"
                      "    </answer>\n",
                      unsigned(i), results.answers[i]);
        document += line;
    }
    document += "  </answers>\n</results>\n";
    return document;
}
