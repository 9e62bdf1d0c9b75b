// The Windows transport and discovery over a fake of the Windows HID calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <string>

#include "devicelib/transport/WinHidDevice.h"
#include "devicelib/transport/WinHidDiscovery.h"
#include "devicelib/transport/tests/FakeWinHidApi.h"

namespace oskiva {
namespace {

constexpr std::uint16_t kVendor = 0x1209;
constexpr std::uint16_t kProduct = 0x0001;

WinHidInterfaceInfo Info(std::uint16_t vendor, std::uint16_t product, std::uint16_t inputBytes,
                         std::uint16_t outputBytes, std::optional<std::uint8_t> buttonId = std::nullopt,
                         std::optional<std::uint8_t> valueId = std::nullopt) {
    return {vendor, product, inputBytes, outputBytes, buttonId, valueId};
}

WinHidInterfaceInfo DeviceInfo() { return Info(kVendor, kProduct, 65, 65); }

Frame CountingFrame(std::uint8_t first) {
    Frame frame;
    std::iota(frame.begin(), frame.end(), first);
    return frame;
}

Bytes Report(std::uint8_t reportId, const Frame& frame) {
    Bytes report(1 + frame.size());
    report[0] = reportId;
    std::copy(frame.begin(), frame.end(), report.begin() + 1);
    return report;
}

class WinHid : public testing::Test {
protected:
    // The position in enumeration order of the interface Open picked, or -1.
    // Every other interface must be closed again.
    int Opened(std::int32_t vendor, std::int32_t product, std::int32_t input, std::int32_t output,
               std::int32_t index) {
        const auto transport = discovery_.Open(vendor, product, input, output, index);
        int open = -1;
        for (std::size_t i = 0; i < api_.Interfaces().size(); ++i) {
            if (api_.Interfaces()[i]->OpenHandles() == 0) continue;
            EXPECT_EQ(open, -1) << "more than one interface left open";
            open = static_cast<int>(i);
        }
        EXPECT_EQ(transport != nullptr, open >= 0);
        return open;
    }

    // A transport over a new interface, opened without the discovery.
    std::unique_ptr<WinHidDevice> Device(const WinHidInterfaceInfo& info) {
        api_.Add(info);
        return std::make_unique<WinHidDevice>(std::make_unique<FakeHidInterface>(api_.Interfaces().back()), info);
    }
    FakeHid& LastHid() { return *api_.Interfaces().back(); }

    FakeWinHidApi api_;
    WinHidDiscovery discovery_{api_};
};

TEST_F(WinHid, IndexPicksAmongMatchesInEnumerationOrder) {
    api_.Add(DeviceInfo());
    api_.Add(Info(kVendor, 0x0002, 65, 65));           // other product
    api_.Add(Info(0x046D, kProduct, 65, 65));          // other vendor
    api_.Add(Info(kVendor, kProduct, 33, 65));         // other lengths
    api_.Add(DeviceInfo(), /*opens=*/false);           // cannot be opened
    api_.Add(std::nullopt);                            // cannot be described
    api_.Add(DeviceInfo());
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 0), 0);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 1), 6);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 2), -1);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, -1), -1);
}

// A device node chain as Windows builds it for a HID collection of a USB
// device's interface 2: the interface's node, the USB device's, the root hub's.
std::vector<WinDeviceNode> CompositeChain(const std::wstring& port) {
    return {{L"USB\\VID_1209&PID_0001&MI_02\\7&1A2B3C4D&0&0002", port + L"#USBMI(2)"},
            {L"USB\\VID_1209&PID_0001\\SER1", port},
            {L"USB\\ROOT_HUB30\\4&2F3E1D&0&0", L"PCIROOT(0)#PCI(1400)#USBROOT(0)"}};
}

