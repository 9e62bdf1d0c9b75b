#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "updater/ui/snapshot/SnapshotFormat.h"

namespace oskiva::snapshot {
namespace {

TEST(SnapshotFormatTest, QuotedEscapesAndUnifiesLineBreaks) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", R"("")"},
        {"Ready", R"("Ready")"},
        {"a\r\nb\nc", R"("a\nb\nc")"},
        {"lone\rcr", R"("lone\rcr")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"tab\there", R"("tab\there")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quoted(c.text), c.quoted) << c.text;
    }
}

TEST(SnapshotFormatTest, ComparablePartDropsOnlyPixelFields) {
    const struct {
        const char* line;
        const char* comparable;
    } cases[] = {
        {"progress-top level 1 offset-px 12", "progress-top level 1"},
        {"window 200 left-px 3 caption \"x\" top-px -4", "window 200 caption \"x\""},
        // A quoted value that looks like a field name, or holds spaces, stays.
        {R"(control 200 1 text "offset-px 5" visible 1)", R"(control 200 1 text "offset-px 5" visible 1)"},
        {R"(control 200 1 text "a \" b-px 1" bold 0)", R"(control 200 1 text "a \" b-px 1" bold 0)"},
        // A line cut off inside its quotes is taken as it is.
        {R"(control 200 1 text "never closed)", R"(control 200 1 text "never closed)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComparablePart(c.line), c.comparable) << c.line;
    }
}

// Two snapshot folders of stages, by stage name and text.
class SnapshotFoldersTest : public testing::Test {
protected:
    using Stages = std::map<std::string, std::string>;

    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("oskiva-snapshots-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "a");
        std::filesystem::create_directories(root_ / "b");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void Write(const char* side, const Stages& stages) {
        for (const auto& [stage, text] : stages) {
            std::ofstream(root_ / side / (stage + ".txt"), std::ios::binary) << text;
        }
    }

    // The comparison's result, its report in `report_`.
    bool Compare() {
        std::ostringstream out;
        const bool equal = CompareSnapshotFolders(root_ / "a", root_ / "b", out);
        report_ = out.str();
        return equal;
    }

    std::filesystem::path root_;
    std::string report_;
};

const char kReady[] =
    "window 200 caption \"Oskiva FW-Updater\"\n"
    "control 200 1004 text \"Ready\" visible 1 enabled 1 bold 1 color ff0000\n"
    "control 200 1005 text \"Start\" visible 1 enabled 1 bold 0 color none\n";
const char kProgress[] =
    "window 200 caption \"Oskiva FW-Updater\"\n"
    "progress-top level 1 offset-px 0\n";

TEST_F(SnapshotFoldersTest, SameStagesAreEqualWhateverThePixelsAndLineEnds) {
    Write("a", {{"en-3-ready", kReady}, {"en-5-progress", kProgress}});
    Write("b", {{"en-3-ready", kReady},
                {"en-5-progress", "window 200 caption \"Oskiva FW-Updater\"\r\nprogress-top level 1 offset-px 3\r\n"}});
    EXPECT_TRUE(Compare()) << report_;
    EXPECT_EQ(report_, "");
}

TEST_F(SnapshotFoldersTest, DifferingLinesAreNamedWithTheirStage) {
    const struct {
        const char* what;
        const char* lineB;
    } cases[] = {
        {"text", "control 200 1004 text \"Reddy\" visible 1 enabled 1 bold 1 color ff0000"},
        {"bold", "control 200 1004 text \"Ready\" visible 1 enabled 1 bold 0 color ff0000"},
        {"colour", "control 200 1004 text \"Ready\" visible 1 enabled 1 bold 1 color none"},
    };
    for (const auto& c : cases) {
        Write("a", {{"en-3-ready", kReady}, {"en-5-progress", kProgress}});
        Write("b", {{"en-3-ready", std::string("window 200 caption \"Oskiva FW-Updater\"\n") + c.lineB +
                                       "\ncontrol 200 1005 text \"Start\" visible 1 enabled 1 bold 0 color none\n"},
                    {"en-5-progress", kProgress}});
        EXPECT_FALSE(Compare()) << c.what;
        EXPECT_EQ(report_, std::string("en-3-ready:\n"
                                       "- control 200 1004 text \"Ready\" visible 1 enabled 1 bold 1 color ff0000\n"
                                       "+ ") + c.lineB + "\n")
            << c.what;
    }
}

TEST_F(SnapshotFoldersTest, ProgressWindowOffTheMainWindowsTopDiffers) {
    Write("a", {{"en-5-progress", kProgress}});
    Write("b", {{"en-5-progress", "window 200 caption \"Oskiva FW-Updater\"\nprogress-top level 0 offset-px 40\n"}});
    EXPECT_FALSE(Compare());
    EXPECT_EQ(report_, "en-5-progress:\n- progress-top level 1\n+ progress-top level 0\n");
}

TEST_F(SnapshotFoldersTest, ExtraOrReorderedLinesDiffer) {
    Write("a", {{"en-3-ready", kReady}});
    Write("b", {{"en-3-ready", std::string(kReady) + kReady}});
    EXPECT_FALSE(Compare());
    EXPECT_NE(report_.find("en-3-ready:\n+ window 200"), std::string::npos) << report_;

    Write("b", {{"en-3-ready",
                 "control 200 1004 text \"Ready\" visible 1 enabled 1 bold 1 color ff0000\n"
                 "window 200 caption \"Oskiva FW-Updater\"\n"
                 "control 200 1005 text \"Start\" visible 1 enabled 1 bold 0 color none\n"}});
    EXPECT_FALSE(Compare());
    EXPECT_EQ(report_, "en-3-ready:\n  the same lines in another order\n");
}

TEST_F(SnapshotFoldersTest, StageMissingOnEitherSide) {
    Write("a", {{"en-3-ready", kReady}, {"en-5-progress", kProgress}});
    Write("b", {{"en-3-ready", kReady}, {"ja-3-ready", kReady}});
    EXPECT_FALSE(Compare());
    EXPECT_NE(report_.find("en-5-progress: missing in " + (root_ / "b").string() + "\n"), std::string::npos)
        << report_;
    EXPECT_NE(report_.find("ja-3-ready: missing in " + (root_ / "a").string() + "\n"), std::string::npos) << report_;
    EXPECT_EQ(report_.find("en-3-ready"), std::string::npos) << report_;
}

TEST_F(SnapshotFoldersTest, EmptyOrMissingFolderIsNoMatch) {
    Write("a", {{"en-3-ready", kReady}});
    // Pictures alone are no snapshots.
    std::ofstream(root_ / "b" / "en-3-ready.png") << "png";
    EXPECT_FALSE(Compare());
    EXPECT_EQ(report_, "no snapshots in " + (root_ / "b").string() + "\n");

    std::filesystem::remove_all(root_ / "b");
    EXPECT_FALSE(Compare());
    EXPECT_EQ(report_, "cannot read " + (root_ / "b").string() + "\n");
}

}  // namespace
}  // namespace oskiva::snapshot
