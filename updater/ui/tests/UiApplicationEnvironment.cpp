// One application object for the whole test run.
#include <gtest/gtest.h>

#include <memory>

#include "updater/ui/UiApplication.h"

namespace {

class UiApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        application_ = std::make_unique<oskiva::UiApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "oskiva_ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<oskiva::UiApplication> application_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new UiApplicationEnvironment);

}  // namespace
