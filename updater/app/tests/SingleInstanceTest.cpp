#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "updater/app/SingleInstance.h"

namespace oskiva {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/oskiva-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / kSingleInstanceLockName).string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

TEST_F(SingleInstanceTest, OneHolderAtATime) {
    SingleInstanceLock first;
    SingleInstanceLock second;
    EXPECT_EQ(first.Acquire(path_), SingleInstanceLock::Outcome::Acquired);
    EXPECT_EQ(second.Acquire(path_), SingleInstanceLock::Outcome::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire(path_), SingleInstanceLock::Outcome::Acquired);
}

// Another process holds the lock while it lives; when it ends without
// releasing anything, the lock is free.
TEST_F(SingleInstanceTest, ProcessEndReleasesTheLock) {
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        SingleInstanceLock lock;
        const char held = lock.Acquire(path_) == SingleInstanceLock::Outcome::Acquired ? 'y' : 'n';
        (void)!write(fromChild[1], &held, 1);
        char ignored;
        (void)!read(toChild[0], &ignored, 1);  // until the parent closes its end
        _exit(0);                              // no destructor runs
    }
    close(toChild[0]);
    close(fromChild[1]);
    char held = 0;
    ASSERT_EQ(read(fromChild[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');

    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(path_), SingleInstanceLock::Outcome::HeldElsewhere);
    close(toChild[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(fromChild[0]);
    EXPECT_EQ(lock.Acquire(path_), SingleInstanceLock::Outcome::Acquired);
}

TEST_F(SingleInstanceTest, SymbolicLinkIsNotFollowed) {
    const fs::path target = dir_ / "elsewhere";
    fs::create_symlink(target, path_);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(path_), SingleInstanceLock::Outcome::Failed);
    EXPECT_FALSE(fs::exists(target));
}

TEST(SingleInstancePathTest, RuntimeDirectoryOrPerUserFileInTmp) {
    const std::string perUser = std::string("/tmp/") + kSingleInstanceLockName + "-" + std::to_string(getuid());
    const struct {
        const char* runtimeDir;
        std::string path;
    } cases[] = {
        {"/run/user/1000", std::string("/run/user/1000/") + kSingleInstanceLockName},
        {nullptr, perUser},
        {"", perUser},
        {"relative/dir", perUser},
    };
    for (const auto& c : cases) {
        const EnvironmentLookup lookup = [&](const char* name) -> const char* {
            return std::string(name) == "XDG_RUNTIME_DIR" ? c.runtimeDir : nullptr;
        };
        EXPECT_EQ(SingleInstanceLockPath(lookup), c.path);
    }
}

}  // namespace
}  // namespace oskiva
