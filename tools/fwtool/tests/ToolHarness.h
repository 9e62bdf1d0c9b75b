// Runs oskiva-fwtool in-process against a fast simulated device and keeps
// what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/fwtool/FwTool.h"
#include "devicesim/SimulatedDevice.h"
#include "tools/fwbuild/FwBuild.h"

namespace oskiva::fwtool::test {

// A fast clock keeps a whole update well under a second of real time.
inline constexpr double kTestSpeed = 100.0;

class StringSink final : public TextSink {
public:
    void Write(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ += text;
        if (onWrite_) onWrite_(text);
    }
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void OnWrite(std::function<void(std::string_view)> hook) { onWrite_ = std::move(hook); }

private:
    mutable std::mutex mutex_;
    std::string text_;
    std::function<void(std::string_view)> onWrite_;
};

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    nlohmann::json Json() const { return nlohmann::json::parse(out); }
    // Lines of a stream that start with `prefix`.
    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }
};

class ToolTest : public ::testing::Test {
protected:
    ToolTest() {
        environment_.language = UiLanguage::English;
        environment_.simulateSpeed = kTestSpeed;
        environment_.interrupted = &interrupted_;
    }

    ToolRun Run(const std::vector<std::string>& args) {
        StringSink out;
        StringSink err;
        if (onOut_) out.OnWrite(onOut_);
        environment_.out = &out;
        environment_.err = &err;
        ToolRun run;
        run.exitCode = RunFwTool(args, environment_);
        run.out = out.Text();
        run.err = err.Text();
        return run;
    }

    ~ToolTest() override {
        std::error_code ignored;
        if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, ignored);
    }

    // A file in the test's own temporary directory, which no other process
    // shares (the same test may run at once in another build).
    std::string TempPath(const std::string& name) {
        if (tempDir_.empty()) tempDir_ = MakeTempDir();
        return (tempDir_ / name).string();
    }

    // A package of the sample's shape, small enough for a quick recording.
    std::string SmallPackage(const std::string& name, std::uint64_t seed = 0) {
        std::vector<fwbuild::Bytes> images;
        for (const ImageType type : {IMAGE_TYPE_NORMAL, IMAGE_TYPE_DSPBOOT, IMAGE_TYPE_DSPMAIN}) {
            auto image = fwbuild::SampleImageRecipe(type, 2048);
            if (seed != 0) image.body = fwbuild::PseudoRandomBytes(2048, seed + static_cast<std::uint64_t>(type));
            images.push_back(fwbuild::BuildImage(image));
        }
        return WriteFile(name, fwbuild::BuildPackage(images));
    }

    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    ToolEnvironment environment_;
    std::atomic<bool> interrupted_{false};
    std::function<void(std::string_view)> onOut_;

private:
    // A directory no other test has: created, not found (create_directory
    // says false for a name that exists), under a name no other run picks.
    static std::filesystem::path MakeTempDir() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto path = std::filesystem::path(::testing::TempDir()) / ("fwtool-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(path, error)) return path;
        }
        ADD_FAILURE() << "no temporary directory";
        return {};
    }

    std::filesystem::path tempDir_;
};

}  // namespace oskiva::fwtool::test
