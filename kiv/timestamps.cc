/*
 * Converts between Unix seconds and the fixed UTC form YYYY-MM-DDTHH:MM:SSZ, and puts elapsed
 * times into words. parse_timestamp checks layout and field ranges by hand and counts days with
 * days_from_civil, so no time-zone setting takes part. format_timestamp goes the other way with
 * std::chrono calendar types. describe_elapsed renders a difference in its largest whole unit.
 */
#include "timestamps.h"

#include <chrono>
#include <cstdio>

namespace kiv {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm), so that
// no time-zone setting of the machine takes part.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March so the leap day falls at their end; January and February belong
  // to the previous year.
  year -= month <= 2 ? 1 : 0;
  // Floor division into 400-year eras, correct for negative years too.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // March 1 gives 0; January 1 gives (153*10+2)/5 = 306.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Worked: 1970-01-01 becomes year 1969, era 4, year_of_era 369, day_of_year 306, day_of_era
  // 135080; 4*146097 + 135080 = 719468, so the result is 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// No bounds check here: parse_timestamp has already required 20 characters, so every index read is
// in range.
std::optional<unsigned> digits(const std::string& text, std::size_t at, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_timestamp(const std::string& text) {
  // Exactly this layout; fractions, offsets or lowercase letters are rejected. For example,
  // 1970-01-02T00:00:01Z gives 86401.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // February 29 passes only in leap years, and a second of 60 is rejected.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string format_timestamp(std::int64_t unix_seconds) {
  // sys_seconds counts UTC, matching the Z suffix.
  const std::chrono::sys_seconds moment{std::chrono::seconds(unix_seconds)};
  // floor rather than truncation, so a moment before 1970 still gets a time of day between 0 and
  // 86399 seconds.
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::int64_t now_unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string describe_elapsed(std::int64_t seconds) {
  struct Unit {
    std::int64_t length;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
  if (seconds < 0) seconds = 0;  // a stamp slightly in the future: clocks disagree
  // The largest unit that fits, rounded down: 7200 gives "2 hours" and 90 gives "1 minute"; 0
  // reaches the one-second unit and gives "0 seconds".
  for (const Unit& unit : kUnits) {
    if (seconds >= unit.length || unit.length == 1) {
      const std::int64_t count = seconds / unit.length;
      return std::to_string(count) + " " + unit.name + (count == 1 ? "" : "s");
    }
  }
  // Not reached, since the one-second unit always matches.
  return "";
}

}  // namespace kiv
