// What saving and reading do when the file system is not as expected: the
// faults that fault injection and hostile files found, each with the case
// that showed it. Files in tests/data/par are such inputs, named after
// their cause.
#include "par_fixture.h"
#include "par_reader.h"
#include "par_writer.h"
#include "readlib.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace partest;

namespace {

std::string DataFile(const char* name) { return std::string(KESTRIX_TEST_PAR_DIR) + "/" + name; }

std::unique_ptr<TModelData> SmallSet()
{
    auto m = NewModel();
    SetProgramStartDefaults(*m);
    m->Mass = 2.5;
    m->Info = {"", "saved by the test"};
    return m;
}

struct Raised {
    bool any = false;
    bool readOnly = false;
    std::string message;
};

Raised TryWrite(const std::string& path, const TModelData& m, ParWriteOptions options = {})
{
    Raised r;
    try {
        WriteParFile(path, m, options);
    } catch (const EParFileReadOnly& e) {
        r = {true, true, e.what()};
    } catch (const EParFileError& e) {
        r = {true, false, e.what()};
    }
    return r;
}

// Makes the backup's hard link fail as on a file system without them.
class NoHardLinks {
public:
    NoHardLinks()
    {
        SetParLinkForTesting([](const char*, const char*) {
            errno = EPERM;
            return -1;
        });
    }
    ~NoHardLinks() { SetParLinkForTesting(nullptr); }
};

// Writes fail past this many bytes, as on a full disk (root too).
class DiskFullAfter {
public:
    explicit DiskFullAfter(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~DiskFullAfter()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit old_{};
    void (*handler_)(int) = SIG_DFL;
};

class SaveSafety : public ::testing::Test {
protected:
    std::string P(const std::string& name) const { return dir_.file(name); }
    TempDir dir_;
    std::unique_ptr<TModelData> m_ = SmallSet();
    const std::string old_ = "old version\r\n" + std::string(4096, '#') + "\r\n";
};

}  // namespace

// ------------------------------------------------ the previous version is kept, or the save stops

struct BackupCase {
    const char* name;
    std::function<void(const TempDir&)> arrange;  // beside plane.par, which holds the old version
    bool noHardLinks;
    rlim_t diskFullAfter;  // 0: not full
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class BackupCannotBeMade : public ::testing::TestWithParam<BackupCase> {};

TEST_P(BackupCannotBeMade, StopsTheSaveWithAMessageAndKeepsTheOldFile)
{
    const BackupCase& c = GetParam();
    TempDir dir;
    const std::string old = "old version\r\n" + std::string(4096, '#') + "\r\n";
    WriteBytes(dir.file("plane.par"), old);
    c.arrange(dir);
    const auto before = dir.entries();
    Raised r;
    {
        std::unique_ptr<NoHardLinks> links = c.noHardLinks ? std::make_unique<NoHardLinks>() : nullptr;
        std::unique_ptr<DiskFullAfter> full = c.diskFullAfter ? std::make_unique<DiskFullAfter>(c.diskFullAfter) : nullptr;
        r = TryWrite(dir.file("plane.par"), *SmallSet());
    }
    ASSERT_TRUE(r.any) << "the save went ahead without a backup";
    EXPECT_NE(r.message.find(dir.file("plane.par")), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("plane.bak"), std::string::npos) << r.message;
    EXPECT_EQ(ReadBytes(dir.file("plane.par")), old);
    EXPECT_EQ(dir.entries(), before);  // no temporary file, no half backup
}

INSTANTIATE_TEST_SUITE_P(
    Save, BackupCannotBeMade,
    ::testing::Values(
        BackupCase{"BakIsAFolder", [](const TempDir& d) { fs::create_directory(d.file("plane.bak")); }, false, 0},
        BackupCase{"BakIsALinkToNowhere", [](const TempDir& d) { fs::create_symlink("gone.par", d.file("plane.bak")); },
                   false, 0},
        BackupCase{"NoHardLinksAndTheDiskIsFull", [](const TempDir&) {}, true, 1024}),
    [](const ::testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

TEST_F(SaveSafety, WithoutHardLinksTheBackupIsACopy)
{
    WriteBytes(P("plane.par"), old_);
    {
        NoHardLinks links;
        ASSERT_FALSE(TryWrite(P("plane.par"), *m_).any);
    }
    EXPECT_EQ(ReadBytes(P("plane.bak")), old_);
    EXPECT_EQ(ReadBytes(P("plane.par")), ParFileText(*m_));
}

// ------------------------------------------------ links, owners, names, interruptions

TEST_F(SaveSafety, SavingThroughASymlinkUpdatesTheFileItPointsTo)
{
    fs::create_directory(P("models"));
    WriteBytes(P("models/glider.par"), old_);
    fs::create_symlink("models/glider.par", P("plane.par"));
    EXPECT_EQ(WriteParFile(P("plane.x"), *m_), P("plane.par"));
    EXPECT_TRUE(fs::is_symlink(P("plane.par")));
    EXPECT_EQ(ReadBytes(P("models/glider.par")), ParFileText(*m_));
    // The backup lies beside the file, and is the old version, not a second link to the new one.
    EXPECT_EQ(ReadBytes(P("models/glider.bak")), old_);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"models", "plane.par"}));
}

TEST_F(SaveSafety, OwnerGroupAndPermissionsAreKept)
{
    WriteBytes(P("plane.par"), old_);
    ::chmod(P("plane.par").c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(P("plane.par").c_str(), 4321, 8765), 0);
    }
    ASSERT_FALSE(TryWrite(P("plane.par"), *m_).any);
    struct stat st {};
    ASSERT_EQ(::stat(P("plane.par").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    EXPECT_EQ(ReadBytes(P("plane.par")), ParFileText(*m_));
}

TEST_F(SaveSafety, ANameNearTheLimitOfTheFileSystemCanBeSaved)
{
    const std::string name = std::string(251, 'g') + ".par";  // 255 bytes, the most a name may have
    WriteBytes(P(name), old_);
    ASSERT_FALSE(TryWrite(P(name), *m_).any) << TryWrite(P(name), *m_).message;
    EXPECT_EQ(ReadBytes(P(name)), ParFileText(*m_));
}

TEST_F(SaveSafety, AnInterruptedSaveLeavesNothingBehind)
{
    WriteBytes(P("plane.par"), old_);
    // A child saves and is killed by the system part way through writing.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        rlimit size{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        auto big = SmallSet();
        big->Info.assign(200, std::string(60, 'x'));
        WriteParFile(P("plane.par"), *big);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not interrupted";
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"plane.par"}));
    EXPECT_EQ(ReadBytes(P("plane.par")), old_);
}

