// SPDX-License-Identifier: Apache-2.0
// The file a textfile collector reads, replaced while it reads: each read sees one whole
// content, and a failure leaves the old file and nothing else.
#include "report/replace_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "report/text_escape.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace prninfo::cli {
namespace {

namespace fs = std::filesystem;

// Empty when the file cannot be opened.
std::optional<std::string> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Keeps a file that cannot be opened apart from one that is empty, which the reader thread
    // needs to tell a retry from a torn read.
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Unlike Read, gives an empty string for a missing file too, so a test that expects empty content
// also lists the directory.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> Names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order; sorting lets the tests compare with a fixed list, in
    // which a leftover temporary file would stand out.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test an empty directory of its own and the path of a target file in it, which does
// not exist until the test writes it.
class ReplacedFile : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Named after the test, so tests running at the same time in separate processes do not
        // disturb each other.
        m_dir = fs::path(testing::TempDir()) / ("prninfo_replace_" + std::string(info->name()));
        // Leftovers of a run that was cut short would upset the directory listings.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "prninfo.prom").string();
    }
    void TearDown() override {
        // The overload with an error code does not throw for a failed removal, so clean-up cannot
        // turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    std::string m_file;
};

TEST_F(ReplacedFile, CreatesAndReplacesLeavingOnlyTheFile) {
    Result<void> done = CheckReplaceable(m_file);
    ASSERT_TRUE(done) << done.Error();
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{});  // the check leaves nothing behind
    // The first round creates the file and the second replaces it.
    for (const char* content : {"first\n", "second\n"}) {
        done = ReplaceFileContent(m_file, content);
        ASSERT_TRUE(done) << done.Error();
    }
    EXPECT_EQ(Slurp(m_file), "second\n");
    // Empty content must give an empty file, not remove it; the listing below confirms that it is
    // still there.
    done = ReplaceFileContent(m_file, "");
    ASSERT_TRUE(done) << done.Error();
    EXPECT_EQ(Slurp(m_file), "");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"prninfo.prom"});
}

TEST_F(ReplacedFile, RefusesWhatIsNoFileAndLeavesItAlone) {
    fs::create_directories(m_dir / "sub");
    // A trailing separator makes the path name a directory whatever stands before it; the
    // platform's own one is used.
    const std::string sep(1, fs::path::preferred_separator);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {(m_dir / "sub").string(), "is a directory, not a file"},
        {(m_dir / "sub").string() + sep, "names a directory, not a file"},
        {(m_dir / "missing" / "x.prom").string(), "cannot create a file in its directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The check made in advance and the replacement itself must refuse the same paths for the
        // same reason.
        const Result<void> checked = CheckReplaceable(c.path);
        EXPECT_FALSE(checked);
        EXPECT_NE(checked.Error().find(c.reason), std::string::npos) << checked.Error();
        // rfind with position 0 can match only at the start, so the message must begin with the
        // quoted path.
        EXPECT_EQ(checked.Error().rfind("'" + TerminalText(c.path) + "': ", 0), 0u)
            << checked.Error();
        const Result<void> replaced = ReplaceFileContent(c.path, "data");
        EXPECT_FALSE(replaced);
        EXPECT_NE(replaced.Error().find(c.reason), std::string::npos) << replaced.Error();
    }
    // Neither the missing directory nor a temporary file may have been created by the refused
    // calls.
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"sub"});
    EXPECT_EQ(Names(m_dir / "sub"), std::vector<std::string>{});
}

// A writer that truncates and writes in place shows readers an empty or half file.
TEST_F(ReplacedFile, AReaderSeesTheOldContentOrTheNewNeverAPart) {
    // The lengths and letters differ so that a mix is recognised: 60000 b followed by 40000 a
    // equals neither content.
    const std::string a(100000, 'a');
    const std::string b(60000, 'b');
    // Written before the reader starts, so the thread has a complete file to find from its first
    // read.
    ASSERT_TRUE(ReplaceFileContent(m_file, a));
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (writing) {
            // Windows may refuse the open while the name changes hands: the reader tries again.
            const std::optional<std::string> seen = Read(m_file);
            // A refused open counts neither as a read nor as torn.
            if (!seen) continue;
            if (*seen != a && *seen != b) ++torn;
            ++reads;
        }
    });
    // Failures are counted and not asserted in the loop: an early return would destroy a thread
    // not yet joined, which terminates the program.
    int failures = 0;
    std::string error;
    for (int i = 0; i < 60; ++i) {
        // The file starts as a and round 0 writes b, so each of the 60 rounds changes the content.
        const Result<void> done = ReplaceFileContent(m_file, i % 2 == 0 ? b : a);
        if (!done) {
            ++failures;
            error = done.Error();
        }
    }
    writing = false;
    // The thread uses these locals by reference, and the counts are final only once it has ended.
    reader.join();
    EXPECT_EQ(failures, 0) << error;
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Without enough reads the zero torn count would prove nothing.
    EXPECT_GT(reads, 10);
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"prninfo.prom"});
}

