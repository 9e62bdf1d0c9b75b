#include "updater/control/DeviceCommApp.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "updater/control/tests/TestSupport.h"
#include "updater/control/DeviceSession.h"
#include "updater/control/PostedMessageQueue.h"
#include "devicesim/SimulatedBus.h"

namespace oskiva {
namespace {

using test::Eventually;

constexpr WindowHandle kMainWindow = 7;

class RecordingPoster final : public MessagePoster {
public:
    bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(PostedMessage{window, message, wParam, lParam});
        return true;
    }
    std::vector<PostedMessage> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<PostedMessage> messages_;
};

class DeviceCommAppTest : public ::testing::Test {
protected:
    std::uint64_t Requests() const { return device_.GetCounters().requests; }
    std::string VersionOf(std::int32_t type, int& result) {
        std::array<char, 5> output{'x', 'x', 'x', 'x', 'x'};
        result = connection_.GetVersion(type, output);
        return std::string(output.data(), output.size());
    }

    ScaledClock clock_{100};
    sim::SimulatedBus bus_{clock_};
    sim::SimulatedDevice& device_ = bus_.Attach();
    RecordingPoster poster_;
    CDeviceCommApp connection_{bus_, poster_, kMainWindow, clock_};
};

TEST_F(DeviceCommAppTest, OpenKeepsTheChannelItHasAndCloseIsAlwaysZero) {
    EXPECT_EQ(connection_.Close(), 0);  // closed: nothing to do
    EXPECT_FALSE(connection_.IsReady());

    EXPECT_EQ(connection_.Open(CHANNEL_UPDATE), 0);  // the device is in normal mode
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_FALSE(connection_.IsReady());

    ASSERT_EQ(connection_.Open(CHANNEL_NORMAL), 1);
    EXPECT_TRUE(connection_.IsReady());
    EXPECT_EQ(connection_.Open(CHANNEL_NORMAL), 0);  // a second open keeps the first channel
    int result = -1;
    EXPECT_EQ(VersionOf(1, result), std::string("1.08\0", 5));
    EXPECT_EQ(result, VERSION_OK);

    EXPECT_EQ(connection_.Close(), 0);
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_TRUE(connection_.IsReady());  // the window clears it, not Close
    EXPECT_EQ(connection_.Execute(REQ_GET_VERSION), RES_NO_CHANNEL);
}

TEST_F(DeviceCommAppTest, GetVersionFoldsEveryFailureInto19Or255) {
    int result = -1;
    const std::uint64_t before = Requests();
    VersionOf(0, result);  // closed
    EXPECT_EQ(result, VERSION_FAILED);
    EXPECT_EQ(Requests(), before);

    ASSERT_EQ(connection_.Open(CHANNEL_NORMAL), 1);
    VersionOf(4, result);  // no such type: nothing is sent
    EXPECT_EQ(result, VERSION_FAILED);
    VersionOf(-1, result);
    EXPECT_EQ(result, VERSION_FAILED);
    EXPECT_EQ(Requests(), before);

    device_.AnswerBusy(1);
    VersionOf(2, result);
    EXPECT_EQ(result, VERSION_RETRY);
    device_.InjectFault(sim::CODE_VERSION, sim::Fault::ErrorStatus, 1, sim::STATUS_BAD_ARGUMENT);
    VersionOf(2, result);
    EXPECT_EQ(result, VERSION_FAILED);
    EXPECT_EQ(Requests(), before + 2);

    // The busy answer belonged to the channel: once closed, the object does
    // not ask to be asked again.
    device_.AnswerBusy(1);
    VersionOf(2, result);
    ASSERT_EQ(result, VERSION_RETRY);
    connection_.Close();
    VersionOf(2, result);
    EXPECT_EQ(result, VERSION_FAILED);
}

TEST_F(DeviceCommAppTest, GetVersionGivesFourCharactersAndANul) {
    device_.SetVersion(3, "2.345-beta");
    ASSERT_EQ(connection_.Open(CHANNEL_NORMAL), 1);
    int result = -1;
    EXPECT_EQ(VersionOf(3, result), std::string("2.34\0", 5));
    EXPECT_EQ(result, VERSION_OK);
}

TEST_F(DeviceCommAppTest, DeviceEventsArePostedToTheMainWindow) {
    ASSERT_EQ(connection_.Open(CHANNEL_NORMAL), 1);
    device_.Unplug();
    ASSERT_TRUE(Eventually([&] { return !poster_.Messages().empty(); }));
    const PostedMessage message = poster_.Messages().front();
    EXPECT_EQ(message.window, kMainWindow);
    EXPECT_EQ(message.message, WM_DEVICE_NOTIFY);
    EXPECT_EQ(message.wParam, static_cast<std::uintptr_t>(EVENT_DEVICE_LOST));
    EXPECT_EQ(message.lParam, 0);
}

TEST_F(DeviceCommAppTest, TheSessionFollowsTheReportedState) {
    EXPECT_EQ(FollowDeviceState(connection_, DETECT_NORMAL), SessionChange::Opened);
    EXPECT_EQ(FollowDeviceState(connection_, DETECT_NORMAL), SessionChange::Unchanged);
    EXPECT_TRUE(connection_.IsReady());
    EXPECT_EQ(FollowDeviceState(connection_, DETECT_NONE), SessionChange::Closed);
    EXPECT_FALSE(connection_.IsOpen());
    EXPECT_FALSE(connection_.IsReady());
    EXPECT_EQ(FollowDeviceState(connection_, DETECT_UPDATE), SessionChange::Unchanged);  // not in update mode
}

}  // namespace
}  // namespace oskiva
