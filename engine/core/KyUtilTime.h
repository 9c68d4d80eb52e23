#pragma once

#include <cstdint>
#include <ctime>

#include "engine/core/KyStringFixed.h"

// Date-time texts and date parts of POSIX times: log time stamps, file names of
// metrics and surveys, ZIP time stamps and the save date shown to the user.
namespace KyUtilTime
{
// "%Y-%m-%d %X" of the time in local time, %X in the C locale (24-hour HH:MM:SS),
// e.g. "2016-05-03 14:07:09". On failure logs "failed to format time" and empties out.
void ConvertPosixTimeToLocalDateTimeString(KyStringFixed<64>& out, time_t time);
// The same in UTC.
void ConvertPosixTimeToUtcDateTimeString(KyStringFixed<64>& out, time_t time);

void GetCurrentLocalDateTimeString(KyStringFixed<64>& out);
void GetCurrentUtcDateTimeString(KyStringFixed<64>& out);

// Local time parts: full year, month 0-11, day of the month 1-31, hour 0-23,
// minute, second. The parts are left unchanged when the time cannot be converted.
void SplitPosixTime(time_t time, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                    int32_t& minute, int32_t& second);

// The date in the user's short date form. The form is chosen once per process
// from the user locale's short date forms (LC_TIME's D_FMT): the first that
// writes a two-digit year; when none does, the locale's default short form as
// it stands, four-digit year and all. The date is formatted in the user
// locale. On failure out is emptied.
void FormatLocalShortDate(time_t time, KyStringFixed<64>& out);

// The choice above among strftime forms: the first that writes a two-digit
// year ("%y" without "%Y"), else defaultForm.
const char* ChooseShortDateForm(const char* const* forms, int32_t count, const char* defaultForm);
}
