#pragma once
// A moment together with the zone it is expressed in, as the framework's date holds it:
// TotalSeconds counts the seconds since 1 January 1904, 00:00:00 in the date's own zone, and
// GMTOffset is that zone's offset from UTC in hours. Only what the catalog search needs is here.

class Date {
public:
    // Seconds from 1 January 1904 (UTC) to 1 January 1970 (UTC), the POSIX epoch.
    static constexpr double kSecondsFrom1904To1970 = 2082844800.0;

    Date(double totalSeconds, double gmtOffset) : mTotalSeconds(totalSeconds), mGMTOffset(gmtOffset) {}

    // The moment `utcSeconds` after 1 January 1904, 00:00:00 UTC, expressed in the local zone
    // (with the offset the local zone has at that moment).
    static Date FromUTCSeconds(double utcSeconds);

    double TotalSeconds() const noexcept { return mTotalSeconds; }
    double GMTOffset() const noexcept { return mGMTOffset; }
    // The seconds since 1 January 1904, 00:00:00 UTC: TotalSeconds - GMTOffset x 3600.
    double UTCSeconds() const noexcept { return mTotalSeconds - mGMTOffset * 3600.0; }

private:
    double mTotalSeconds;
    double mGMTOffset;
};
