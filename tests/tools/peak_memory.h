// The growth of a tool's peak resident memory since it started, for the
// mutation run's memory check.
#pragma once

#include <sys/resource.h>

#include <fstream>
#include <string>

// Peak resident memory of this program so far, in kilobytes. VmHWM starts
// anew at exec; getrusage's figure would start from the resident size of the
// parent that forked the tool (a Python script's, say), which hides any
// smaller peak.
inline long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
