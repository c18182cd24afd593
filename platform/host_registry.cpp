// The front-end of the current run: whom the services hand their waits to, and who watches the
// machine's events.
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
EventObserver gNoObserver;
EventObserver* gObserver = &gNoObserver;

}  // namespace

Frontend& CurrentFrontend() {
  return *gFrontend;
}

EventObserver& CurrentObserver() {
  return *gObserver;
}

void SetCurrentFrontend(Frontend* frontend) {
  gFrontend = frontend != nullptr ? frontend : &gNoFrontend;
  EventObserver* observer = gFrontend->Observer();
  gObserver = observer != nullptr ? observer : &gNoObserver;
}
