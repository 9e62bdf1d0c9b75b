#include "devicelib/transport/HidrawDiscovery.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devicelib/transport/HidDevice.h"
#include "devicelib/transport/tests/FakeHidrawTree.h"

namespace oskiva {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kVendor = 0x1209;
constexpr std::int32_t kProduct = 0x0001;

// The node number of the interface that Open picked, or -1 for none.
int Opened(const HidrawRoots& roots, std::int32_t vendor, std::int32_t product, std::int32_t input,
           std::int32_t output, std::int32_t index) {
    HidrawDiscovery discovery(roots);
    const auto transport = discovery.Open(vendor, product, input, output, index);
    if (!transport) return -1;
    Frame frame;
    return transport->ReadReport(frame) ? frame[0] : -2;
}

class Discovery : public FakeHidrawTree {
protected:
    int Opened(std::int32_t vendor, std::int32_t product, std::int32_t input, std::int32_t output,
               std::int32_t index) {
        return oskiva::Opened(Roots(), vendor, product, input, output, index);
    }
};

TEST_F(Discovery, IndexPicksAmongMatchesInNodeNumberOrder) {
    AddInterface(10, kVendor, kProduct, VendorDescriptor(64, 64));
    AddInterface(1, kVendor, 0x0002, VendorDescriptor(64, 64));   // other product
    AddInterface(5, kVendor, kProduct, VendorDescriptor(32, 64));  // other lengths
    AddInterface(2, kVendor, kProduct, VendorDescriptor(64, 64));
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 0), 2);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 1), 10);  // numeric order: hidraw10 after hidraw2
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 2), -1);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, -1), -1);
}

TEST_F(Discovery, ListsUsbPortPathsAndSerialsInOpenOrderAndOpensByAddress) {
    AddInterface(3, kVendor, kProduct, VendorDescriptor(64, 64));
    PlaceOnUsb(3, "1-2", "A1B2\n");
    AddInterface(1, kVendor, kProduct, VendorDescriptor(64, 64));
    PlaceOnUsb(1, "3-4.2");
    AddInterface(5, kVendor, kProduct, VendorDescriptor(64, 64));  // not on USB: named by its node
    AddInterface(2, kVendor, 0x0002, VendorDescriptor(64, 64));
    PlaceOnUsb(2, "1-7");
    AddInterface(4, kVendor, kProduct, VendorDescriptor(64, 64), /*withNode=*/false);  // cannot be opened
    PlaceOnUsb(4, "1-9");

    HidrawDiscovery discovery(Roots());
    const std::vector<FoundInterface> expected = {{"3-4.2", ""}, {"1-2", "A1B2"}, {"hidraw5", ""}};
    EXPECT_EQ(discovery.List(kVendor, kProduct, 64, 64), expected);
    EXPECT_TRUE(discovery.List(kVendor, kProduct, 32, 64).empty());

    const auto openedAt = [&](std::int32_t product, const std::string& address) {
        const auto transport = discovery.OpenAt(kVendor, product, 64, 64, address);
        Frame frame;
        return !transport ? -1 : transport->ReadReport(frame) ? frame[0] : -2;
    };
    EXPECT_EQ(openedAt(kProduct, "1-2"), 3);
    EXPECT_EQ(openedAt(kProduct, "hidraw5"), 5);
    EXPECT_EQ(openedAt(0x0002, "1-7"), 2);
    EXPECT_EQ(openedAt(kProduct, "1-7"), -1);  // there, but under another product id
    EXPECT_EQ(openedAt(kProduct, "1-9"), -1);  // no node to open
    EXPECT_EQ(openedAt(kProduct, "1-2.1"), -1);
    EXPECT_EQ(openedAt(kProduct, ""), -1);
}