#ifdef _WIN32

// A reader that shares no deletion holds the rename off: the write waits for it, bounded.
TEST_F(ReplacedFile, AReaderHoldingTheFileDelaysTheRenameAndALongOneFailsIt) {
    ASSERT_TRUE(ReplaceFileContent(m_file, "old"));
    auto hold = [&] {
        // FILE_SHARE_DELETE is left out, so Windows refuses to replace the file while this handle
        // is open.
        return ::CreateFileA(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE reader = hold();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Lets go after 300 ms while the write below is under way, so the write succeeds only if it
    // keeps trying at least that long.
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::CloseHandle(reader);
    });
    const Result<void> waited = ReplaceFileContent(m_file, "new");
    EXPECT_TRUE(waited) << waited.Error();
    closer.join();
    EXPECT_EQ(Slurp(m_file), "new");

    reader = hold();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Here the handle is closed only after the call has returned, so the wait has to end by itself
    // with an error.
    const Result<void> refused = ReplaceFileContent(m_file, "newer");
    ::CloseHandle(reader);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Error().rfind("'" + TerminalText(m_file) + "': ", 0), 0u) << refused.Error();
    EXPECT_EQ(Slurp(m_file), "new");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"prninfo.prom"});
}

#else

void Put(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

TEST_F(ReplacedFile, ANewFileTakesTheUmaskAReplacedOneKeepsItsMode) {
    // A new file's usual 0666 under mask 027 becomes 0640. The old mask is restored before the
    // first assertion, so a failed one cannot leave it changed.
    const mode_t old_mask = ::umask(027);
    const Result<void> created = ReplaceFileContent(m_file, "x");
    ::umask(old_mask);
    ASSERT_TRUE(created) << created.Error();
    struct stat status {};
    ASSERT_EQ(::stat(m_file.c_str(), &status), 0);
    // The mask 07777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // 0604 is not what mask 027 would give, nor the 0644 of the common mask 022, so finding it
    // afterwards shows that it was carried over.
    ASSERT_EQ(::chmod(m_file.c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceFileContent(m_file, "y"));
    ASSERT_EQ(::stat(m_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(ReplacedFile, LinksDevicesAndPipesAreNotReplaced) {
    Put(m_dir / "real.prom", "real");
    fs::create_symlink(m_dir / "real.prom", m_dir / "link.prom");
    // Opening a pipe for writing normally blocks until a reader comes, and there is none, so the
    // refusal has to come without such an open.
    ASSERT_EQ(::mkfifo((m_dir / "pipe.prom").c_str(), 0600), 0);
    for (const fs::path& path : {m_dir / "link.prom", m_dir / "pipe.prom", fs::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        const Result<void> refused = ReplaceFileContent(path.string(), "data");
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.Error().find("not a regular file"), std::string::npos) << refused.Error();
    }
    // Shows both that the link was not replaced by a file and that nothing was written through it
    // to its target.
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.prom"));
    EXPECT_EQ(Slurp(m_dir / "real.prom"), "real");
    EXPECT_EQ(Names(m_dir), (std::vector<std::string>{"link.prom", "pipe.prom", "real.prom"}));
}

// A full disk, here a file size limit: the write fails and the old content stays.
TEST_F(ReplacedFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    ASSERT_TRUE(ReplaceFileContent(m_file, "old"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, it lets the write fail with an error
    // instead.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 10000 bytes pass the 4096 limit partway, so the failure comes when a part may already be
    // written. Limit and handler are put back before the checks, whose own output could hit the
    // limit.
    const Result<void> replaced = ReplaceFileContent(m_file, std::string(10000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(replaced);
    // The system's text for EFBIG, so the reason given is that of the failed write.
    EXPECT_NE(replaced.Error().find("File too large"), std::string::npos) << replaced.Error();
    EXPECT_EQ(Slurp(m_file), "old");
    EXPECT_EQ(Names(m_dir), std::vector<std::string>{"prninfo.prom"});
}

#endif

}  // namespace
}  // namespace prninfo::cli
