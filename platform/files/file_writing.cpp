/*
 * Finds the mount a path lives on, words write errors, renames without overwriting and copies
 * bytes. The rename and the copy hand failures back as errno values, which write_error_message can
 * turn into text, looking up the mount point when the disk is full. Descriptor closes files on
 * early returns, while the copy closes its output explicitly to catch late errors.
 */
#include "platform/files/file_writing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace tavo {

std::filesystem::path mount_point_of(const std::filesystem::path& file) {
    std::error_code ignored;
    // Symbolic links are resolved first, so that climbing by parent_path follows the real folders.
    std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(file, ignored), ignored)
            .parent_path();
    struct stat here {};
    // A folder that is not there yet lives on the mount of the nearest one that is.
    while (stat(folder.c_str(), &here) != 0) {
        if (folder == folder.root_path() || folder.empty()) {
            return "/";
        }
        folder = folder.parent_path();
    }
    // Climbs while the parent is on the same device. With a disk mounted at /mnt/usb and
    // /mnt/usb/new missing, the climb starts at /mnt/usb and stops there, because /mnt has another
    // st_dev.
    while (folder != folder.root_path()) {
        struct stat above {};
        if (stat(folder.parent_path().c_str(), &above) != 0 || above.st_dev != here.st_dev) {
            break;
        }
        folder = folder.parent_path();
    }
    return folder;
}

std::string no_space_message(const std::filesystem::path& file) {
    return "no space left on " + mount_point_of(file).string() + " writing " + file.string();
}

std::string write_error_message(int error, const std::filesystem::path& file) {
    if (error == ENOSPC) {
        return no_space_message(file);
    }
    return "cannot write " + file.string() + ": " + std::strerror(error);
}

int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // link fails with EEXIST when the target exists, so the fallback does not replace it either.
    if (link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    unlink(from.c_str());
    return 0;
}

namespace {

// A descriptor closed when it goes out of scope; close() reports the error of a close that
// matters (the last writes of the file).
class Descriptor {
  public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) {
            ::close(value_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }
    int close() {
        const int result = ::close(value_);
        // Cleared so that the destructor does not close the number again; by then it may belong to
        // another file.
        value_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int value_;
};

}  // namespace

int copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::filesystem::path& failed_on) {
    failed_on = from;
    Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return errno;
    }
    failed_on = to;
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        return errno;
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // failed_on has named the output since its opening, so a read error must switch it
            // back.
            failed_on = from;
            return errno;
        }
        if (got == 0) {
            break;
        }
        // write may take fewer bytes than asked: of 1000 with 600 taken, the next round sends the
        // remaining 400.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += put;
        }
    }
    return out.close();
}

}  // namespace tavo
