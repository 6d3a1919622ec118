#pragma once
// SIGINT and SIGTERM held back while a long run goes on, so that it can stop between frames,
// clean up and say so. The signals are blocked from construction (before any thread is
// started, so every thread inherits that) and taken when asked; the old mask comes back at
// the end.
#include <signal.h>

namespace tavo {

class InterruptWatch {
  public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Whether SIGINT or SIGTERM has come (takes a pending one); stays true once it has.
    bool asked();

  private:
    sigset_t watched_;
    sigset_t previous_;
    bool asked_ = false;
};

}  // namespace tavo
