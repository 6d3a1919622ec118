#pragma once
// FFmpeg's messages (the x264 encoder's among them) as lines of the running engine's diagnostic
// log, so they show only where that log is shown (`--log`); with no engine running they go to
// standard error as before. Messages below errors are dropped.
namespace tavo {

// Installs the routing; FFmpeg keeps one handler for the whole process, so once is enough.
void route_library_log();

}  // namespace tavo
