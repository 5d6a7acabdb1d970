#include "cad/automation/command_runs.h"

namespace varnoth::cad {

namespace {
thread_local int underWay[UnderWay::kKinds] = {};
}  // namespace

UnderWay::UnderWay(What what) : what_(what) { ++underWay[what_]; }
UnderWay::~UnderWay() { --underWay[what_]; }
bool UnderWay::any(What what) { return underWay[what] > 0; }

}  // namespace varnoth::cad