TEST_F(WinHid, AddressIsTheLocationPathOfTheUsbDeviceAboveTheInterface) {
    const std::wstring port = L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)";
    struct Case {
        const char* what;
        std::vector<WinDeviceNode> ancestors;
        std::string expected;  // empty: the interface's own device path
    };
    const Case cases[] = {
        {"interface of a composite device", CompositeChain(port), "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"},
        {"single-interface device, lower case",
         {{L"usb\\vid_1209&pid_0002\\6&11&0&3", L"PCIROOT(0)#USB(4)"}, {L"USB\\ROOT_HUB30\\4&2F", L"PCIROOT(0)"}},
         "PCIROOT(0)#USB(4)"},
        {"control character in the path", {{L"USB\\VID_1209&PID_0001\\X", L"USB(1)\x1b[2J"}}, "USB(1)?[2J"},
        {"not on USB", {{L"ROOT\\VHF\\0000", L""}, {L"HTREE\\ROOT\\0", L""}}, ""},
        {"USB device without a location path", {{L"USB\\VID_1209&PID_0001\\X", L""}}, ""},
        {"only a USB interface node", {{L"USB\\VID_1209&PID_0001&MI_00\\X", L"USB(1)#USBMI(0)"}}, ""},
        {"no node above", {}, ""},
    };
    for (const auto& c : cases) {
        FakeWinHidApi api;
        FakeHid& hid = api.Add(DeviceInfo());
        hid.ancestors = c.ancestors;
        const auto found = WinHidDiscovery(api).List(kVendor, kProduct, 64, 64);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].address, c.expected.empty() ? std::string("\\\\?\\hid#fake#0") : c.expected) << c.what;
    }
}

TEST_F(WinHid, ListsAddressesAndSerialsInOpenOrderAndOpensByAddressAcrossAModeSwitch) {
    const std::wstring portA = L"PCIROOT(0)#USBROOT(0)#USB(2)";
    const std::wstring portB = L"PCIROOT(0)#USBROOT(0)#USB(4)";
    FakeHid& first = api_.Add(DeviceInfo());
    first.ancestors = CompositeChain(portA);
    first.serialNumber = L"SER1";
    api_.Add(Info(0x046D, kProduct, 65, 65)).ancestors = CompositeChain(L"PCIROOT(0)#USBROOT(0)#USB(9)");
    FakeHid& second = api_.Add(DeviceInfo());
    second.ancestors = CompositeChain(portB);
    // Control characters and a broken surrogate shown as '?', the rest as UTF-8.
    second.serialNumber = {L'A', 0x01, 0xE9, 0xD83D, 0xDE00, 0xDC00, L'\n', L'Z', 0, L'X'};
    // The device at port A as it comes back in update mode: another product id,
    // a node of its own, the same port.
    FakeHid& switched = api_.Add(Info(kVendor, 0x0002, 65, 65));
    switched.ancestors = {{L"USB\\VID_1209&PID_0002\\7&99&0&2", portA}};

    const std::vector<FoundInterface> expected = {{"PCIROOT(0)#USBROOT(0)#USB(2)", "SER1"},
                                                  {"PCIROOT(0)#USBROOT(0)#USB(4)", "A?\xC3\xA9\xF0\x9F\x98\x80??Z"}};
    EXPECT_EQ(discovery_.List(kVendor, kProduct, 64, 64), expected);
    EXPECT_TRUE(discovery_.List(kVendor, kProduct, 32, 64).empty());
    for (const auto& hid : api_.Interfaces()) EXPECT_EQ(hid->OpenHandles(), 0) << "List leaves nothing open";

    const auto openedAt = [&](std::uint16_t product, const std::string& address) {
        const auto transport = discovery_.OpenAt(kVendor, product, 64, 64, address);
        int open = -1;
        for (std::size_t i = 0; i < api_.Interfaces().size(); ++i)
            if (api_.Interfaces()[i]->OpenHandles() > 0) open = static_cast<int>(i);
        EXPECT_EQ(transport != nullptr, open >= 0);
        return open;
    };
    EXPECT_EQ(openedAt(kProduct, "PCIROOT(0)#USBROOT(0)#USB(4)"), 2);
    EXPECT_EQ(openedAt(kProduct, "PCIROOT(0)#USBROOT(0)#USB(2)"), 0);
    EXPECT_EQ(openedAt(0x0002, "PCIROOT(0)#USBROOT(0)#USB(2)"), 3);
    EXPECT_EQ(openedAt(0x0002, "PCIROOT(0)#USBROOT(0)#USB(4)"), -1);
    EXPECT_EQ(openedAt(kProduct, "PCIROOT(0)#USBROOT(0)#USB(9)"), -1) << "another vendor's device";
    EXPECT_EQ(openedAt(kProduct, ""), -1);
}

