// The plain types of the dialog framework: positions, sizes and colours in
// pixels, the few keys a window binds, and the convention for texts. The
// dialogs and the application use only these; each backend converts them to
// its toolkit's own at the edge.
//
// Texts are UTF-8 in std::string. A line break may be written "\n" or
// "\r\n"; each backend shows it as its controls expect.
#pragma once

#include <cstdint>
#include <string>

namespace oskiva {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle by its top-left corner and its size; Right() and Bottom() are
// the first column and row outside it.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    Point TopLeft() const { return {left, top}; }
    Size Extent() const { return {width, height}; }
    bool Empty() const { return width <= 0 || height <= 0; }
    Rect MovedTo(Point topLeft) const { return {topLeft.x, topLeft.y, width, height}; }
    Rect Translated(Point offset) const { return {left + offset.x, top + offset.y, width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Keys that a window-menu entry may be bound to.
enum class ShortcutKey { None, F1 };

}  // namespace oskiva
