// The report form's report: the form's texts and a snapshot of the running
// game, written as one CSV line and put to the object store by a job on the
// resource creator's worker; the outcome prompts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyUtilTime.h"
#include "engine/core/KyUuid.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyLevelStateRecords.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyFeedbackMenu.h"
#include "game/menus/KyFeedbackMenuItems.h"
#include "game/menus/KyGameMenuItemPrompt.h"
#include "game/online/KyMetricsManager.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "platform/http/KyNetworkUploader.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/PlatformHttpRequest.h"

namespace
{
// Pause between two looks at a running request. A cancel is passed on at the same pace, so it can
// take about this long to reach the request.
constexpr int32_t kPollMs = 33;
constexpr int32_t kOutcomePromptKind = 5;
constexpr size_t kKeyLimit = 255;

// A missing box or a box without text counts as an empty text, so FillReport() needs no checks of
// its own.
const char* BoxText(const KyMenuItemTextInput* box) { return box != nullptr && box->GetText() != nullptr ? box->GetText() : ""; }
}  // namespace

// The upload of one report. Its cancel flag is its own: a cancelled upload
// cannot leave a flag behind that stops the next report.
class KyFeedbackMenu::FeedbackWriter : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The report and the build stamp are kept by value, so the worker reads nothing of the form or
    // the game while the player goes on. The menu is only borrowed, until Detach().
    FeedbackWriter(KyFeedbackMenu* menu, const Report& report, std::string buildStamp)
        : m_menu(menu), m_report(report), m_buildStamp(std::move(buildStamp))
    {
    }

    // Just the result is kept here. What it means for the menu waits for OnCreated().
    void Create(const char*) override { m_success = Upload(); }

    // After Detach() the result is dropped. Otherwise the menu's pointer to this job is cleared
    // before a prompt is shown, so neither CancelUpload() nor the menu's destructor reaches for a
    // finished job.
    void OnCreated(const char*) override
    {
        KyFeedbackMenu* menu = m_menu;
        if (menu == nullptr)
            return;
        menu->m_writer = nullptr;
        if (menu->m_menus == nullptr)
            return;
        if (m_success)
            menu->ShowSubmittedPrompt();
        else
            menu->ShowSubmitFailedPrompt();
    }

    bool RequestCancel() override
    {
        // Only raises the flag; the request belongs to Upload(), whose wait loop reads the flag
        // and does the cancelling. The flag is atomic because the two sides may be on different
        // threads.
        m_cancel.exchange(true);
        return true;
    }
    bool IsCancelable() const override { return true; }
    // The menu goes before the job ends: the job finishes without it.
    void Detach() { m_menu = nullptr; }

private:
    // Runs from the report to the store's answer and blocks its thread until then. Each step that
    // fails returns false, which OnCreated() turns into the failure prompt, so a store that is not
    // configured ends there as well.
    bool Upload()
    {
        static constexpr const char* kFunction = "KyFeedbackMenu::FeedbackWriter::Create";
        const std::string line = BuildFeedbackLine(m_report, m_buildStamp.c_str());
        KyUuid uuid;
        if (!uuid.Create())
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create the report's id");
            return false;
        }
        // The time alone would give two reports of the same moment the same key; the fresh id next
        // to it keeps them apart.
        KyStringFixed<64> now;
        KyUtilTime::GetCurrentUtcDateTimeString(now);
        const std::string key = MakeUploadKey(now.CStr(), uuid.ToString().CStr());
        // The deployment's endpoint, filled right before the request; without
        // one nothing is sent (and nothing of it is logged).
        KyS3Settings settings;
        KyS3Settings::InitUploadEndpoint(settings);
        if (!settings.IsConfigured())
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "No object store is configured: the report is not sent");
            return false;
        }
        // The line and the key are locals of this function, which does not return before the
        // request is idle, so the body stays alive for as long as it is being sent.
        PlatformHttpRequest* request = KyNetworkUploader::GetInstance()->CreateAndSendUploadS3Request(
            settings, key.c_str(), "text/csv", line.data(), int32_t(line.size()));
        if (request == nullptr)
            return false;
        // Leaves only once the request is idle, even after a cancel, so it is not destroyed below
        // while still at work. A cancel may be passed on in several passes. One raised before the
        // request was made is seen in the first pass.
        while (!request->IsIdle())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            if (m_cancel.load())
                request->Cancel();
        }
        PlatformHttpResponse response;
        // The status is looked at only if the response could be read. Exactly 200 counts as sent;
        // any other status, 204 for instance, is a failure.
        const bool ok = request->ReadResponse(response) && response.m_statusCode == 200;
        // The request is this function's to destroy, after the response has been read and whether
        // or not the upload went well.
        PlatformHttpRequest::Destroy(request);
        return ok;
    }

    KyFeedbackMenu* m_menu;
    Report m_report;
    std::string m_buildStamp;
    std::atomic<bool> m_cancel{false};
    bool m_success = false;
};