TEST_F(WinHid, LengthsAreDataBytesAndTheInterfaceCountsTheReportIdByte) {
    struct Case {
        std::uint16_t inputBytes, outputBytes;  // the interface's, with the ID byte
        std::int32_t input, output;             // asked for
        bool matches;
    };
    const Case cases[] = {
        {65, 65, 64, 64, true},   {65, 65, 63, 64, false},  {65, 65, 65, 64, false},  {65, 65, 64, 0, false},
        {0, 65, 0, 64, true},     {0, 65, 64, 64, false},   {1, 65, 0, 64, false},    {65, 65, -1, 64, false},
        {257, 65, 256, 64, true}, {258, 65, 257, 64, false}, {65, 258, 64, 257, false},
    };
    for (const auto& c : cases) {
        FakeWinHidApi api;
        api.Add(Info(kVendor, kProduct, c.inputBytes, c.outputBytes));
        const bool found = WinHidDiscovery(api).Open(kVendor, kProduct, c.input, c.output, 0) != nullptr;
        EXPECT_EQ(found, c.matches) << "interface " << c.inputBytes << "/" << c.outputBytes << ", asked "
                                    << c.input << "/" << c.output;
    }
}

TEST_F(WinHid, VendorAndProductZeroTakeEveryInterfaceThatOpensAndIsDescribed) {
    api_.Add(DeviceInfo(), /*opens=*/false);
    api_.Add(std::nullopt);
    api_.Add(Info(0x845E, 0x0001, 9, 0));
    api_.Add(DeviceInfo());
    EXPECT_EQ(Opened(0, 0, 64, 64, 0), 2);
    EXPECT_EQ(Opened(0, 0, 0, 0, 1), 3);
    EXPECT_EQ(Opened(0, 0, 64, 64, 2), -1);
    EXPECT_EQ(Opened(0, kProduct, 64, 64, 0), -1) << "only both ids 0 match everything";
}

TEST_F(WinHid, OutputReportIdIsTheFirstButtonControlsElseTheFirstValueControls) {
    struct Case {
        std::optional<std::uint8_t> buttonId, valueId;
        std::uint8_t expected;
    };
    const Case cases[] = {{4, 7, 4}, {std::nullopt, 7, 7}, {4, std::nullopt, 4}, {std::nullopt, std::nullopt, 0}};
    for (const auto& c : cases) {
        FakeWinHidApi api;
        const FakeHid& hid = api.Add(Info(kVendor, kProduct, 65, 65, c.buttonId, c.valueId));
        const auto transport = WinHidDiscovery(api).Open(kVendor, kProduct, 64, 64, 0);
        ASSERT_TRUE(transport);
        ASSERT_TRUE(transport->WriteReport(CountingFrame(1), 500));
        ASSERT_EQ(hid.Written().size(), 1u);
        EXPECT_EQ(hid.Written()[0][0], c.expected);
    }
}

struct WriteCase {
    std::string name;
    std::uint16_t outputBytes;
    std::optional<std::uint8_t> reportId;
    Bytes expectedHead;  // the report's first bytes; the rest is zero
};

Bytes Head(std::uint8_t reportId, std::size_t frameBytes) {
    Bytes head{reportId};
    for (std::size_t i = 0; i < frameBytes; ++i) head.push_back(static_cast<std::uint8_t>(1 + i));
    return head;
}

class ReportWrite : public WinHid, public testing::WithParamInterface<WriteCase> {};

