// Pictures of the application at every stage of its flow, in English,
// Japanese and Simplified Chinese, on the simulated device, on Windows:
//
//   oskiva-fw-updater-screenshots <directory> [en|ja|zh-CN]
//
// The same walk and files as on Linux (StageWalk); this file takes the
// pictures: the part of the screen under the visible windows, with a margin
// of desktop around them, read back from the screen as the user sees it,
// frames and captions drawn by the system.
#include <windows.h>
#include <commctrl.h>

#include "updater/ui/win32/WindowsApi.h"  // right after <windows.h>: takes back its clashing macros

#include <vector>

#include "programs/screenshots/PngFile.h"
#include "programs/screenshots/StageWalk.h"
#include "updater/ui/MainDlg.h"
#include "updater/ui/snapshot/DesktopView.h"
#include "updater/ui/snapshot/DesktopViewWin32.h"
#include "updater/ui/win32/NativeDialog.h"

namespace {

using namespace oskiva;

constexpr int kMargin = 24;
constexpr WORD kBitsPerPixel = 32;

HWND WindowOf(const DialogWindow& window) { return window.Native() != nullptr ? window.Native()->Window() : nullptr; }

// The visible windows: the main window, the progress window, and the modal
// window in front of them.
std::vector<HWND> VisibleWindows(const CMainDlg* main) {
    std::vector<HWND> windows;
    if (main != nullptr && main->IsWindowVisible()) windows.push_back(WindowOf(*main));
    if (main != nullptr && main->ProgressDialog().IsWindowVisible()) windows.push_back(WindowOf(main->ProgressDialog()));
    const ModalWindow modal = ActiveModal();
    if (modal.dialog != nullptr) windows.push_back(WindowOf(*modal.dialog));
    if (const HWND box = OpenMessageBox()) windows.push_back(box);
    return windows;
}

// The windows' frames together, with the margin, inside the screen.
RECT AreaOf(const std::vector<HWND>& windows) {
    RECT area{};
    for (const HWND window : windows) {
        RECT frame{};
        GetWindowRect(window, &frame);
        UnionRect(&area, &area, &frame);
    }
    InflateRect(&area, kMargin, kMargin);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&area, &area, &screen);
    return area;
}

// The screen's pixels in `area`, top row first.
RgbImage ReadScreen(const RECT& area) {
    RgbImage image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    if (image.width <= 0 || image.height <= 0) return image;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, image.width, image.height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = kBitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(image.height), bgrx.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != image.height) {
        image.rgb.clear();
        return image;
    }
    image.rgb.reserve(bgrx.size() / 4 * 3);
    for (std::size_t i = 0; i < bgrx.size(); i += 4) {
        image.rgb.insert(image.rgb.end(), {bgrx[i + 2], bgrx[i + 1], bgrx[i]});
    }
    return image;
}

bool CapturePicture(const CMainDlg* mainWindow, const std::filesystem::path& file) {
    const std::vector<HWND> windows = VisibleWindows(mainWindow);
    // Drawn now, so that a window shown a moment ago is on the screen.
    for (const HWND window : windows) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    // The drawing reaches the screen when the thread would wait for input
    // (Wine copies each window's buffer out then): a wait of no time on no
    // input, so that no message of the walk runs from here.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, 0, 0);
    return WritePng(file, ReadScreen(AreaOf(windows)));
}

}  // namespace

int main(int argc, char** argv) { return ScreenshotProgramMain(argc, argv, CapturePicture); }
