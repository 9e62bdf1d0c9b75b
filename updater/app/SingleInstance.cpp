#include "updater/app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace oskiva {

namespace {

constexpr mode_t kLockFileMode = 0600;
constexpr const char* kSharedTemporaryDirectory = "/tmp";

}  // namespace

std::string SingleInstanceLockPath(const EnvironmentLookup& getEnvironment) {
    const char* runtimeDir = getEnvironment("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && runtimeDir[0] == '/') {
        return std::string(runtimeDir) + "/" + kSingleInstanceLockName;
    }
    // A shared directory: another user's file of the same name must not be
    // mistaken for ours.
    return std::string(kSharedTemporaryDirectory) + "/" + kSingleInstanceLockName + "-" +
           std::to_string(getuid());
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::Outcome SingleInstanceLock::Acquire(const std::string& path) {
    Release();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) {
        return Outcome::Failed;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        close(fd);
        return Outcome::Failed;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Outcome::HeldElsewhere : Outcome::Failed;
    }
    fd_ = fd;
    return Outcome::Acquired;
}

void SingleInstanceLock::Release() {
    if (fd_ >= 0) {
        close(fd_);  // closing the only descriptor releases the lock
        fd_ = -1;
    }
}

}  // namespace oskiva
