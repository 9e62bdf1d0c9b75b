// Whole transfers into the simulated device: the embedded sample package, and
// a small image cut off at every frame.
#include <gtest/gtest.h>

#include "devicesim/tests/SimSupport.h"
#include "updater/firmware/Package.h"
#include "tools/fwbuild/FwBuild.h"
#include "updater/res/Resources.h"

namespace oskiva::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace test;

void RecordProgress(std::int32_t percent, std::intptr_t user) {
    reinterpret_cast<std::vector<int>*>(user)->push_back(percent);
}

TEST(EndToEnd, EverySampleImageArrivesByteIdentical) {
    const auto package = res::FindResource(res::kTypeBinary, res::kFirmwarePackageId);
    ASSERT_TRUE(package.has_value());
    const PackageWalk walk = WalkFirmwarePackage(*package);
    ASSERT_TRUE(walk.AllOk());
    ASSERT_FALSE(walk.images.empty());

    ScaledClock clock(500.0);
    SimulatedBus bus(clock);
    SimulatedDevice& device = bus.Attach();
    EventLog events;

    auto channel = DeviceChannel::Create(bus, CHANNEL_NORMAL, events.Callback());
    ASSERT_NE(channel, nullptr);
    const std::array<std::string, 4> before = sim::DeviceOptions{}.versions;
    for (int type = 0; type < 4; ++type) EXPECT_EQ(GetVersion(*channel, type), before[static_cast<std::size_t>(type)]);
    ASSERT_EQ(SetMode(*channel, 0), RES_OK);
    channel->Close();
    ASSERT_TRUE(WaitForDetect(bus, DETECT_UPDATE));

    channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, events.Callback());
    ASSERT_NE(channel, nullptr);
    std::array<Bytes, 4> sent;
    std::array<std::string, 4> versions = before;
    for (const PackageImage& image : walk.images) {
        const Bytes bytes(package->begin() + static_cast<std::ptrdiff_t>(image.offset),
                          package->begin() + static_cast<std::ptrdiff_t>(image.offset + image.totalLength));
        std::vector<int> progress;
        ASSERT_EQ(TransferImage(*channel, bytes, RecordProgress, reinterpret_cast<std::intptr_t>(&progress)), RES_OK)
            << "type " << image.type;
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 21);
        EXPECT_EQ(progress.back(), 100);
        sent[image.type] = bytes;
        versions[image.type] = image.headerVersion;
    }
    ASSERT_EQ(SetMode(*channel, 1), RES_OK);
    channel->Close();
    ASSERT_TRUE(WaitForDetect(bus, DETECT_NORMAL));

    channel = DeviceChannel::Create(bus, CHANNEL_NORMAL, events.Callback());
    ASSERT_NE(channel, nullptr);
    for (int type = 0; type < 4; ++type) EXPECT_EQ(GetVersion(*channel, type), versions[type]) << type;
    channel->Close();
    const auto held = device.Images();
    for (int type = 0; type < 4; ++type) EXPECT_TRUE(held[type] == sent[type]) << "type " << type;
    EXPECT_EQ(device.GetCounters().setInfo, walk.images.size());
}

// Cut off after every number of frames in either direction, a transfer ends
// with a failure status every time (never a hang), and the device comes back
// in update mode holding only the image it had stored before.
TEST(EndToEnd, UnplugAtEveryFrameOfASmallImageFailsCleanly) {
    ScaledClock clock(200.0);
    SimulatedBus bus(clock);
    DeviceOptions options;
    options.mode = Mode::Update;
    SimulatedDevice& device = bus.Attach(options);

    const Bytes stored = fwbuild::BuildSampleImage(IMAGE_TYPE_NORMAL, 1000);
    const Bytes image = fwbuild::BuildSampleImage(IMAGE_TYPE_NORMAL, 1024);  // 1,072 bytes
    {
        auto channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, nullptr);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(TransferImage(*channel, stored), RES_OK);
    }
    // FU_SETINFO 1 frame, FU_FWLOAD of 1,086 bytes 18 frames, FU_WRITEFW 1 frame;
    // three one-frame replies.
    struct Direction {
        FrameDirection direction;
        int frames;
    };
    for (const Direction d : {Direction{FrameDirection::ToDevice, 20}, Direction{FrameDirection::FromDevice, 3}}) {
        for (int n = 0; n <= d.frames; ++n) {
            SCOPED_TRACE("direction " + std::to_string(static_cast<int>(d.direction)) + ", frames " +
                         std::to_string(n));
            ASSERT_TRUE(WaitForDetect(bus, DETECT_UPDATE));
            auto channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, nullptr);
            ASSERT_NE(channel, nullptr);
            device.UnplugAfterFrames(d.direction, n, Ms(100));
            testing::internal::CaptureStdout();
            const std::int32_t result = TransferImage(*channel, image);
            const std::string line = testing::internal::GetCapturedStdout();
            channel->Close();
            if (n == d.frames) {
                EXPECT_EQ(result, RES_OK);  // every frame got through
                device.ClearFaults();
                EXPECT_EQ(device.Image(1), image);
                continue;
            }
            EXPECT_TRUE(result == RES_LOAD_FAILED || result == RES_WRITE_FAILED) << StatusName(result);
            EXPECT_NE(line.find("error : send or receive error."), std::string::npos) << line;
            ASSERT_TRUE(WaitForDetect(bus, DETECT_UPDATE));
            EXPECT_EQ(device.CurrentMode(), Mode::Update);
            // Only a completed image is stored: cut off before the reply of the
            // last FU_WRITEFW, the device holds the new image without saying so.
            const bool storedNew = d.direction == FrameDirection::FromDevice && n == 2;
            EXPECT_TRUE(device.Image(1) == (storedNew ? image : stored));
        }
        // Back to the stored image for the next direction.
        auto channel = DeviceChannel::Create(bus, CHANNEL_UPDATE, nullptr);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(TransferImage(*channel, stored), RES_OK);
    }
}

}  // namespace
}  // namespace oskiva::sim
