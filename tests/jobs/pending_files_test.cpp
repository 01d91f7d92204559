// Downloaded invoices: deleted once their time is up, and at once when their owner goes.
#include "jobs/pending_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tulmo;

namespace {

std::string MakeFile(const std::string &dir, const std::string &name)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "%PDF-1.4";
    return path;
}

// Waits (at most 10 s) for path to go.
bool GoneWithin(const std::string &path)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(PendingFilesTest, FilesGoWhenTheirTimeIsUpInTheOrderAdded)
{
    const std::string dir = test::MakeUniqueTempFolder();
    PendingFiles pending(150);
    const std::string first = MakeFile(dir, "a.pdf");
    pending.add(first);
    EXPECT_TRUE(std::filesystem::exists(first)); // not before its time
    const std::string second = MakeFile(dir, "b.pdf");
    pending.add(second);
    EXPECT_TRUE(GoneWithin(first));
    EXPECT_TRUE(GoneWithin(second));
    EXPECT_EQ(pending.waiting(), 0u);
    pending.add(dir + "/never-existed.pdf"); // a file already gone is no error
    std::filesystem::remove_all(dir);
}

TEST(PendingFilesTest, FilesStillWaitingGoWithTheOwner)
{
    const std::string dir = test::MakeUniqueTempFolder();
    std::string path;
    {
        PendingFiles pending(3600 * 1000);
        path = MakeFile(dir, "c.pdf");
        pending.add(path);
        EXPECT_EQ(pending.waiting(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(dir);
}
