#pragma once

// A session for the geodesy tests: scripted person, settings and folders in
// a fresh temporary folder, and a drawing host that runs with one new
// drawing open (or, with `running` false, no host at all).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "session_host.h"

namespace varnoth::geodesy::test {

struct GeodesyHost : varnoth::test::SessionHost {
  explicit GeodesyHost(bool running = true) : SessionHost("geodesy", running) {}
};

}  // namespace varnoth::geodesy::test
