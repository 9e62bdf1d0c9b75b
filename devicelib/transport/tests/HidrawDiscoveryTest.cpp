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

namespace oskiva {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kVendor = 0x1D6B;
constexpr std::int32_t kProduct = 0x0F01;

// A vendor-defined descriptor with one input and one output report of the
// given data sizes; a size of 0 leaves that report out.
Bytes VendorDescriptor(std::uint16_t inputBytes, std::uint16_t outputBytes) {
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08};
    const auto add = [&](std::uint16_t count, std::uint8_t mainItem) {
        if (count == 0) return;
        d.insert(d.end(), {0x96, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), 0x09,
                           0x01, mainItem, 0x02});
    };
    add(inputBytes, 0x81);
    add(outputBytes, 0x91);
    d.push_back(0xC0);
    return d;
}

// A sysfs and /dev tree of hidraw interfaces in a temporary directory. Each
// node file holds one report whose bytes are the node number, so a test can
// tell which interface was opened by reading from it.
class FakeHidrawTree : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "hidraw-tree-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root_ = pattern;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root_ / "sys");
        fs::create_directories(root_ / "dev");
    }
    void TearDown() override { fs::remove_all(root_); }

    HidrawRoots Roots() const { return {(root_ / "sys").string(), (root_ / "dev").string()}; }

    void AddInterface(int node, std::int32_t vendor, std::int32_t product, const Bytes& descriptor,
                      bool withNode = true) {
        const auto device = root_ / "sys" / ("hidraw" + std::to_string(node)) / "device";
        fs::create_directories(device);
        char hidId[64];
        std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X", vendor, product);
        std::ofstream(device / "uevent") << "DRIVER=hid-generic\n" << hidId << "\nHID_NAME=Test\n";
        std::ofstream(device / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        if (withNode) std::ofstream(NodePath(node)) << std::string(64, static_cast<char>(node));
    }
    fs::path NodePath(int node) const { return root_ / "dev" / ("hidraw" + std::to_string(node)); }

    // The node number of the interface that Open picked, or -1 for none.
    int Opened(std::int32_t vendor, std::int32_t product, std::int32_t input, std::int32_t output,
               std::int32_t index) {
        HidrawDiscovery discovery(Roots());
        const auto transport = discovery.Open(vendor, product, input, output, index);
        if (!transport) return -1;
        Frame frame;
        return transport->ReadReport(frame) ? frame[0] : -2;
    }

    fs::path root_;
};

TEST_F(FakeHidrawTree, IndexPicksAmongMatchesInNodeNumberOrder) {
    AddInterface(10, kVendor, kProduct, VendorDescriptor(64, 64));
    AddInterface(1, kVendor, 0x0F02, VendorDescriptor(64, 64));   // other product
    AddInterface(5, kVendor, kProduct, VendorDescriptor(32, 64));  // other lengths
    AddInterface(2, kVendor, kProduct, VendorDescriptor(64, 64));
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 0), 2);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 1), 10);  // numeric order: hidraw10 after hidraw2
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, 2), -1);
    EXPECT_EQ(Opened(kVendor, kProduct, 64, 64, -1), -1);
}

TEST_F(FakeHidrawTree, LengthsMustMatchTheLargestReports) {
    AddInterface(0, kVendor, kProduct, VendorDescriptor(64, 64));
    AddInterface(1, kVendor, 0x0F0F, VendorDescriptor(0, 64));  // output only
    struct Case {
        std::int32_t product, input, output;
        int expected;
    };
    const Case cases[] = {
        {kProduct, 64, 64, 0}, {kProduct, 63, 64, -1}, {kProduct, 65, 64, -1}, {kProduct, 64, 0, -1},
        {kProduct, 0, 64, -1}, {0x0F0F, 0, 64, 1},     {0x0F0F, 64, 64, -1},
    };
    for (const auto& c : cases) {
        HidrawDiscovery discovery(Roots());
        const bool found = discovery.Open(kVendor, c.product, c.input, c.output, 0) != nullptr;
        EXPECT_EQ(found, c.expected >= 0) << "product " << c.product << " lengths " << c.input << "/" << c.output;
    }
}

TEST_F(FakeHidrawTree, LengthsAbove256FailEvenWhenAnInterfaceHasThem) {
    AddInterface(0, kVendor, kProduct, VendorDescriptor(257, 64));
    AddInterface(1, kVendor, kProduct, VendorDescriptor(256, 64));
    EXPECT_EQ(Opened(kVendor, kProduct, 257, 64, 0), -1);
    EXPECT_EQ(Opened(kVendor, kProduct, 256, 64, 0), 1);
}

TEST_F(FakeHidrawTree, VendorAndProductZeroTakeTheFirstInterfaceThatOpens) {
    AddInterface(0, 0x046D, 0xC52B, VendorDescriptor(64, 64), /*withNode=*/false);
    AddInterface(3, 0x046D, 0xC52B, VendorDescriptor(7, 0));
    AddInterface(4, kVendor, kProduct, VendorDescriptor(64, 64));
    EXPECT_EQ(Opened(0, 0, 64, 64, 0), 3);
    EXPECT_EQ(Opened(0, 0, 0, 0, 1), 4);
}

TEST_F(FakeHidrawTree, MissingOrBrokenEntriesAreSkipped) {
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
TEST_F(FakeHidrawTree, NodeNumberTakenOverByAnotherDeviceIsReadAfresh) {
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
TEST_F(FakeHidrawTree, NodeWithoutPermissionFailsAndIsNamedOnce) {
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

}  // namespace
}  // namespace oskiva