// The job can outlive the menu. It is detached first, so that its OnCreated() finds no menu to
// call, and then cancelled, so that it does not wait out the whole upload. The job itself is not
// deleted here.
KyFeedbackMenu::~KyFeedbackMenu()
{
    if (m_writer != nullptr)
        m_writer->Detach();
    CancelUpload();
    ReleaseFormTexts();
}

// Asks and does not wait. m_writer stays set until the job's OnCreated() clears it, so a second
// call merely raises the same flag again.
void KyFeedbackMenu::CancelUpload()
{
    if (m_writer != nullptr)
        m_writer->RequestCancel();
}

std::string KyFeedbackMenu::MakeUploadKey(const char* date, const char* uuid)
{
    // Spaces and colons are replaced so that the date can stand in an object name: "a b:c" with
    // the id "u1" gives "opal3/feedback/feedback-a-b_c-u1.csv". A null date or id counts as empty.
    std::string stamp = date != nullptr ? date : "";
    for (char& c : stamp)
        c = c == ' ' ? '-' : c == ':' ? '_' : c;
    std::string key = "opal3/feedback/feedback-" + stamp + "-" + (uuid != nullptr ? uuid : "") + ".csv";
    if (key.size() > kKeyLimit)
        key.resize(kKeyLimit);
    return key;
}

namespace
{
// One field: a quote, the value with its quotes doubled, a quote; a comma before
// every field but the first.
void AppendField(std::string& line, const char* value, size_t length)
{
    // An empty line marks the first field. This holds even when the first value is empty, because
    // its two quotes are written all the same.
    if (!line.empty())
        line += ',';
    line += '"';
    const char* end = value + length;
    // Each pass copies up to and including the next quote, adds the second one and goes on behind
    // it: a"b becomes "a""b". Commas and line breaks need no change, since they stand between the
    // outer quotes.
    for (const char* quote; (quote = static_cast<const char*>(std::memchr(value, '"', size_t(end - value)))) != nullptr;
         value = quote + 1)
    {
        line.append(value, size_t(quote + 1 - value));
        line += '"';
    }
    // The rest after the last quote, or the whole value when it holds none.
    line.append(value, size_t(end - value));
    line += '"';
}

void AppendField(std::string& line, const std::string& value) { AppendField(line, value.data(), value.size()); }
void AppendField(std::string& line, const KyStringFixed<64>& value)
{
    AppendField(line, value.CStr(), std::strlen(value.CStr()));
}

void AppendNumber(std::string& line, const char* format, double number)
{
    char text[64];
    const int written = std::snprintf(text, sizeof(text), format, number);
    // snprintf returns the length the full text would have had, which can exceed the buffer. For a
    // text of 100 characters the 63 that were written are taken; a negative result, an error,
    // gives an empty field.
    AppendField(line, text, written > 0 ? std::min(size_t(written), sizeof(text) - 1) : 0);
}
}  // namespace

// The order of the calls is the order of the columns. A value that is empty still gets its field,
// so a report without a relic or a level file does not shift the columns after it.
std::string KyFeedbackMenu::BuildFeedbackLine(const Report& report, const char* buildStamp)
{
    std::string line;
    // Only a first guess to save regrowing; quotes that are doubled or long gun names may still
    // make the string grow.
    line.reserve(256 + std::strlen(report.text.CStr()) + std::strlen(report.line1.CStr()));
    char number[16];
    // The largest 32-bit number, 4294967295, has ten digits, so it fits in the 16 characters and
    // the returned length is the true one.
    int written = std::snprintf(number, sizeof(number), "%u", report.version);
    AppendField(line, number, size_t(written));
    const char* stamp = buildStamp != nullptr ? buildStamp : "";
    AppendField(line, stamp, std::strlen(stamp));
    for (const KyStringFixed<64>* text : {&report.type, &report.category, &report.line1, &report.text, &report.line2})
        AppendField(line, *text);
    written = std::snprintf(number, sizeof(number), "%u", report.game.levelSeed);
    AppendField(line, number, size_t(written));
    AppendField(line, report.game.levelFile);
    for (const std::string& gun : report.game.guns)
        AppendField(line, gun);
    for (const std::string& relic : report.game.relics)
        AppendField(line, relic);
    AppendNumber(line, "%.2f", double(report.game.cameraX));
    AppendNumber(line, "%.2f", double(report.game.cameraY));
    return line;
}

