// The application on a simulated bus and a fast clock, with a small firmware
// package, a locale of the test's choosing, a private runtime directory and a
// single-instance lock of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "updater/app/UiStrings.h"
#include "updater/app/UpdaterApp.h"
#include "devicelib/Clock.h"
#include "devicesim/SimulatedBus.h"
#include "tools/fwbuild/FwBuild.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/MessageLoop.h"
#include "updater/ui/tests/FlowTestSupport.h"

namespace oskiva::test {

// A text of the program in `language` as its windows show it.
inline std::string Shown(UiLanguage language, int textId) { return AsShown(LoadUiString(language, textId)); }

class AppTest : public ::testing::Test {
protected:
    // Fast enough that a whole update takes a fraction of a second, slow
    // enough that the device's reply time-outs (5 s, so 100 ms) hold on a
    // loaded machine.
    static constexpr double kSpeed = 50;

    void SetUp() override {
        runtimeDir_ = MakeTemporaryDirectory();
        ASSERT_FALSE(runtimeDir_.empty());
        environment_["XDG_RUNTIME_DIR"] = runtimeDir_.string();
        environment_["LANG"] = "en_US.UTF-8";
    }

    void TearDown() override {
        app_.reset();
        if (IsQuitPosted()) {
            RunMessageLoop();  // a test that stopped early leaves no quit behind
        }
        std::filesystem::remove_all(runtimeDir_);
    }

    // A new directory of this test alone, private to the user; empty on failure.
    static std::filesystem::path MakeTemporaryDirectory() {
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate = base / ("oskiva-app-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                return candidate;
            }
        }
        return {};
    }

    UpdaterAppSetup AppSetup() {
        UpdaterAppSetup setup;
        setup.discovery = &bus_;
        setup.clock = &clock_;
        setup.package = package_;
        setup.environment = Environment();
        setup.instanceName = InstanceName();
        return setup;
    }

    // The test's environment, as it stands when a variable is looked up.
    EnvironmentLookup Environment() const {
        return [this](const char* name) -> const char* {
            const auto it = environment_.find(name);
            return it == environment_.end() ? nullptr : it->second.c_str();
        };
    }

    // The single-instance lock of this test alone.
    std::string InstanceName() const { return "oskiva-app-test-" + runtimeDir_.filename().string(); }

    // Starts the application and accepts the licence; the main window then
    // watches for the device.
    CMainDlg& StartAccepted() {
        const WhenModal accept(IsLicence, AcceptLicence);
        app_ = std::make_unique<CUpdaterApp>(AppSetup());
        EXPECT_TRUE(app_->InitInstance());
        EXPECT_TRUE(accept.Ran());
        return *app_->MainWindow();
    }

    // Starts it and waits for the device to have been read (status 4000).
    CMainDlg& StartReady() {
        CMainDlg& window = StartAccepted();
        EXPECT_TRUE(WaitUntil([&] { return window.StatusId() == kReadyStatus; }));
        return window;
    }

    sim::SimulatedDevice& Plug(const std::array<std::string, 4>& versions = {"1.08", "1.08", "1.08", "1.08"}) {
        sim::DeviceOptions options;
        options.versions = versions;
        options.delays.leave = Clock::Ms(300);  // answers before it resets and leaves the bus
        return bus_.Attach(options);
    }

    static void Click(CMainDlg& window, int controlId) { window.ClickItem(controlId); }

    // A text of the program as its windows show it.
    std::string Text(int id) const { return AsShown(LoadUiString(app_->Language(), id)); }

    static constexpr int kReadyStatus = 4000;

    ScaledClock clock_{kSpeed};
    sim::SimulatedBus bus_{clock_};
    fwbuild::Bytes packageBytes_ = fwbuild::BuildSamplePackage(fwbuild::kSmallSampleLayout);
    std::optional<std::span<const std::uint8_t>> package_ = std::span<const std::uint8_t>(packageBytes_);
    std::map<std::string, std::string> environment_;
    std::filesystem::path runtimeDir_;
    std::unique_ptr<CUpdaterApp> app_;
};

}  // namespace oskiva::test
