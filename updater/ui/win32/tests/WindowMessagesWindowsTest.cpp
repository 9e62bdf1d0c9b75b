/*
 * Checks the message loop, posting from another thread and modeless-dialog routing against real
 * Win32 windows. Each test builds a MessageWindow whose handler records messages or posts a quit
 * code, runs RunMessageLoop until that quit, and compares the code it returns. Each quit code
 * belongs to one handler, so the returned code shows which path ended the loop.
 */
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "updater/ui/MessageLoop.h"
#include "updater/ui/win32/ModelessDialogs.h"
#include "updater/ui/WindowMessages.h"
#include "updater/ui/win32/tests/Win32TestSupport.h"

namespace oskiva {
namespace {

using test::kTestMessage;
using test::MessageWindow;

// Quitting goes through the queue as a message of its own, so it arrives after every earlier post.
constexpr UINT kQuitRequest = kTestMessage + 1;

TEST(WindowMessagesWindowsTest, PostsFromAnotherThreadArriveInOrder) {
    OSKIVA_REQUIRE_DISPLAY();
    std::vector<WPARAM> received;
    MessageWindow window([&](UINT message, WPARAM wParam, LPARAM) {
        if (message == kTestMessage) received.push_back(wParam);
        if (message == kQuitRequest) PostQuitMessage(4);
    });
    // Only the handle crosses to the other thread; the 200 posts and the quit request all come
    // from there.
    std::thread poster([handle = window.Handle()] {
        WindowMessagePoster messages;
        for (WPARAM i = 0; i < 200; ++i) messages.PostMessage(handle, kTestMessage, i, 0);
        messages.PostMessage(handle, kQuitRequest, 0, 0);
    });
    // The loop must run before the join, because the posts are drained only while it runs.
    EXPECT_EQ(RunMessageLoop(), 4);
    poster.join();
    ASSERT_EQ(received.size(), 200u);
    for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(received[i], i);
    // Running the loop takes the quit out, so none is left pending afterwards.
    EXPECT_FALSE(IsQuitPosted());
}

TEST(WindowMessagesWindowsTest, PostsToAGoneWindowAreDropped) {
    OSKIVA_REQUIRE_DISPLAY();
    WindowHandle handle = 0;
    {
        MessageWindow window([](UINT, WPARAM, LPARAM) {});
        handle = window.Handle();
        EXPECT_TRUE(IsWindow(handle));
    }
    EXPECT_FALSE(IsWindow(handle));
    // The window was destroyed when its scope closed, so its old handle has no queue to take the
    // post.
    EXPECT_FALSE(PostWindowMessage(handle, kTestMessage, 0, 0));
    // Neither "no window" nor the broadcast handle reaches a queue.
    EXPECT_FALSE(PostWindowMessage(0, kTestMessage, 0, 0));
    // 0xFFFF is the broadcast handle, which would reach every top-level window.
    EXPECT_FALSE(PostWindowMessage(0xFFFF, kTestMessage, 0, 0));
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kTestMessage, kTestMessage, PM_REMOVE));
}

INT_PTR CALLBACK QuitOnInitDialog(HWND, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    PostQuitMessage(3);
    // The loop is expected to return 9, not 3.
    PostQuitMessage(9);  // the last code counts
    return TRUE;
}

TEST(WindowMessagesWindowsTest, QuitInANestedModalLoopEndsEveryLoop) {
    OSKIVA_REQUIRE_DISPLAY();
    const auto about = test::EnglishTemplateBytes(100);
    ASSERT_FALSE(about.empty());
    bool modalReturned = false;
    MessageWindow window([&](UINT message, WPARAM, LPARAM) {
        if (message != kTestMessage) return;
        // The modal dialog runs its own nested loop inside the handler; its quit must end that
        // loop and then the outer one.
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), test::AsDialogTemplate(about), nullptr,
                                QuitOnInitDialog, 0);
        modalReturned = true;
    });
    ASSERT_TRUE(PostWindowMessage(window.Handle(), kTestMessage, 0, 0));
    EXPECT_EQ(RunMessageLoop(), 9);
    EXPECT_TRUE(modalReturned);
    EXPECT_FALSE(IsQuitPosted());

    // The loop runs again once it has ended.
    MessageWindow quitter([](UINT message, WPARAM, LPARAM) {
        if (message == kQuitRequest) PostQuitMessage(2);
    });
    ASSERT_TRUE(PostWindowMessage(quitter.Handle(), kQuitRequest, 0, 0));
    // A second run returning 2 shows the first quit left no state behind.
    EXPECT_EQ(RunMessageLoop(), 2);
}

INT_PTR CALLBACK QuitOnOk(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) PostQuitMessage(8);
    // Nonzero only for WM_INITDIALOG, which lets the dialog set the default focus.
    return message == WM_INITDIALOG;
}

// Enter in a registered modeless dialog is the dialog manager's: it presses
// the default button. Unregistered, the key goes to the control as it is.
TEST(WindowMessagesWindowsTest, TheLoopRoutesKeysOfRegisteredModelessDialogs) {
    OSKIVA_REQUIRE_DISPLAY();
    const auto about = test::EnglishTemplateBytes(100);
    ASSERT_FALSE(about.empty());
    const HWND dialog =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), test::AsDialogTemplate(about), nullptr, QuitOnOk, 0);
    ASSERT_NE(dialog, nullptr);
    // Ends the loop with 99 when the key did not.
    MessageWindow fallback([](UINT message, WPARAM, LPARAM) {
        // When the OK press has already posted 8, this code is not added on top of it.
        if (message == kQuitRequest && !IsQuitPosted()) PostQuitMessage(99);
    });
    const auto pressEnter = [&] {
        // The key is queued before the fallback request, so it is handled first.
        PostMessageW(GetDlgItem(dialog, IDOK), WM_KEYDOWN, VK_RETURN, 0);
        PostWindowMessage(fallback.Handle(), kQuitRequest, 0, 0);
        return RunMessageLoop();
    };
    // Registered, the loop hands the key to the dialog manager, which sends IDOK and so quit code
    // 8.
    AddModelessDialog(ToWindowHandle(dialog));
    EXPECT_EQ(pressEnter(), 8);
    RemoveModelessDialog(ToWindowHandle(dialog));
    EXPECT_EQ(pressEnter(), 99);
    // The modeless dialog is not destroyed by the loop, so the test destroys it.
    DestroyWindow(dialog);
}

}  // namespace
}  // namespace oskiva