TEST_F(Discovery, OnlyAPortPathAboveItsOwnInterfaceIsAnAddress) {
    struct Case {
        std::string usbDevice;
        std::string usbInterface;
        std::string serial;
        FoundInterface expected;
    };
    const Case cases[] = {
        {"2-1.4.3", "2-1.4.3:1.2", "", {"2-1.4.3", ""}},
        {"1-2", "1-2:1.0", "x\x01y\x7fz\nsecond line", {"1-2", "x?y?z"}},
        {"1-2", "1-3:1.0", "S", {"hidraw6", ""}},  // the interface is another device's
        {"usb1", "usb1:1.0", "S", {"hidraw6", ""}},
        {"1-", "1-:1.0", "", {"hidraw6", ""}},
        {"-2", "-2:1.0", "", {"hidraw6", ""}},
        {"1-2..3", "1-2..3:1.0", "", {"hidraw6", ""}},
        {"1-2.", "1-2.:1.0", "", {"hidraw6", ""}},
        {"1-2", "1-2:1.0", std::string(200, 'S'), {"1-2", std::string(126, 'S')}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_ / "sys");
        std::filesystem::remove_all(root_ / "devices");
        AddInterface(6, kVendor, kProduct, VendorDescriptor(64, 64));
        PlaceUnder(6, c.usbDevice, c.usbInterface, c.serial);
        HidrawDiscovery discovery(Roots());
        const auto found = discovery.List(kVendor, kProduct, 64, 64);
        ASSERT_EQ(found.size(), 1u) << c.usbDevice;
        EXPECT_EQ(found[0], c.expected) << c.usbDevice << " / " << c.usbInterface;
    }
}

TEST_F(Discovery, LengthsMustMatchTheLargestReports) {
    AddInterface(0, kVendor, kProduct, VendorDescriptor(64, 64));
    AddInterface(1, kVendor, 0x0003, VendorDescriptor(0, 64));  // output only
    struct Case {
        std::int32_t product, input, output;
        int expected;
    };
    const Case cases[] = {
        {kProduct, 64, 64, 0}, {kProduct, 63, 64, -1}, {kProduct, 65, 64, -1}, {kProduct, 64, 0, -1},
        {kProduct, 0, 64, -1}, {0x0003, 0, 64, 1},     {0x0003, 64, 64, -1},
    };
    for (const auto& c : cases) {
        HidrawDiscovery discovery(Roots());
        const bool found = discovery.Open(kVendor, c.product, c.input, c.output, 0) != nullptr;
        EXPECT_EQ(found, c.expected >= 0) << "product " << c.product << " lengths " << c.input << "/" << c.output;
    }
}

TEST_F(Discovery, LengthsAbove256FailEvenWhenAnInterfaceHasThem) {
    AddInterface(0, kVendor, kProduct, VendorDescriptor(257, 64));
    AddInterface(1, kVendor, kProduct, VendorDescriptor(256, 64));
    EXPECT_EQ(Opened(kVendor, kProduct, 257, 64, 0), -1);
    EXPECT_EQ(Opened(kVendor, kProduct, 256, 64, 0), 1);
}

TEST_F(Discovery, VendorAndProductZeroTakeTheFirstInterfaceThatOpens) {
    AddInterface(0, 0x046D, 0xC52B, VendorDescriptor(64, 64), /*withNode=*/false);
    AddInterface(3, 0x046D, 0xC52B, VendorDescriptor(7, 0));
    AddInterface(4, kVendor, kProduct, VendorDescriptor(64, 64));
    EXPECT_EQ(Opened(0, 0, 64, 64, 0), 3);
    EXPECT_EQ(Opened(0, 0, 0, 0, 1), 4);
}

TEST_F(Discovery, MissingOrBrokenEntriesAreSkipped) {
    AddInterface(0, kVendor, kProduct, {0x75});  // descriptor cut off in an item
    const auto noUevent = root_ / "sys" / "hidraw1" / "device";
    fs::create_directories(noUevent);
    fs::create_directories(root_ / "sys" / "hidrawX");
    std::ofstream(root_ / "sys" / "hidraw2x");
    AddInterface(7, kVendor, kProduct, VendorDescriptor(64, 64));
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 0), 7);
    EXPECT_EQ(HidrawDiscovery({(root_ / "absent").string(), "/dev"}).Open(kVendor, kProduct, 64, 64, 0), nullptr);
}

