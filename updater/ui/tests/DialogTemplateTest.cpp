#include <gtest/gtest.h>

#include "updater/ui/DialogTemplate.h"

namespace oskiva {
namespace {

TEST(DialogTemplateTest, EmbeddedTemplatesCarryTheLayouts) {
    const struct {
        int dialog;
        int width, height;
        int control;
        ControlClass controlClass;
        int x, y, cx, cy;
        std::uint32_t styles;
    } cases[] = {
        {100, 205, 79, 1008, ControlClass::Icon, 14, 15, 20, 20, 0},
        {100, 205, 79, 1015, ControlClass::Static, 45, 11, 141, 8, STYLE_CENTER | STYLE_NOPREFIX},
        {100, 205, 79, 1, ControlClass::Button, 90, 58, 50, 16, STYLE_DEFAULT},
        {200, 171, 131, 1000, ControlClass::Static, 11, 7, 152, 8, STYLE_LEFT},
        {200, 171, 131, 1019, ControlClass::Static, 11, 34, 57, 8, STYLE_LEFT},
        {200, 171, 131, 1020, ControlClass::Static, 11, 50, 57, 8, STYLE_LEFT},
        {200, 171, 131, 1010, ControlClass::Static, 75, 49, 32, 10, STYLE_CENTER},
        {200, 171, 131, 1004, ControlClass::Static, 9, 66, 153, 29, STYLE_LEFT},
        {200, 171, 131, 1005, ControlClass::Button, 57, 110, 50, 14, STYLE_DISABLED},
        {200, 171, 131, 1006, ControlClass::Button, 112, 110, 50, 14, STYLE_DEFAULT},
        {200, 171, 131, 1021, ControlClass::Static, 76, 22, 31, 8, STYLE_CENTER | STYLE_HIDDEN},
        {200, 171, 131, 1009, ControlClass::Static, 75, 33, 32, 10, STYLE_CENTER},
        {201, 329, 198, 1001, ControlClass::RichEdit, 7, 7, 315, 134,
         STYLE_BORDER | STYLE_VSCROLL | STYLE_TABSTOP | STYLE_MULTILINE | STYLE_READONLY | STYLE_AUTOVSCROLL},
        {201, 329, 198, 1002, ControlClass::Radio, 7, 151, 205, 10, 0},
        {201, 329, 198, 1003, ControlClass::Radio, 7, 165, 205, 10, 0},
        {201, 329, 198, 1, ControlClass::Button, 217, 177, 50, 14, STYLE_DEFAULT | STYLE_TABSTOP},
        {201, 329, 198, 2, ControlClass::Button, 272, 177, 50, 14, STYLE_TABSTOP},
        {202, 275, 58, 1004, ControlClass::Static, 8, 9, 260, 20, STYLE_CENTER},
        {202, 275, 58, 1007, ControlClass::Progress, 8, 36, 260, 13, STYLE_BORDER | STYLE_SMOOTH},
    };
    for (const auto& c : cases) {
        const auto dialog = DialogTemplate::Load(c.dialog);
        ASSERT_TRUE(dialog) << c.dialog;
        EXPECT_EQ(dialog->id, c.dialog);
        EXPECT_EQ(dialog->width, c.width);
        EXPECT_EQ(dialog->height, c.height);
        EXPECT_EQ(dialog->fontPoints, 9);
        EXPECT_EQ(dialog->fontFace, "MS Shell Dlg");
        const ControlTemplate* control = dialog->FindControl(c.control);
        ASSERT_NE(control, nullptr) << c.dialog << "/" << c.control;
        EXPECT_EQ(control->controlClass, c.controlClass) << c.control;
        EXPECT_EQ(control->x, c.x) << c.control;
        EXPECT_EQ(control->y, c.y) << c.control;
        EXPECT_EQ(control->width, c.cx) << c.control;
        EXPECT_EQ(control->height, c.cy) << c.control;
        EXPECT_EQ(control->styles & c.styles, c.styles) << c.control;
    }
}

TEST(DialogTemplateTest, WindowStylesAndControlOrder) {
    const auto main = DialogTemplate::Load(200);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->Has(DIALOG_VISIBLE));
    EXPECT_TRUE(main->Has(DIALOG_SYSMENU));
    std::vector<int> order;
    for (const ControlTemplate& control : main->controls) {
        order.push_back(control.id);
    }
    EXPECT_EQ(order, (std::vector<int>{1000, 1019, 1020, 1010, 1004, 1005, 1006, 1021, 1009}));
    const auto progress = DialogTemplate::Load(202);
    ASSERT_TRUE(progress);
    EXPECT_FALSE(progress->Has(DIALOG_SYSMENU));  // no close box
    EXPECT_FALSE(progress->Has(DIALOG_VISIBLE));
    EXPECT_FALSE(DialogTemplate::Load(999));
}

TEST(DialogTemplateTest, TextsArePlaceholdersStringIdsOrIcons) {
    const auto dialog = DialogTemplate::Parse(
        "DIALOG 5\nSIZE 10 10\nFONT 9 \"Face\"\nCAPTION \"a \\\"b\\\"\"\n"
        "CONTROL 1 static 0 0 1 1 text:604\nCONTROL 2 icon 0 0 1 1 icon:128\nCONTROL 3 static 0 0 1 1 -\n");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->caption.kind, TemplateText::Kind::Literal);
    EXPECT_EQ(dialog->caption.literal, "a \"b\"");
    EXPECT_EQ(dialog->controls[0].text.kind, TemplateText::Kind::StringId);
    EXPECT_EQ(dialog->controls[0].text.id, 604);
    EXPECT_EQ(dialog->controls[1].text.kind, TemplateText::Kind::IconId);
    EXPECT_EQ(dialog->controls[1].text.id, 128);
    EXPECT_EQ(dialog->controls[2].text.kind, TemplateText::Kind::None);
}

TEST(DialogTemplateTest, RejectsMalformedTemplatesWithTheLine) {
    const std::string head = "DIALOG 5\nSIZE 10 10\nFONT 9 \"Face\"\n";
    const struct {
        std::string text;
        int errorLine;
    } cases[] = {
        {head + "CONTROL 1 static 0 0 1 1 - bold", 4},          // unknown style
        {head + "CONTROL 1 combo 0 0 1 1 -", 4},                // unknown class
        {head + "CONTROL 1 static 0 0 1", 4},                   // too few fields
        {head + "CONTROL 1 static 0 -1 1 1 -", 4},              // negative position
        {head + "CONTROL 1 static 0 0 99999 1 -", 4},           // beyond the dialog-unit range
        {head + "CONTROL 1 static 0 0 1 1 text:x", 4},          // bad string id
        {head + "CONTROL 1 static 0 0 1 1 \"open", 4},          // unterminated text
        {head + "CONTROL 1 static 0 0 1 1 -\nCONTROL 1 button 0 0 1 1 -", 5},  // id twice
        {head + "SIZE 1 1", 4},                                 // keyword twice
        {head + "STYLE popup fancy", 4},
        {head + "WIDGET 1", 4},
        {"SIZE 10 10\nFONT 9 \"Face\"\n", 2},                   // no DIALOG line
        {"DIALOG 5\nSIZE 10 10\nFONT 0 \"Face\"\n", 3},         // no font size
    };
    for (const auto& c : cases) {
        int errorLine = 0;
        EXPECT_FALSE(DialogTemplate::Parse(c.text, &errorLine)) << c.text;
        EXPECT_EQ(errorLine, c.errorLine) << c.text;
    }
}

}  // namespace
}  // namespace oskiva
