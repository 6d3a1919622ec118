#include "cli/interrupt_watch.hpp"

#include <pthread.h>

#include <ctime>

namespace tavo {

InterruptWatch::InterruptWatch() {
    sigemptyset(&watched_);
    sigaddset(&watched_, SIGINT);
    sigaddset(&watched_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
}

InterruptWatch::~InterruptWatch() {
    // A signal that came after the last look is taken here, not delivered on the way out.
    asked();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool InterruptWatch::asked() {
    const timespec now{0, 0};
    while (sigtimedwait(&watched_, nullptr, &now) > 0) {
        asked_ = true;
    }
    return asked_;
}

}  // namespace tavo
