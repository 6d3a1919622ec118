#pragma once
// Runs a shell command for a test and keeps its exit code and standard output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tavo::testing {

struct CommandResult {
    int exit_code = -1;  // -1 when it could not run or did not exit
    std::string out;
};

inline CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        result.out.append(buffer, got);
    }
    int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tavo::testing
