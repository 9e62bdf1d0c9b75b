// One running instance per user: an exclusive lock on a file named
// "Oskiva-FW-UPDATER-MUTEX" in the user's runtime directory. The system
// releases the lock when the process ends, however it ends, so a crashed
// instance never keeps the next one from starting. Free of Qt.
#pragma once

#include <string>

#include "updater/app/UiLanguage.h"

namespace oskiva {

inline constexpr const char* kSingleInstanceLockName = "Oskiva-FW-UPDATER-MUTEX";

// Where the lock file lives: $XDG_RUNTIME_DIR when it is an absolute path
// (private to the user), else the shared temporary directory, where the
// file's name carries the user id.
std::string SingleInstanceLockPath(const EnvironmentLookup& getEnvironment);

class SingleInstanceLock {
public:
    enum class Outcome {
        Acquired,       // this process holds the lock now
        HeldElsewhere,  // another process (or another lock object) holds it
        Failed,         // the lock file cannot be opened or locked
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock at `path` without waiting. A file that is a symbolic
    // link or belongs to another user is not used (Failed).
    Outcome Acquire(const std::string& path);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace oskiva
