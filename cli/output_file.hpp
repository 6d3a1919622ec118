#pragma once
// Where `tavo render` puts the finished video: checked before anything is rendered (a file can
// be made in its folder; an existing one is replaced only when asked), then filled under a
// temporary name beside it and renamed, so the final name never holds half a file.
#include <filesystem>
#include <string>

namespace tavo {

// An output that already exists: replaced with -y, never with -n, refused with neither.
enum class Overwrite { refuse, always, never };

class OutputFile {
  public:
    OutputFile(std::filesystem::path path, Overwrite overwrite);

    // Why the video cannot go there, empty when it can. Makes and removes a file beside it, so
    // the reason is the system's own (permission denied, read-only file system...).
    std::string problem() const;
    // Copies `made` into place; the reason when it could not, the output then left as it was.
    std::string place(const std::filesystem::path& made) const;
    // True for the names of the temporary files made beside an output (".OUT.partial-PID-N").
    static bool is_temporary_name(const std::string& name);

  private:
    std::string exists_problem() const;

    std::filesystem::path path_;
    Overwrite overwrite_;
};

}  // namespace tavo
