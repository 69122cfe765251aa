/*
 * Takes the local offset from localtime_r at the whole POSIX second at or before the moment;
 * failure leaves UTC.
 */
#include "platform/Date.h"

#include <cmath>
#include <ctime>

Date Date::FromUTCSeconds(double utcSeconds) {
    const auto posixSeconds = static_cast<time_t>(std::floor(utcSeconds - kSecondsFrom1904To1970));
    std::tm local{};
    const double offsetSeconds = localtime_r(&posixSeconds, &local) ? static_cast<double>(local.tm_gmtoff) : 0.0;
    return Date(utcSeconds + offsetSeconds, offsetSeconds / 3600.0);
}
