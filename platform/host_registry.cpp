// The front-end of the current run: whom the services hand their waits to, and who watches the
// machine's events.
#include "platform/private/state.h"

namespace {

// Stands in when no run is going on (a test calling a service on its own): no time passes and
// nothing is presented.
class NoHost : public Host {
 public:
  ProgramTime Wait(const Machine&, const DisplayChanges&, const WaitRequest& w) override {
    return w.untilKey ? w.from : w.until;
  }
  TimeOfDay ReadTimeOfDay() override { return {}; }
};

NoHost gNoHost;
Host* gHost = &gNoHost;
EventObserver gNoObserver;
EventObserver* gObserver = &gNoObserver;

}  // namespace

Host& CurrentHost() {
  return *gHost;
}

EventObserver& CurrentObserver() {
  return *gObserver;
}

void SetCurrentHost(Host* host) {
  gHost = host != nullptr ? host : &gNoHost;
  EventObserver* observer = gHost->Observer();
  gObserver = observer != nullptr ? observer : &gNoObserver;
}