// ------------------------------------------------ the folder fails once the new text is written

// The folder as the save finds it after the new text was written: the steps
// from `from` to `to` (1 naming the temporary file, 2 renaming it over the
// old one, 3 removing it) fail as in a folder turned read-only; a flush of
// the folder fails with EIO when asked.
struct FolderFault {
    static inline int from = 0, to = 0;  // 0: no step fails
    static inline bool flushFails = false;
    static int Fail(int step)
    {
        if (from != 0 && step >= from && step <= to) {
            errno = EACCES;
            return -1;
        }
        return 0;
    }
    FolderFault(int fromStep, int toStep, bool flush)
    {
        from = fromStep;
        to = toStep;
        flushFails = flush;
        ParFolderCalls calls;
        calls.nameTemporary = [](int fd, const char* path) {
            if (Fail(1) != 0)
                return -1;
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
        };
        calls.rename = [](const char* a, const char* b) { return Fail(2) != 0 ? -1 : ::rename(a, b); };
        calls.unlink = [](const char* path) { return Fail(3) != 0 ? -1 : ::unlink(path); };
        calls.fsyncFolder = [](int fd) {
            if (flushFails) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        SetParFolderCallsForTesting(calls);
    }
    ~FolderFault() { SetParFolderCallsForTesting({}); }
};

TEST_F(SaveSafety, AFolderTurningReadOnlyLeavesNoTemporaryFileBehind)
{
    struct Case {
        const char* name;
        int from, to;  // the steps that fail
        bool named;    // the unfinished file had its name when the folder turned read-only
    };
    const Case cases[] = {
        // The backup is made before the temporary file gets a name, so
        // that a folder turning read-only stops the save with nothing to remove.
        {"before the temporary file is named", 1, 3, false},
        {"only the rename fails", 2, 2, false},
        // Named and then stuck: nothing can remove it, but the message says where it is.
        {"after the temporary file was named", 2, 3, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("plane.par"), old_);
        Raised r;
        {
            const FolderFault fault(c.from, c.to, false);
            r = TryWrite(dir.file("plane.par"), *m_);
        }
        ASSERT_TRUE(r.any) << c.name;
        EXPECT_NE(r.message.find(dir.file("plane.par")), std::string::npos) << c.name << ": " << r.message;
        EXPECT_EQ(ReadBytes(dir.file("plane.par")), old_) << c.name;
        std::vector<std::string> unfinished;
        for (const std::string& e : dir.entries())
            if (e.rfind(".kx", 0) == 0)
                unfinished.push_back(e);
        if (c.named) {
            ASSERT_EQ(unfinished.size(), 1u) << c.name;
            EXPECT_NE(r.message.find("The unfinished file " + dir.file(unfinished[0]) + " could not be removed"),
                      std::string::npos)
                << c.name << ": " << r.message;
        } else {
            EXPECT_TRUE(unfinished.empty()) << c.name << ": " << unfinished[0];
        }
    }
}

TEST_F(SaveSafety, AFolderThatCannotBeFlushedIsReportedWithTheNewFileInPlace)
{
    WriteBytes(P("plane.par"), old_);
    bool notDurable = false;
    std::string message;
    {
        const FolderFault fault(0, 0, true);
        try {
            WriteParFile(P("plane.par"), *m_);
        } catch (const EParFileNotDurable& e) {
            notDurable = true;
            message = e.what();
        }
    }
    ASSERT_TRUE(notDurable) << "a failed flush of the folder was reported as plain success";
    EXPECT_NE(message.find(P("plane.par") + " was saved"), std::string::npos) << message;
    EXPECT_NE(message.find("may not survive a power cut"), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(P("plane.par")), ParFileText(*m_));
    EXPECT_EQ(ReadBytes(P("plane.bak")), old_);
}

// ------------------------------------------------ read-only files, folders, things that are no file

TEST_F(SaveSafety, AReadOnlyFileIsReplacedOnlyWhenAllowed)
{
    WriteBytes(P("plane.par"), old_);
    ::chmod(P("plane.par").c_str(), 0444);
    const Raised refused = TryWrite(P("plane.par"), *m_);
    EXPECT_TRUE(refused.readOnly) << refused.message;
    EXPECT_NE(refused.message.find("read-only"), std::string::npos) << refused.message;
    EXPECT_EQ(ReadBytes(P("plane.par")), old_);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"plane.par"}));

    ASSERT_FALSE(TryWrite(P("plane.par"), *m_, ParWriteOptions{true}).any);
    EXPECT_EQ(ReadBytes(P("plane.par")), ParFileText(*m_));
    EXPECT_EQ(ReadBytes(P("plane.bak")), old_);
    struct stat st {};
    ::stat(P("plane.par").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(SaveSafety, AMissingFolderIsNamedAsTheProblem)
{
    const Raised r = TryWrite(P("missing/plane.par"), *m_);
    ASSERT_TRUE(r.any);
    EXPECT_NE(r.message.find("folder " + P("missing")), std::string::npos) << r.message;
}

TEST_F(SaveSafety, SomethingThatIsNoFileIsNotReplaced)
{
    fs::create_directory(P("plane.par"));
    const Raised r = TryWrite(P("plane.par"), *m_);
    ASSERT_TRUE(r.any);
    EXPECT_NE(r.message.find("not a file"), std::string::npos) << r.message;
    EXPECT_TRUE(fs::is_directory(P("plane.par")));
}

// ------------------------------------------------ reading: bounded input

TEST(ReadSafety, OnlyRegularFilesOfAParameterFilesSizeAreRead)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.par");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody writes to it: a read would wait for ever
    fs::create_symlink("/dev/zero", dir.file("zero.par"));  // would read until memory runs out
    const std::string huge = dir.file("huge.par");
    WriteBytes(huge, "VERSION 1.0\r\n");
    fs::resize_file(huge, MaxParFileBytes + 1);  // sparse: takes no disk
    for (const std::string& path : {fifo, dir.file("zero.par"), huge}) {
        SCOPED_TRACE(path);
        auto m = NewModel();
        const ReadOutcome o = ReadInto(path, *m);
        EXPECT_EQ(o.result, ParReadResult::Failed);
        ASSERT_EQ(o.messages.size(), 1u);
        EXPECT_EQ(o.messages[0].text.rfind("Error: Could not open file " + FileTitleOf(path) + "\r\n", 0), 0u)
            << o.messages[0].text;
    }
}

TEST(ReadSafety, AnInfoBlockOfEmptyLinesIsCutWithAMessage)
{
    auto m = NewModel();
    const ReadOutcome o = ReadInto(DataFile("info-block-of-empty-lines.par"), *m);
    EXPECT_EQ(o.result, ParReadResult::Read);
    EXPECT_EQ(m->Info.size(), 10000u);
    EXPECT_EQ(m->Mass, 2);  // the section after the block is read
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].kind, ParMessageKind::Warning);
    EXPECT_NE(o.messages[0].text.find("2001 line(s) of the INFO text"), std::string::npos) << o.messages[0].text;
}

TEST(ReadSafety, InputWithNothingOfAParameterFileIsSaidToBeUnrecognised)
{
    for (const char* name : {"empty.par", "random-bytes.par", "utf16-text.par"}) {
        SCOPED_TRACE(name);
        auto m = NewModel();
        EXPECT_EQ(ReadInto(DataFile(name), *m).result, ParReadResult::Unrecognised);
    }
}
