#pragma once

namespace vnt {

// A test hook: VANTREL_FAKE_CLOCK="YYYY-MM-DDTHH:MM:SS[,STEP]" makes the program's clock
// start at that local time and advance STEP milliseconds at every reading (without STEP,
// with the real time). Tests of date-dependent file names use it instead of waiting for a
// minute to turn. Unset or empty: nothing changes. A malformed value is reported on
// standard error and ignored.
void InstallClockFromEnvironment();

}  // namespace vnt
