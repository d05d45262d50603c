#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/data_folder.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_fs::TempDir;

// The copy's text, "(none)" when there is none, or the failure.
std::string copy_in(const std::string& folder) {
    auto text = lib::read_unsaved_copy(folder);
    if (!text) return "failed: " + text.error();
    return text->value_or("(none)");
}

TEST(DataFolder, AWritableFolderIsMadeWhenMissingAndLeftWithoutTheProbe) {
    TempDir home("data-folder");
    std::string folder = (home / "share" / "com.tovrin.quillpane").string();
    EXPECT_EQ(lib::data_folder_problem(folder), std::nullopt);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(DataFolder, AFolderThatCannotBeMadeGivesTheSystemsReason) {
    TempDir home("data-folder");
    std::ofstream(home / "file") << "not a folder";
    EXPECT_EQ(lib::data_folder_problem((home / "file" / "com.tovrin.quillpane").string()), "Not a directory");
}

TEST(DataFolder, TheUnsavedCopyIsKeptReadAgainAndDropped) {
    TempDir home("data-folder");
    std::string folder = (home / "com.tovrin.quillpane").string();
    ASSERT_EQ(copy_in(folder), "(none)");
    std::string big(9 << 20, 'x');
    ASSERT_TRUE(lib::keep_unsaved_copy(folder, big));
    ASSERT_TRUE(lib::keep_unsaved_copy(folder, "{\"path\":\"/a.html\"}"));
    EXPECT_EQ(copy_in(folder), "{\"path\":\"/a.html\"}");
    ASSERT_TRUE(lib::drop_unsaved_copy(folder));
    EXPECT_EQ(copy_in(folder), "(none)");
    EXPECT_TRUE(lib::drop_unsaved_copy(folder)) << "dropping no copy is no failure";
}

TEST(DataFolder, ACopyThatCannotBeWrittenSaysWhereAndWhy) {
    TempDir home("data-folder");
    std::ofstream(home / "file") << "not a folder";
    auto kept = lib::keep_unsaved_copy((home / "file" / "com.tovrin.quillpane").string(), "text");
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), "Failed to write " + (home / "file" / "com.tovrin.quillpane" / "unsaved-file.json").string() + ": Not a directory");
}

}  // namespace
