/*
 * Converts nanosecond Unix times to the DOS form: local time, seconds cut to an even number, valid
 * for years 1980 to 2107. Both conversions first floor to whole seconds, so a time before 1970
 * rounds toward the past.
 */
#include "execute/dos_time.h"

namespace korvu::execute {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

// Floor division: FloorDiv(-1, 2) is -1, where plain -1 / 2 gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::tm DosLocalTime(int64_t ns) {
  const std::time_t seconds = static_cast<std::time_t>(FloorDiv(ns, kNsPerSecond));
  std::tm local{};
  // A failed conversion leaves an all-zero tm (year 1900), which HasDosForm rejects.
  if (localtime_r(&seconds, &local) == nullptr) local = std::tm{};
  local.tm_sec -= local.tm_sec % 2;
  return local;
}

bool HasDosForm(const std::tm& local) {
  const int year = local.tm_year + 1900;
  return year >= 1980 && year <= 2107;
}

bool IsDosZeroDate(const std::tm& local) {
  return local.tm_year == 80 && local.tm_mon == 0 && local.tm_mday == 1 && local.tm_hour == 0 &&
         local.tm_min == 0 && local.tm_sec == 0;
}

int64_t DosRoundNs(int64_t ns) {
  const int64_t seconds = FloorDiv(ns, kNsPerSecond);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  const int64_t offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  const int64_t local_seconds = seconds + offset;
  // Evenness is judged on local seconds: with offset 3600 and seconds 7, local is 3607 (odd), so
  // the result is 6 s.
  return (seconds - (local_seconds - FloorDiv(local_seconds, 2) * 2)) * kNsPerSecond;
}

}  // namespace korvu::execute
