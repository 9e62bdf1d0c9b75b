#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "updater/ui/DialogWindow.h"
#include "updater/ui/MessageBox.h"
#include "updater/ui/MessageLoop.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/tests/UiDriver.h"

namespace oskiva {
namespace {

constexpr std::uint32_t kTestMessage = WM_APP + 20;

class ReceivingDialog : public DialogWindow {
public:
    ReceivingDialog() : DialogWindow(202, UiLanguage::English) {
        MapMessage(kTestMessage, [this](std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
            received.push_back({w, l});
            onThread.push_back(std::this_thread::get_id());
            return 0;
        });
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> received;
    std::vector<std::thread::id> onThread;
};

TEST(WindowMessagesTest, PostsFromAnotherThreadArriveInOrderOnTheUiThread) {
    ReceivingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const WindowHandle window = dialog.Handle();
    constexpr int kCount = 500;
    WindowMessagePoster poster;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_TRUE(poster.PostMessage(window, kTestMessage, static_cast<std::uintptr_t>(i), -i));
        }
    });
    worker.join();
    EXPECT_TRUE(dialog.received.empty());  // nothing before the UI thread looks
    test::DeliverPosted();
    ASSERT_EQ(dialog.received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(dialog.received[i].first, static_cast<std::uintptr_t>(i));
        EXPECT_EQ(dialog.received[i].second, -i);
        EXPECT_EQ(dialog.onThread[i], std::this_thread::get_id());
    }
}

TEST(WindowMessagesTest, PostsToADestroyedWindowAreDropped) {
    ReceivingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const WindowHandle window = dialog.Handle();
    EXPECT_TRUE(PostWindowMessage(window, kTestMessage, 1, 0));  // pending when the window goes
    dialog.DestroyWindow();
    EXPECT_FALSE(PostWindowMessage(window, kTestMessage, 2, 0));
    EXPECT_FALSE(PostWindowMessage(0, kTestMessage, 3, 0));
    std::thread worker([&] { EXPECT_FALSE(PostWindowMessage(window, kTestMessage, 4, 0)); });
    worker.join();
    test::DeliverPosted();
    EXPECT_TRUE(dialog.received.empty());
    ASSERT_TRUE(dialog.Create());  // a new window of the same object gets only what is posted to it
    PostWindowMessage(dialog.Handle(), kTestMessage, 5, 0);
    test::DeliverPosted();
    ASSERT_EQ(dialog.received.size(), 1u);
    EXPECT_EQ(dialog.received[0].first, 5u);
}

TEST(WindowMessagesTest, AWindowDestroyedByItsOwnMessageIsSafe) {
    ReceivingDialog dialog;
    dialog.MapMessage(kTestMessage + 1, [&](std::uintptr_t, std::intptr_t) -> std::intptr_t {
        dialog.DestroyWindow();
        return 0;
    });
    ASSERT_TRUE(dialog.Create());
    PostWindowMessage(dialog.Handle(), kTestMessage + 1, 0, 0);
    PostWindowMessage(dialog.Handle(), kTestMessage, 1, 0);
    test::DeliverPosted();
    test::DeliverPosted();
    EXPECT_FALSE(dialog.WindowExists());
    EXPECT_TRUE(dialog.received.empty());
}

TEST(WindowMessagesTest, PostedCloseActsAsCancel) {
    class CancelDialog : public DialogWindow {
    public:
        CancelDialog() : DialogWindow(201, UiLanguage::English) {}
    } dialog;
    const int result = test::RunModal(dialog, [&] { PostWindowMessage(dialog.Handle(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MessageLoopTest, QuitEndsTheLoopWithItsCode) {
    test::RunSoon([] { PostQuitMessage(2); });
    EXPECT_EQ(RunMessageLoop(), 2);
    EXPECT_FALSE(IsQuitPosted());
}

TEST(MessageLoopTest, QuitPostedBeforeTheLoopStarts) {
    PostQuitMessage(3);
    EXPECT_TRUE(IsQuitPosted());
    EXPECT_EQ(RunMessageLoop(), 3);
}

TEST(MessageLoopTest, QuitHandledAfterWhatWasPostedBeforeIt) {
    ReceivingDialog dialog;
    ASSERT_TRUE(dialog.Create());
    test::RunSoon([&] {
        PostWindowMessage(dialog.Handle(), kTestMessage, 1, 0);
        PostQuitMessage(2);
        PostWindowMessage(dialog.Handle(), kTestMessage, 2, 0);
    });
    EXPECT_EQ(RunMessageLoop(), 2);
    ASSERT_FALSE(dialog.received.empty());
    EXPECT_EQ(dialog.received.front().first, 1u);
}

TEST(MessageLoopTest, QuitEndsAnOpenMessageBoxAndTheLoop) {
    int boxResult = -1;
    test::RunSoon([&] {
        test::RunSoon([] { PostQuitMessage(3); });
        boxResult = ShowMessageBox(nullptr, UiLanguage::English, "open");
    });
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_EQ(boxResult, 0);
}

TEST(MessageLoopTest, QuitTakenByANestedLoopBeforeTheMainLoop) {
    int boxResult = -1;
    test::RunSoon([] { PostQuitMessage(2); });
    boxResult = ShowMessageBox(nullptr, UiLanguage::English, "open");
    EXPECT_EQ(boxResult, 0);
    EXPECT_EQ(RunMessageLoop(), 2);
    // Afterwards modal loops run normally again.
    ReceivingDialog dialog;
    EXPECT_EQ(test::RunModal(dialog, [&] { dialog.EndDialog(IDOK); }), IDOK);
}

}  // namespace
}  // namespace oskiva