void KyFeedbackMenu::FillGameState(KyGameUserManagerBase* users, GameState& out)
{
    // Starts from defaults, so whatever cannot be read below, for want of a level, a camera or
    // users, is reported with its default value.
    out = GameState();
    KyLevelManagerState level;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The message carries a pointer to the local state, which the subscriber that knows the
        // level fills in. With no entity manager or no answer, level keeps its own defaults.
        KyEntityMessage query(KyHash::Compute("QueryLevelManagerState"));
        query.SetArgument<KyLevelManagerState*>(&level);
        entities->SendMsgToSubscribers(query);
    }
    out.levelSeed = level.levelSeed;
    out.levelFile = level.levelFile.CStr();
    // The camera only means something once a level's section is built.
    if (level.sectionActive && level.sectionReady)
        if (const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera())
        {
            out.cameraX = camera->GetPositionX();
            out.cameraY = camera->GetPositionY();
        }
    if (users == nullptr)
        return;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    int32_t slot = 0;
    // i walks the users and slot the report's places; they part as soon as a user is passed over.
    // If only users 1 and 3 are active and have profiles, they fill slots 0 and 1.
    for (int32_t i = 0; i < users->GetUserCount() && slot < kGearSlots; ++i)
    {
        if (users->GetActiveGameUser(i) == nullptr)
            continue;
        const KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(users, i);
        if (profile == nullptr)
            continue;
        const KyInventory& inventory = profile->GetInventory();
        const KyEquippedItems& equipped = profile->GetEquippedItems();
        const KyInventoryItem* gun = inventory.FindGun(equipped.GetGunId());
        if (gun != nullptr && gun->AsGun() != nullptr)
            out.guns[slot] = gun->AsGun()->name.CStr();
        const KyInventoryItem* relic = inventory.FindRelic(equipped.GetRelicId());
        const char* definition = relic != nullptr && relic->AsRelic() != nullptr && design != nullptr
                                     ? design->FindRelicName(relic->AsRelic()->relicId)
                                     : nullptr;
        if (definition != nullptr)
            out.relics[slot] = definition;
        // The slot moves on even when the user has no gun or relic, so the gun and the relic at
        // one index belong to the same user.
        ++slot;
    }
}

KyFeedbackMenu::Report KyFeedbackMenu::FillReport() const
{
    Report report;
    KyMovieClipObject* form = m_form != nullptr ? m_form->GetClip() : nullptr;
    const KyMovieClipRef choice0 = form != nullptr ? form->GetChildByName("choice0") : KyMovieClipRef();
    // The two report types are frames of one clip: frame 1 is the bug report.
    report.type = choice0.GetCurrentFrame() == 1 ? "bug" : "feedback";
    // A pull-down in which nothing was chosen yields "unknown", as its category is still -1;
    // without a pull-down the field is empty.
    report.category = m_category != nullptr ? m_category->GetCategoryName() : "";
    report.line1 = BoxText(m_lineBox1);
    report.text = BoxText(m_textBox);
    report.line2 = BoxText(m_lineBox2);
    FillGameState(m_users, report.game);
    return report;
}

void KyFeedbackMenu::SubmitReport()
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    if (creator == nullptr)
        return;
    m_submitted = true;
    // The form and the game are read here, at the moment of submitting, and not later by the job.
    auto* writer = new FeedbackWriter(this, FillReport(), KyMetricsManager::GetBuildStamp());
    // Set before the job is queued. OnCreated() clears this pointer, and setting it only
    // afterwards could bring back a pointer to a job that is already done.
    m_writer = writer;
    // A job that was not queued is forgotten, so CancelUpload() and the destructor do not reach
    // for it.
    if (!creator->QueueTask(creator->GetDefaultQueue(), writer, ""))
        m_writer = nullptr;
}

void KyFeedbackMenu::ShowSubmittedPrompt()
{
    const char* lines[] = {"ksiFeedbackSubmitted1", "ksiFeedbackSubmitted2", "ksiFeedbackSubmitted3",
                           "ksiFeedbackSubmitted4"};
    ShowPrompt(lines, KyGameMenuItemPrompt::kButtonsOk, kOutcomePromptKind, &KyFeedbackMenu::OnSubmittedAnswer,
               "KyFeedbackMenu::ShowSubmittedPrompt");
}

void KyFeedbackMenu::ShowSubmitFailedPrompt()
{
    const char* lines[] = {"ksiFeedbackFail1", "ksiFeedbackFail2", "ksiFeedbackFail3", "ksiFeedbackFail4"};
    ShowPrompt(lines, KyGameMenuItemPrompt::kButtonsOk, kOutcomePromptKind, &KyFeedbackMenu::OnFailedAnswer,
               "KyFeedbackMenu::ShowSubmitFailedPrompt");
}

// A report that was sent leaves the form nothing to do, so the answer closes it. OnFailedAnswer()
// below keeps it open instead.
void KyFeedbackMenu::OnSubmittedAnswer(void* self, int32_t) { static_cast<KyFeedbackMenu*>(self)->Close(); }

// The form stays with its texts.
void KyFeedbackMenu::OnFailedAnswer(void*, int32_t) {}
