// The disk of the job store fills while a printer prints: the print stands, the job is printed on
// no printer again while the disk stays full, the status says the store is not saving, and it is
// confirmed once there is room again. The
// store lives on a small tmpfs that the test mounts, so it needs root.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace tulmo::e2e {
namespace {

namespace fs = std::filesystem;

// A tmpfs of its own, unmounted when it goes.
class SmallDisk {
public:
    explicit SmallDisk(std::string path) : m_path(std::move(path))
    {
        fs::create_directories(m_path);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=2m") == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &error() const { return m_error; }
    const std::string &path() const { return m_path; }

    // Writes a file until the disk has no room left.
    void fill()
    {
        const int fd = ::open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }
    void free() { fs::remove(m_path + "/filler"); }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_error;
};

TEST(StoreFullE2e, APrintWhoseRecordCannotBeWrittenIsNotPrintedAgain)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs for the store needs root";
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    SmallDisk disk(sandbox.root() + "/small-disk");
    if (!disk.mounted())
        GTEST_SKIP() << "could not mount a tmpfs for the store: " << disk.error();
    sandbox.writeConfig(service);
    sandbox.addPrinter("P1", 1);
    sandbox.addPrinter("P2", 1);
    // The store on the small disk, where the program looks for it (the engine follows the link,
    // and keeps its journal beside the file it reaches).
    const std::string store = disk.path() + "/TulmoSrv.db";
    fs::copy_file(sandbox.databasePath(), store);
    fs::remove(sandbox.databasePath());
    fs::create_symlink(store, sandbox.databasePath());

    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", "1500"}});
    service.addJob({.id = 930, .finId = 1, .factorId = 9930});
    auto agent = sandbox.start();
    // The job is stored; the disk fills while P1 prints it.
    ASSERT_TRUE(agent->waitForLine("GoToPrint", 30s)) << agent->output();
    disk.fill();
    // P2 printed, or P1 a second time.
    ASSERT_TRUE(WaitUntil(
        [&] { return sandbox.printRunsOf(9930, "P2") + sandbox.printRunsOf(9930, "P1") >= 2; }, 30s))
        << agent->output();
    sandbox.clearPrintToolControl();
    const size_t polls = RequestsOf(service, fake::RequestKind::Poll).size();
    ASSERT_TRUE(
        WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= polls + 5; }, 30s))
        << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(9930, "P1"), 1) << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(9930, "P2"), 1) << agent->output();
    EXPECT_EQ(ConfirmRequestsOf(service, 930), 0);
    EXPECT_TRUE(agent->waitForText("Job 930 printed on P2, but the job store could not record it", 1s))
        << agent->output();
    EXPECT_TRUE(agent->waitForText(": the disk is full (database or disk is full)", 1s)) << agent->output();
    EXPECT_TRUE(agent->waitForText("Could not write the job store ", 1s)) << agent->output();

    // Room again: recorded, confirmed, and still printed once on each printer.
    disk.free();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 930) >= 1; }, 30s)) << agent->output();
    const size_t later = RequestsOf(service, fake::RequestKind::Poll).size();
    ASSERT_TRUE(
        WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= later + 3; }, 15s))
        << agent->output();
    agent->stop();
    EXPECT_EQ(sandbox.printRunsOf(9930, "P1"), 1) << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(9930, "P2"), 1) << agent->output();
    EXPECT_EQ(ConfirmationsOf(service, 930), 1);
    EXPECT_TRUE(agent->waitForLine("success print 930", 1s)) << agent->output();

    // The staff saw it: the status said so once, and said when it was over.
    std::ifstream file(fs::path(sandbox.binDirectory()) / "TulmoSupport.log", std::ios::binary);
    const std::string supportLog((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string raised = " Status: job store not saving (disk full: database or disk is full)\n";
    const size_t first = supportLog.find(raised);
    EXPECT_NE(first, std::string::npos) << supportLog;
    EXPECT_EQ(first, supportLog.rfind(raised)) << supportLog;
    EXPECT_NE(supportLog.find(" Status: job store saving again\n", first), std::string::npos) << supportLog;
}

} // namespace
} // namespace tulmo::e2e
