#include "engine/core/KyUtilTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <mutex>

#include "engine/core/KyLog.h"

namespace
{
// "%X" of the C locale is "%H:%M:%S"; spelling it out keeps the text independent
// of whatever locale the process runs in.
constexpr const char* kDateTimeFormat = "%Y-%m-%d %H:%M:%S";

// Set while this thread reports a formatting failure. The report goes through the
// log, whose line builder formats the current time again; should that fail too,
// the nested failure stays silent instead of recursing without end.
thread_local bool t_reportingFormatFailure = false;

void ReportFormatFailure(const char* function)
{
    if (t_reportingFormatFailure)
        return;
    t_reportingFormatFailure = true;
    KyLog(kLogError, g_logChannelDefault, function, "failed to format time");
    t_reportingFormatFailure = false;
}

bool FormatTm(const struct tm* parts, KyStringFixed<64>& out)
{
    if (parts == nullptr)
        return false;
    char buffer[64];
    const size_t length = strftime(buffer, sizeof(buffer), kDateTimeFormat, parts);
    if (length == 0)
        return false;
    out.Reserve(static_cast<int32_t>(length));
    out.AssignChars(buffer, static_cast<int32_t>(length));
    return true;
}

// The user's locale and the short date form chosen for it, looked up once.
struct ShortDateForm
{
    locale_t locale = static_cast<locale_t>(0);
    // "%x" is the locale's own short date; it stands until the locale is read.
    const char* format = "%x";
};

const ShortDateForm& GetShortDateForm()
{
    static ShortDateForm s_form;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (user == static_cast<locale_t>(0))
            user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        s_form.locale = user;
        if (user == static_cast<locale_t>(0))
            return;
        // A POSIX locale has one short date form, which is also its default.
        // nl_langinfo_l's text lives as long as the locale, which is never freed.
        const char* userFormat = nl_langinfo_l(D_FMT, user);
        if (userFormat != nullptr && userFormat[0] != 0)
            s_form.format = KyUtilTime::ChooseShortDateForm(&userFormat, 1, userFormat);
    });
    return s_form;
}
}

namespace KyUtilTime
{
void ConvertPosixTimeToLocalDateTimeString(KyStringFixed<64>& out, time_t time)
{
    struct tm parts;
    if (!FormatTm(localtime_r(&time, &parts), out))
    {
        out.Clear();
        ReportFormatFailure("KyUtilTime::ConvertPosixTimeToLocalDateTimeString");
    }
}

void ConvertPosixTimeToUtcDateTimeString(KyStringFixed<64>& out, time_t time)
{
    struct tm parts;
    if (!FormatTm(gmtime_r(&time, &parts), out))
    {
        out.Clear();
        ReportFormatFailure("KyUtilTime::ConvertPosixTimeToUtcDateTimeString");
    }
}

void GetCurrentLocalDateTimeString(KyStringFixed<64>& out)
{
    ConvertPosixTimeToLocalDateTimeString(out, ::time(nullptr));
}

void GetCurrentUtcDateTimeString(KyStringFixed<64>& out)
{
    ConvertPosixTimeToUtcDateTimeString(out, ::time(nullptr));
}

void SplitPosixTime(time_t time, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second)
{
    struct tm parts;
    if (localtime_r(&time, &parts) == nullptr)
        return;
    year = parts.tm_year + 1900;
    month = parts.tm_mon;
    day = parts.tm_mday;
    hour = parts.tm_hour;
    minute = parts.tm_min;
    second = parts.tm_sec;
}

const char* ChooseShortDateForm(const char* const* forms, int32_t count, const char* defaultForm)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const char* form = forms[i];
        if (form != nullptr && strstr(form, "%y") != nullptr && strstr(form, "%Y") == nullptr)
            return form;
    }
    return defaultForm;
}

void FormatLocalShortDate(time_t time, KyStringFixed<64>& out)
{
    out.Clear();
    struct tm parts;
    if (localtime_r(&time, &parts) == nullptr)
        return;
    const ShortDateForm& form = GetShortDateForm();
    char buffer[256];
    size_t length = 0;
    if (form.locale != static_cast<locale_t>(0))
        length = strftime_l(buffer, sizeof(buffer), form.format, &parts, form.locale);
    else
        length = strftime(buffer, sizeof(buffer), form.format, &parts);
    if (length == 0)
        return;
    out.Reserve(static_cast<int32_t>(length));
    out.AssignChars(buffer, static_cast<int32_t>(length));
}
}
