// The growth of a tool's peak resident memory since it started, for the
// mutation run's memory check.
#pragma once

#include <sys/resource.h>

// Peak resident memory so far, in kilobytes.
inline long PeakKilobytes()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
