// A fake of the Windows HID calls: interfaces with settable ids, lengths and
// report IDs, input reports the test hands in, writes that complete at once,
// after a wait or never, and a device that leaves. Transfers behave as
// overlapped ones: pending until data, removal, or Abandon ends them; Wait
// wakes on the transfer or on the cancel event, which nothing resets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devicelib/transport/WinHidApi.h"

namespace oskiva {

using Bytes = std::vector<std::uint8_t>;

enum class WriteMode { AtOnce, AfterWait, Never, Fails };

// One interface's state; it outlives the handle the transport holds.
class FakeHid {
public:
    std::wstring path;
    bool opens = true;
    std::optional<WinHidInterfaceInfo> info;  // nothing: cannot be described
    WriteMode writeMode = WriteMode::AtOnce;
    std::wstring serialNumber;
    std::vector<WinDeviceNode> ancestors;  // parent first
    std::function<void()> onBeginRead;  // runs as a read starts, before it is pending

    // Hands the device's next input report to a pending read or queues it.
    void Send(const Bytes& report) {
        const std::lock_guard lock(mutex_);
        inputs_.push_back(report);
        CompletePendingRead();
        changed_.notify_all();
    }
    // The device leaves: pending transfers fail, later ones fail to start.
    void Remove() {
        const std::lock_guard lock(mutex_);
        removed_ = true;
        for (auto& transfer : transfers_)
            if (transfer.pending) transfer = {false, std::nullopt};
        changed_.notify_all();
    }
    // Blocks until a read waits in Wait (bounded, so a fault fails rather than hangs).
    bool AwaitReaderWaiting() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return readerWaiting_; });
    }

    std::vector<Bytes> Written() const { const std::lock_guard lock(mutex_); return written_; }
    std::vector<int> WriteWaitTimeouts() const { const std::lock_guard lock(mutex_); return writeWaitTimeouts_; }
    int Abandoned(IoDirection direction) const { const std::lock_guard lock(mutex_); return abandoned_[Slot(direction)]; }
    int Started(IoDirection direction) const { const std::lock_guard lock(mutex_); return started_[Slot(direction)]; }
    int OpenHandles() const { const std::lock_guard lock(mutex_); return openHandles_; }

private:
    friend class FakeHidInterface;
    struct Transfer {
        bool pending = false;
        std::optional<std::size_t> result;
    };
    static std::size_t Slot(IoDirection direction) { return direction == IoDirection::Read ? 0 : 1; }
    Transfer& Of(IoDirection direction) { return transfers_[Slot(direction)]; }

    void CompletePendingRead() {
        Transfer& read = Of(IoDirection::Read);
        if (!read.pending || inputs_.empty()) return;
        const Bytes report = inputs_.front();
        inputs_.pop_front();
        const std::size_t length = std::min(report.size(), readBuffer_.size());
        std::copy_n(report.begin(), length, readBuffer_.begin());
        read = {false, length};
    }

    IoStart BeginRead(std::span<std::uint8_t> buffer) {
        if (onBeginRead) onBeginRead();
        const std::lock_guard lock(mutex_);
        ++started_[0];
        if (removed_) return IoStart::Failed;
        readBuffer_ = buffer;
        Of(IoDirection::Read).pending = true;
        CompletePendingRead();
        return Of(IoDirection::Read).pending ? IoStart::Pending : IoStart::Completed;
    }

    IoStart BeginWrite(std::span<const std::uint8_t> report) {
        const std::lock_guard lock(mutex_);
        ++started_[1];
        if (removed_ || writeMode == WriteMode::Fails) return IoStart::Failed;
        writing_.assign(report.begin(), report.end());
        if (writeMode != WriteMode::AtOnce) {
            Of(IoDirection::Write).pending = true;
            return IoStart::Pending;
        }
        written_.push_back(writing_);
        Of(IoDirection::Write) = {false, writing_.size()};
        return IoStart::Completed;
    }

    IoWait Wait(IoDirection direction, int timeoutMs) {
        std::unique_lock lock(mutex_);
        Transfer& transfer = Of(direction);
        if (direction == IoDirection::Write) {
            writeWaitTimeouts_.push_back(timeoutMs);
            if (transfer.pending && writeMode == WriteMode::AfterWait) {
                written_.push_back(writing_);
                transfer = {false, writing_.size()};
            }
        }
        // A pending transfer that nothing will end times out at once when it has a limit.
        if (transfer.pending && !cancelSet_ && timeoutMs >= 0) return IoWait::TimedOut;
        if (direction == IoDirection::Read) readerWaiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !transfer.pending || cancelSet_; });
        if (direction == IoDirection::Read) readerWaiting_ = false;
        return transfer.pending ? IoWait::Cancelled : IoWait::Done;
    }

    void Abandon(IoDirection direction) {
        const std::lock_guard lock(mutex_);
        ++abandoned_[Slot(direction)];
        Transfer& transfer = Of(direction);
        if (transfer.pending) transfer = {false, std::nullopt};  // ended as aborted
    }

    std::optional<std::size_t> Result(IoDirection direction) {
        const std::lock_guard lock(mutex_);
        EXPECT_FALSE(Of(direction).pending) << "result asked of a transfer still pending";
        return Of(direction).result;
    }

    void SignalCancel() {
        const std::lock_guard lock(mutex_);
        cancelSet_ = true;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Bytes> inputs_;
    std::span<std::uint8_t> readBuffer_;
    Bytes writing_;
    std::vector<Bytes> written_;
    std::vector<int> writeWaitTimeouts_;
    std::array<Transfer, 2> transfers_{};
    std::array<int, 2> abandoned_{};
    std::array<int, 2> started_{};
    bool removed_ = false;
    bool cancelSet_ = false;
    bool readerWaiting_ = false;
    int openHandles_ = 0;
};

