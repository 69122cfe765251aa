#pragma once
// Puts other read limits in force for the life of the object and the old ones back after, so that
// tests can reach a limit with small files.

#include "parsing/KeltoReadLimits.h"

class ScopedReadLimits {
public:
    explicit ScopedReadLimits(const KeltoReadLimits& limits) : mOld(KeltoReadLimits::Current()) {
        KeltoReadLimits::Set(limits);
    }
    ~ScopedReadLimits() { KeltoReadLimits::Set(mOld); }
    ScopedReadLimits(const ScopedReadLimits&) = delete;
    ScopedReadLimits& operator=(const ScopedReadLimits&) = delete;

private:
    KeltoReadLimits mOld;
};
