// The Windows transport and discovery on the HID devices the system shows:
// enumeration, attributes and capabilities, opening, and a read that is
// cancelled while pending. Frame traffic needs a device that speaks the
// protocol and is left to the tests over the fake; these skip where the
// system shows no HID device that can be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "devicelib/transport/WinHidApi.h"
#include "devicelib/transport/WinHidDevice.h"
#include "devicelib/transport/WinHidDiscovery.h"

namespace oskiva {
namespace {

struct Described {
    std::wstring path;
    WinHidInterfaceInfo info;
};

// Every present interface that opens and describes itself, in enumeration order.
std::vector<Described> DescribedInterfaces() {
    std::vector<Described> found;
    for (const auto& path : SystemWinHidApi().InterfacePaths()) {
        const auto hid = SystemWinHidApi().Open(path);
        if (!hid) continue;
        if (const auto info = hid->Describe()) found.push_back({path, *info});
    }
    return found;
}

// The data bytes a discovery asks for to match `reportByteLength`.
std::int32_t DataBytes(std::uint16_t reportByteLength) {
    return reportByteLength == 0 ? 0 : reportByteLength - 1;
}

class SystemHid : public testing::Test {
protected:
    void SetUp() override {
        interfaces_ = DescribedInterfaces();
        if (interfaces_.empty()) GTEST_SKIP() << "the system shows no HID interface that can be opened";
    }
    std::vector<Described> interfaces_;
};

TEST_F(SystemHid, VendorAndProductZeroOpenTheInterfacesInEnumerationOrder) {
    WinHidDiscovery discovery(SystemWinHidApi());
    for (std::size_t index = 0; index < interfaces_.size(); ++index)
        EXPECT_TRUE(discovery.Open(0, 0, 64, 64, static_cast<std::int32_t>(index))) << "index " << index;
    EXPECT_FALSE(discovery.Open(0, 0, 64, 64, static_cast<std::int32_t>(interfaces_.size())));
}

TEST_F(SystemHid, EachInterfaceIsFoundByItsOwnIdsAndLengths) {
    WinHidDiscovery discovery(SystemWinHidApi());
    for (const auto& [path, info] : interfaces_) {
        const std::int32_t input = DataBytes(info.inputReportByteLength);
        const std::int32_t output = DataBytes(info.outputReportByteLength);
        if (info.vendorId == 0 && info.productId == 0) continue;  // would ask for any interface
        if (input > 256 || output > 256) continue;                // longer than a discovery may ask for
        EXPECT_TRUE(discovery.Open(info.vendorId, info.productId, input, output, 0))
            << std::hex << info.vendorId << ":" << info.productId;
        EXPECT_FALSE(discovery.Open(info.vendorId, info.productId, input + 1, output, 0));
    }
}

// Every interface has an address (its USB device's location path, or its own
// device path off USB) that opens an interface again.
TEST_F(SystemHid, EveryInterfaceIsListedWithAnAddressThatOpensIt) {
    WinHidDiscovery discovery(SystemWinHidApi());
    const auto found = discovery.List(0, 0, 64, 64);
    ASSERT_EQ(found.size(), interfaces_.size());
    for (const auto& place : found) {
        EXPECT_FALSE(place.address.empty());
        EXPECT_TRUE(discovery.OpenAt(0, 0, 64, 64, place.address)) << place.address;
    }
}

// Waits on the real overlapped read and cancel events of an interface with
// input reports that nothing sends.
TEST_F(SystemHid, PendingReadEndsOnTheCancelEvent) {
    for (const auto& [path, info] : interfaces_) {
        if (info.inputReportByteLength == 0) continue;
        const auto hid = SystemWinHidApi().Open(path);
        ASSERT_TRUE(hid);
        std::vector<std::uint8_t> buffer(info.inputReportByteLength);
        const IoStart started = hid->BeginRead(buffer);
        if (started != IoStart::Pending) {
            if (started == IoStart::Completed) hid->Result(IoDirection::Read);
            continue;  // this interface had a report waiting or refused the read
        }
        EXPECT_EQ(hid->Wait(IoDirection::Read, 0), IoWait::TimedOut);
        hid->SignalCancel();
        EXPECT_EQ(hid->Wait(IoDirection::Read, 10000), IoWait::Cancelled);
        hid->Abandon(IoDirection::Read);
        EXPECT_FALSE(hid->Result(IoDirection::Read)) << "the abandoned read ended as aborted";
        return;
    }
    GTEST_SKIP() << "no interface with input reports kept a read pending";
}

TEST_F(SystemHid, CancelEndsAReadThroughTheTransport) {
    WinHidDiscovery discovery(SystemWinHidApi());
    for (std::size_t index = 0; index < interfaces_.size(); ++index) {
        if (interfaces_[index].info.inputReportByteLength == 0) continue;
        const auto transport = discovery.Open(0, 0, 0, 0, static_cast<std::int32_t>(index));
        ASSERT_TRUE(transport);
        auto reader = std::async(std::launch::async, [&] {
            Frame frame;
            return transport->ReadReport(frame);
        });
        // Whether the cancel comes before or while the read is pending, the read must end.
        std::this_thread::yield();
        transport->CancelRead();
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(reader.get());
        Frame frame{};
        EXPECT_FALSE(transport->WriteReport(frame, 500));
        return;
    }
    GTEST_SKIP() << "no interface with input reports";
}

}  // namespace
}  // namespace oskiva
