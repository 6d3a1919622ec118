// fontconfig keeps its process-wide configuration until exit on purpose, and so does the D-Bus
// library the window system's start-up opens; the leak checker of the sanitizer build is told
// so, and checks everything else. libheif's AV1 decoder plugin leaves a block of libdav1d's
// unreleased when a damaged AVIF fails part-way (found by fuzz_heif; our handles are all freed),
// and the HEVC encoder the image tests write their HEIC pictures with keeps blocks of its own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libdav1d.so\n"
           "leak:libx265.so\n";
}

// The list of suppressions used is not printed at exit: the programs' standard error is read by
// their callers (JSON progress lines) and must hold only what the program says.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
