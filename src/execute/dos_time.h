// The DOS date-time form in which the program compares and sets file
// times: local time, truncated to the even second below, years 1980-2107.
#pragma once

#include <cstdint>
#include <ctime>

namespace korvu::execute {

// Local time of `ns` (nanoseconds since 1970 UTC) truncated to the even
// second below. The calendar fields are filled whatever the year.
std::tm DosLocalTime(int64_t ns);
// True when `local` has a DOS form (year 1980 to 2107).
bool HasDosForm(const std::tm& local);
// True for the DOS zero date, 1980-01-01 00:00:00.
bool IsDosZeroDate(const std::tm& local);
// `ns` rounded down to the even second of local time: the time a file shows
// after it has been set through the DOS form. Works outside the DOS years
// too, and needs no round trip through the calendar (so no daylight-saving
// ambiguity).
int64_t DosRoundNs(int64_t ns);

}  // namespace korvu::execute
