// The front-end of the current run: whom the services hand their waits and notifications to.
#include "platform/private/state.h"

namespace {

// Stands in when no run is going on (a test calling a service on its own): no time passes and
// nothing is presented.
class NoFrontend : public Frontend {
 public:
  ProgramTime Wait(const Machine&, const DisplayChanges&, const WaitRequest& w) override {
    return w.untilKey ? w.from : w.until;
  }
  TimeOfDay ReadTimeOfDay() override { return {}; }
};

NoFrontend gNoFrontend;
Frontend* gFrontend = &gNoFrontend;

}  // namespace

Frontend& CurrentFrontend() {
  return *gFrontend;
}

void SetCurrentFrontend(Frontend* frontend) {
  gFrontend = frontend != nullptr ? frontend : &gNoFrontend;
}
