#pragma once
// An X server of its own for a window test: Xvfb on a display number it picks itself, DISPLAY
// pointed at it while the object lives. `problem()` says why there is none.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tavo::testing {

class VirtualDisplay {
  public:
    VirtualDisplay() {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            problem_ = "no pipe for Xvfb";
            return;
        }
        server_ = fork();
        if (server_ == 0) {
            close(pipe_ends[0]);
            std::string fd = std::to_string(pipe_ends[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipe_ends[0]);
        if (server_ < 0 || number.empty()) {
            problem_ = "Xvfb cannot start (is it installed? scripts/deps.sh installs it)";
            stop();
            return;
        }
        if (const char* previous = std::getenv("DISPLAY")) {
            previous_ = previous;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
    }
    ~VirtualDisplay() {
        if (problem_.empty()) {
            previous_.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", previous_.c_str(), 1);
        }
        stop();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& problem() const { return problem_; }

  private:
    void stop() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = -1;
        }
    }
    pid_t server_ = -1;
    std::string problem_;
    std::string previous_;
};

}  // namespace tavo::testing