TEST_P(ReportWrite, PutsReportIdFirstAndFitsTheFrameToTheReport) {
    const auto device = Device(Info(kVendor, kProduct, 65, GetParam().outputBytes, GetParam().reportId));
    ASSERT_TRUE(device->WriteReport(CountingFrame(1), 500));
    const auto written = LastHid().Written();
    ASSERT_EQ(written.size(), 1u);
    const Bytes& report = written[0];
    ASSERT_EQ(report.size(), GetParam().outputBytes);
    const auto& head = GetParam().expectedHead;
    EXPECT_EQ(Bytes(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    for (std::size_t i = head.size(); i < report.size(); ++i) ASSERT_EQ(report[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(WinHid, ReportWrite,
                         testing::Values(WriteCase{"ReportIdZeroAs65Bytes", 65, std::nullopt, Head(0, 64)},
                                         WriteCase{"NumberedReport", 65, 6, Head(6, 64)},
                                         WriteCase{"ShortReportCutsTheFrame", 9, 2, Head(2, 8)},
                                         WriteCase{"LongReportZeroPadded", 101, std::nullopt, Head(0, 64)},
                                         WriteCase{"ReportIdOnly", 1, 3, Head(3, 0)}),
                         [](const auto& tested) { return tested.param.name; });

TEST_F(WinHid, ReadHandsOnUpTo64BytesAfterTheReportId) {
    struct Case {
        std::string name;
        std::uint16_t inputBytes;
        Bytes completed;                // what the read brought
        std::optional<Bytes> frameHead; // the frame's first bytes, the rest zero; nothing: the read fails
    };
    const Frame counting = CountingFrame(10);
    const Bytes countingBytes(counting.begin(), counting.end());
    const Case cases[] = {
        {"numbered report", 65, Report(3, counting), countingBytes},
        {"short completion", 65, {0, 7, 8, 9}, Bytes{7, 8, 9}},
        {"longer report", 101, Bytes(101, 0xAB), Bytes(64, 0xAB)},
        {"report ID alone", 65, {5}, Bytes{}},
        {"nothing read", 65, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = Device(Info(kVendor, kProduct, c.inputBytes, 65));
        LastHid().Send(c.completed);
        Frame frame;
        frame.fill(0xFF);
        ASSERT_EQ(device->ReadReport(frame), c.frameHead.has_value());
        if (!c.frameHead) continue;
        Bytes expected = *c.frameHead;
        expected.resize(kFrameLength, 0);
        EXPECT_EQ(Bytes(frame.begin(), frame.end()), expected);
    }
}

TEST_F(WinHid, InterfaceWithoutReportsOfAKindRefusesThatDirectionWithoutATransfer) {
    const auto device = Device(Info(kVendor, kProduct, 0, 0));
    LastHid().Send(Bytes(65, 1));
    Frame frame{};
    EXPECT_FALSE(device->ReadReport(frame));
    EXPECT_FALSE(device->WriteReport(frame, 500));
    EXPECT_EQ(LastHid().Started(IoDirection::Read), 0);
    EXPECT_EQ(LastHid().Started(IoDirection::Write), 0);
}

TEST_F(WinHid, WriteWaitsAtMostItsTimeOutAndCancelsAWriteStillPending) {
    struct Case {
        WriteMode mode;
        int timeoutMs;
        bool sent;
        std::vector<int> waits;  // the limits the write waited with
        int abandoned;
    };
    const Case cases[] = {
        {WriteMode::AtOnce, 500, true, {}, 0},         {WriteMode::AfterWait, 500, true, {500}, 0},
        {WriteMode::AfterWait, -1, true, {-1}, 0},     {WriteMode::Never, 500, false, {500}, 1},
        {WriteMode::Never, 0, false, {0}, 1},          {WriteMode::Fails, 500, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << ", " << c.timeoutMs << " ms");
        const auto device = Device(DeviceInfo());
        LastHid().writeMode = c.mode;
        EXPECT_EQ(device->WriteReport(CountingFrame(0), c.timeoutMs), c.sent);
        EXPECT_EQ(LastHid().WriteWaitTimeouts(), c.waits);
        EXPECT_EQ(LastHid().Abandoned(IoDirection::Write), c.abandoned);
        EXPECT_EQ(LastHid().Written().size(), c.sent ? 1u : 0u);
    }
}

// When the cancel lands relative to the read it must end.
enum class CancelPoint { BeforeTheCall, AsTheReadStarts, DuringTheWait };

class CancelledRead : public WinHid, public testing::WithParamInterface<CancelPoint> {};

TEST_P(CancelledRead, FailsPromptlyAndLaterTransfersAreRefused) {
    const auto device = Device(DeviceInfo());
    FakeHid& hid = LastHid();
    if (GetParam() == CancelPoint::BeforeTheCall) device->CancelRead();
    // After the transport has looked at its own flag, before the transfer is pending:
    // a cancel that only woke the read's own event would be lost here.
    if (GetParam() == CancelPoint::AsTheReadStarts) hid.onBeginRead = [&] { device->CancelRead(); };
    auto reader = std::async(std::launch::async, [&] {
        Frame frame;
        return device->ReadReport(frame);
    });
    if (GetParam() == CancelPoint::DuringTheWait) {
        ASSERT_TRUE(hid.AwaitReaderWaiting());
        device->CancelRead();
    }
    if (reader.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        hid.Send(Bytes(65, 0));  // frees the reader so that the test can end
        FAIL() << "the cancel was lost";
    }
    EXPECT_FALSE(reader.get());

    hid.onBeginRead = nullptr;
    const int readsStarted = hid.Started(IoDirection::Read);
    EXPECT_EQ(readsStarted, GetParam() == CancelPoint::BeforeTheCall ? 0 : 1);
    hid.Send(Report(0, CountingFrame(0)));  // a report that arrives now is not read any more
    Frame frame;
    EXPECT_FALSE(device->ReadReport(frame));
    EXPECT_FALSE(device->WriteReport(CountingFrame(0), 500));
    EXPECT_EQ(hid.Started(IoDirection::Read), readsStarted);
    EXPECT_EQ(hid.Started(IoDirection::Write), 0);
}

INSTANTIATE_TEST_SUITE_P(WinHid, CancelledRead,
                         testing::Values(CancelPoint::BeforeTheCall, CancelPoint::AsTheReadStarts,
                                         CancelPoint::DuringTheWait),
                         [](const auto& tested) {
                             switch (tested.param) {
                             case CancelPoint::BeforeTheCall: return std::string("BeforeTheCall");
                             case CancelPoint::AsTheReadStarts: return std::string("AsTheReadStarts");
                             case CancelPoint::DuringTheWait: return std::string("DuringTheWait");
                             }
                             return std::string();
                         });

TEST_F(WinHid, DeviceThatLeavesFailsThePendingReadAndEveryLaterTransfer) {
    const auto device = Device(DeviceInfo());
    FakeHid& hid = LastHid();
    auto reader = std::async(std::launch::async, [&] {
        Frame frame;
        return device->ReadReport(frame);
    });
    ASSERT_TRUE(hid.AwaitReaderWaiting());
    hid.Remove();
    EXPECT_FALSE(reader.get());
    Frame frame;
    EXPECT_FALSE(device->ReadReport(frame));
    EXPECT_FALSE(device->WriteReport(CountingFrame(0), 500));
}

TEST_F(WinHid, ReadAndWriteOverlap) {
    const auto device = Device(DeviceInfo());
    FakeHid& hid = LastHid();
    auto reader = std::async(std::launch::async, [&] {
        Frame frame;
        return device->ReadReport(frame) ? frame[0] : -1;
    });
    ASSERT_TRUE(hid.AwaitReaderWaiting());
    // The read waits while the request goes out; the answer then reaches it.
    ASSERT_TRUE(device->WriteReport(CountingFrame(0x80), 500));
    EXPECT_EQ(hid.Written().size(), 1u);
    hid.Send(Report(0, CountingFrame(0x83)));
    EXPECT_EQ(reader.get(), 0x83);
}

}  // namespace
}  // namespace oskiva