// One discovery lives as long as the program and remembers the ids it read;
// a new device that takes over a node number must still be seen.
TEST_F(Discovery, NodeNumberTakenOverByAnotherDeviceIsReadAfresh) {
    HidrawDiscovery discovery(Roots());
    AddInterface(3, 0x046D, 0xC52B, VendorDescriptor(64, 64));
    EXPECT_EQ(discovery.Open(kVendor, kProduct, 64, 64, 0), nullptr);
    // The old entry stays until the new one exists, so the two cannot share an inode.
    fs::rename(root_ / "sys" / "hidraw3", root_ / "old-hidraw3");
    AddInterface(3, kVendor, kProduct, VendorDescriptor(64, 64));
    fs::remove_all(root_ / "old-hidraw3");
    EXPECT_NE(discovery.Open(kVendor, kProduct, 64, 64, 0), nullptr);
}

// The interface exists but its node is not accessible: Open fails and says so
// once, naming the node and the udev rule. Runs in a child that drops root,
// because root opens any file.
TEST_F(Discovery, NodeWithoutPermissionFailsAndIsNamedOnce) {
    AddInterface(0, kVendor, kProduct, VendorDescriptor(64, 64));
    ::chmod(NodePath(0).c_str(), 0600);
    const auto log = root_ / "diagnostics.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::FILE* out = std::fopen(log.c_str(), "w");
        if (out == nullptr) ::_exit(3);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        if (::geteuid() != 0) ::chmod(NodePath(0).c_str(), 0);
        FileDiagnosticSink sink(out);
        HidrawDiscovery discovery(Roots(), &sink);
        const bool opened = discovery.Open(kVendor, kProduct, 64, 64, 0) || discovery.Open(kVendor, kProduct, 64, 64, 0);
        std::fclose(out);
        ::_exit(opened ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: cannot drop root, 3: no log, 4: opened anyway";

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(NodePath(0).string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(kUdevRuleName), std::string::npos) << lines[0];
}

TEST_F(Discovery, IndexCountsCollectionsInNodeOrderThenDescriptorOrder) {
    const Bytes twoCollections = Joined({VendorNumbered(4, 64), VendorNumbered(3, 64)});
    AddInterface(7, kVendor, kProduct, VendorNumbered(5, 64));
    AddInterface(2, kVendor, kProduct, twoCollections);
    // The output report ID tells the collection apart.
    const auto outputIdAt = [&](std::int32_t index) {
        const auto transport = HidrawDiscovery(Roots()).Open(kVendor, kProduct, 64, 64, index);
        return transport ? dynamic_cast<const HidDevice&>(*transport).Format().outputReportId : -1;
    };
    EXPECT_EQ(outputIdAt(0), 4);
    EXPECT_EQ(outputIdAt(1), 3);
    EXPECT_EQ(outputIdAt(2), 5);
    EXPECT_EQ(outputIdAt(3), -1);
}

// What the discovery reads from sysfs is bounded; each bound must leave the
// tree's other entries readable and make nothing up.
struct BoundsCase {
    std::string name;
    void (*build)(FakeHidrawTree& tree);
    std::vector<int> expectedNodes;  // the nodes opened for index 0, 1, ... in turn
};

// Usage (16-bit) items: three bytes each, carrying nothing the sizes depend on.
Bytes UsageFiller(std::size_t bytes) {
    Bytes filler;
    while (filler.size() + 3 <= bytes) filler.insert(filler.end(), {0x0A, 0x01, 0x00});
    return filler;
}

// The device's HID_ID written into a long HID_NAME line at offsets where a
// reader cutting lines into pieces of 256, 512, ... 4096 bytes would start a piece.
std::string NameWithKeysAtCutPoints() {
    std::string line = "HID_NAME=";
    for (const std::size_t offset : {256u, 512u, 1024u, 2048u, 4096u}) {
        line.resize(offset, 'x');
        line += "HID_ID=0003:00001209:00000001";
    }
    return line;
}

const BoundsCase kBoundsCases[] = {
    {"DescriptorLongerThanTheKernelLimitIsReadAsFarAsItGoes",
     [](FakeHidrawTree& tree) {
         // The limit falls inside a filler item well after the vendor collection.
         tree.AddInterface(4, kVendor, kProduct, Joined({VendorDescriptor(64, 64), UsageFiller(5000)}));
     },
     {4}},
    {"CollectionOpenAtTheKernelLimitIsLeftOut",
     [](FakeHidrawTree& tree) {
         tree.AddInterface(4, kVendor, kProduct, Joined({UsageFiller(4080), VendorDescriptor(64, 64)}));
     },
     {}},
    {"UeventLineLongerThanTheReaderBoundIsSkippedWhole",
     [](FakeHidrawTree& tree) {
         tree.AddInterfaceWithUevent(3, "DRIVER=hid-generic\n" + NameWithKeysAtCutPoints() +
                                            "\nHID_ID=0003:0000046D:0000C52B\n",
                                     VendorDescriptor(64, 64));
     },
     {}},
    {"LinesAfterALongLineAreStillRead",
     [](FakeHidrawTree& tree) {
         tree.AddInterfaceWithUevent(3, "HID_NAME=" + std::string(5000, 'x') + "\nHID_ID=0003:00001209:00000001\n",
                                     VendorDescriptor(64, 64));
     },
     {3}},
    {"IdLineWithMoreDigitsIsNotTheDevice",
     [](FakeHidrawTree& tree) {
         tree.AddInterfaceWithUevent(1, "HID_ID=0003:00001209:000000010\n", VendorDescriptor(64, 64));
         tree.AddInterfaceWithUevent(2, "HID_ID=0003:00001209:00000001" + std::string(300, '0') + "\n",
                                     VendorDescriptor(64, 64));
     },
     {}},
    {"NodeNamesOfManyDigitsAreIgnored",
     [](FakeHidrawTree& tree) {
         // Each carries the device and has a node file, but no such name comes from
         // the kernel; read as a number, "hidraw02" would count hidraw2 twice.
         for (const char* name : {"hidraw4294967297", "hidraw99999999999", "hidraw02"}) {
             const auto sysfs = tree.root_ / "sys" / name;
             fs::create_directories(sysfs);
             fs::create_directory_symlink(tree.DevicePath(1), sysfs / "device");
             std::ofstream(tree.root_ / "dev" / name) << std::string(64, 'x');
         }
         tree.AddInterface(1, kVendor, kProduct, VendorDescriptor(64, 64), /*withNode=*/false);
         tree.AddInterface(2, kVendor, kProduct, VendorDescriptor(64, 64));
     },
     {2}},
    {"Beyond256NodesTheLowestNumbersAreKept",
     [](FakeHidrawTree& tree) {
         // Created from the highest number down, so that directory order is no help.
         for (int node = 299; node >= 0; --node)
             if (node == 255 || node == 299) tree.AddInterface(node, kVendor, kProduct, VendorDescriptor(64, 64));
             else fs::create_directories(tree.DevicePath(node));
     },
     {255}},
};

class DiscoveryBounds : public FakeHidrawTree, public testing::WithParamInterface<BoundsCase> {};

TEST_P(DiscoveryBounds, KeepTheRestOfTheTreeAndMakeNothingUp) {
    GetParam().build(*this);
    const auto& expected = GetParam().expectedNodes;
    for (std::size_t index = 0; index <= expected.size(); ++index) {
        const int node = Opened(Roots(), kVendor, kProduct, 64, 64, static_cast<std::int32_t>(index));
        EXPECT_EQ(node, index < expected.size() ? expected[index] : -1) << "index " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryBounds, testing::ValuesIn(kBoundsCases),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace oskiva