class FakeHidInterface final : public WinHidInterface {
public:
    explicit FakeHidInterface(std::shared_ptr<FakeHid> hid) : hid_(std::move(hid)) {
        const std::lock_guard lock(hid_->mutex_);
        ++hid_->openHandles_;
    }
    ~FakeHidInterface() override {
        const std::lock_guard lock(hid_->mutex_);
        --hid_->openHandles_;
        for (const auto& transfer : hid_->transfers_) EXPECT_FALSE(transfer.pending) << "closed with a transfer pending";
    }

    std::optional<WinHidInterfaceInfo> Describe() override { return hid_->info; }
    IoStart BeginRead(std::span<std::uint8_t> buffer) override { return hid_->BeginRead(buffer); }
    IoStart BeginWrite(std::span<const std::uint8_t> report) override { return hid_->BeginWrite(report); }
    IoWait Wait(IoDirection direction, int timeoutMs) override { return hid_->Wait(direction, timeoutMs); }
    void Abandon(IoDirection direction) override { hid_->Abandon(direction); }
    std::optional<std::size_t> Result(IoDirection direction) override { return hid_->Result(direction); }
    void SignalCancel() override { hid_->SignalCancel(); }
    std::wstring SerialNumber() override { return hid_->serialNumber; }

private:
    const std::shared_ptr<FakeHid> hid_;
};

class FakeWinHidApi final : public WinHidApi {
public:
    // Adds an interface at the end of the enumeration order.
    FakeHid& Add(std::optional<WinHidInterfaceInfo> info, bool opens = true) {
        auto hid = std::make_shared<FakeHid>();
        hid->path = L"\\\\?\\hid#fake#" + std::to_wstring(interfaces_.size());
        hid->info = info;
        hid->opens = opens;
        interfaces_.push_back(hid);
        return *hid;
    }
    const std::vector<std::shared_ptr<FakeHid>>& Interfaces() const { return interfaces_; }

    std::vector<std::wstring> InterfacePaths() override {
        std::vector<std::wstring> paths;
        for (const auto& hid : interfaces_) paths.push_back(hid->path);
        return paths;
    }
    std::unique_ptr<WinHidInterface> Open(const std::wstring& path) override {
        for (const auto& hid : interfaces_)
            if (hid->path == path && hid->opens) return std::make_unique<FakeHidInterface>(hid);
        return nullptr;
    }
    std::vector<WinDeviceNode> Ancestors(const std::wstring& path) override {
        for (const auto& hid : interfaces_)
            if (hid->path == path) return hid->ancestors;
        return {};
    }

private:
    std::vector<std::shared_ptr<FakeHid>> interfaces_;
};

}  // namespace oskiva
