/*
 * Mounts a size-limited tmpfs over a temporary folder for the object's lifetime; the destructor
 * body detaches it before the folder member is removed.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

SmallDisk::SmallDisk(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) problem_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

bool SmallDisk::fill() const {
    const int fd = ::open(file(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    ssize_t wrote = 0;
    // A short write near the end is not yet proof of a full disk, so writing goes on until a call
    // returns 0 or fails.
    while ((wrote = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = wrote < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}
