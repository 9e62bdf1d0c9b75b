// A sysfs and /dev tree of hidraw interfaces in a temporary directory, for the
// discovery's tests.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "devicelib/transport/HidrawDiscovery.h"
#include "devicelib/transport/tests/Descriptors.h"

namespace oskiva {

// Each node file holds one report whose bytes are the node number, so a test
// can tell which interface was opened by reading from it.
class FakeHidrawTree : public testing::Test {
public:
    void SetUp() override {
        std::string pattern = (Parent() / "hidraw-tree-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root_ = pattern;
        namespace fs = std::filesystem;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(root_ / "sys");
        fs::create_directories(root_ / "dev");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // A tree in memory when the system has one: a tree of hundreds of entries
    // takes seconds to make and remove on a busy disk.
    static std::filesystem::path Parent() {
        const std::filesystem::path memory = "/dev/shm";
        std::error_code error;
        if (std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0) return memory;
        return std::filesystem::temp_directory_path();
    }

    HidrawRoots Roots() const { return {(root_ / "sys").string(), (root_ / "dev").string()}; }

    std::filesystem::path DevicePath(int node) const {
        return root_ / "sys" / ("hidraw" + std::to_string(node)) / "device";
    }
    std::filesystem::path NodePath(int node) const { return root_ / "dev" / ("hidraw" + std::to_string(node)); }

    void AddInterface(int node, std::int32_t vendor, std::int32_t product, const Bytes& descriptor,
                      bool withNode = true) {
        char hidId[64];
        std::snprintf(hidId, sizeof hidId, "HID_ID=0003:%08X:%08X", vendor, product);
        AddInterfaceWithUevent(node, std::string("DRIVER=hid-generic\n") + hidId + "\nHID_NAME=Test\n", descriptor,
                               withNode);
    }
    void AddInterfaceWithUevent(int node, const std::string& uevent, const Bytes& descriptor, bool withNode = true) {
        std::filesystem::create_directories(DevicePath(node));
        std::ofstream(DevicePath(node) / "uevent") << uevent;
        std::ofstream(DevicePath(node) / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        if (withNode) std::ofstream(NodePath(node)) << std::string(64, static_cast<char>(node));
    }

    // Moves an interface's HID device under `usbInterface` below `usbDevice`
    // (as "1-2" and "1-2:1.0" on a real system) and links it back as sysfs
    // does; the USB device gets `serial` as its serial file unless empty.
    void PlaceUnder(int node, const std::string& usbDevice, const std::string& usbInterface,
                    const std::string& serial = {}) {
        namespace fs = std::filesystem;
        const fs::path device = root_ / "devices" / "usb1" / usbDevice;
        const fs::path hid = device / usbInterface / ("0003:1209:0001." + std::to_string(node));
        fs::create_directories(hid.parent_path());
        fs::rename(DevicePath(node), hid);
        fs::create_directory_symlink(hid, DevicePath(node));
        if (!serial.empty()) std::ofstream(device / "serial") << serial;
    }
    void PlaceOnUsb(int node, const std::string& port, const std::string& serial = {}) {
        PlaceUnder(node, port, port + ":1.0", serial);
    }

    std::filesystem::path root_;
};

}  // namespace oskiva
