/*
 * Checks openfile, which reads a whole file into a buffer from the allocator it is given, against
 * real files, a pipe and paths that must fail. Each test works in its own temporary directory, and
 * the helpers give openfile's buffer back as soon as they have compared or copied it. That lets
 * the teardown demand that no block of the shared allocator is still live, so any error path that
 * keeps its buffer fails the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "driver.h"

namespace torvin {
namespace {

class Openfile : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/torvin_openfile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        EXPECT_EQ(al.liveBlocks(), 0u) << "openfile leaked a buffer";
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        return path;
    }
    // Reads the file and hands back its contents, releasing the buffer.
    std::string readBack(std::string_view path) {
        Result<FileBytes> r = openfile(path, al);
        EXPECT_TRUE(r.ok()) << errName(r.error());
        if (!r) return "<failed>";
        std::string out(r->data, r->len);
        // Live bytes equal to the length mean the buffer was cut to the file's exact size and
        // nothing else is held.
        EXPECT_EQ(al.liveBytes(), r->len) << "buffer longer than the file";
        al.release(r->data, r->len);
        return out;
    }
    Err failure(std::string_view path) {
        Result<FileBytes> r = openfile(path, al);
        // An unexpected success still returns its buffer, so only the error comparison fails and
        // not the leak check as well.
        if (r) al.release(r->data, r->len);
        return r.error();
    }

    std::string dir;
    HeapAllocator al{"test"};
};

TEST_F(Openfile, BytesComeBackUnchanged) {
    // The explicit length of 10 keeps the bytes after the zero, which a plain literal would lose.
    std::string bytes("a\0b\xFF\xFE\r\n\xE0\xA7\xA7", 10);
    EXPECT_EQ(readBack(write("x.trv", bytes)), bytes);
    EXPECT_EQ(readBack(write("empty.trv", "")), "");
    std::string big(3 * 1024 * 1024 + 7, 'q');
    big[12345] = '\0';
    EXPECT_EQ(readBack(write("big.trv", big)), big);
}

TEST_F(Openfile, RelativeAndNonAsciiPaths) {
    write("নাম.trv", "ok");
    // getcwd allocates the buffer when given null, hence the free below. The working directory
    // belongs to the whole process, so it is put back.
    char* old = ::getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(readBack("নাম.trv"), "ok");
    EXPECT_EQ(readBack("./নাম.trv"), "ok");
    EXPECT_EQ(::chdir(old), 0);
    std::free(old);
}

TEST_F(Openfile, Failures) {
    std::string file = write("real.trv", "secret");
    EXPECT_EQ(failure(dir + "/missing.trv"), Err::OpenFailed);
    EXPECT_EQ(failure(""), Err::OpenFailed);
    // A directory can be opened for reading; only the read itself fails.
    EXPECT_EQ(failure(dir), Err::ReadFailed);
    EXPECT_EQ(failure(dir + "/real.trv/"), Err::OpenFailed); // not a directory
    // A zero byte must not cut the path short and open real.trv instead.
    std::string withZero = file + std::string("\0.other", 7);
    EXPECT_EQ(failure(withZero), Err::OpenFailed);
    EXPECT_EQ(failure(std::string("\0", 1)), Err::OpenFailed);
    // Paths too long for the system, and one just below that length.
    EXPECT_EQ(failure(std::string(4096, 'a')), Err::OpenFailed);
    EXPECT_EQ(failure(std::string(100000, 'a')), Err::OpenFailed);
    // 4095 bytes fit Linux's path limit of 4096 with the terminator, but a single name may have
    // only 255, so the open still fails.
    EXPECT_EQ(failure(std::string(4095, 'a')), Err::OpenFailed);
}

TEST_F(Openfile, SizeUnknownUntilTheEnd) {
    // A pipe claims no size, so the buffer has to grow while reading.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>('a' + i % 26);
    // With no reader yet, the bytes must fit the pipe's own buffer or this write would block. The
    // writing end is closed before reading, or the read would never see the end.
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    EXPECT_EQ(readBack("/dev/fd/" + std::to_string(fds[0])), bytes);
    ::close(fds[0]);
    EXPECT_FALSE(readBack("/proc/self/status").empty());
}

TEST_F(Openfile, OutOfMemoryReleasesEverything) {
    std::string path = write("x.trv", std::string(5000, 'x'));
    // n allocations succeed before one fails. Success is accepted too, because the test does not
    // fix how many allocations openfile makes.
    for (long n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        al.failAfter(n);
        Result<FileBytes> r = openfile(path, al);
        al.failAfter(-1);
        if (r) {
            EXPECT_EQ(std::string(r->data, r->len), std::string(5000, 'x'));
            al.release(r->data, r->len);
        } else {
            EXPECT_EQ(r.error(), Err::OutOfMemory);
        }
        EXPECT_EQ(al.liveBlocks(), 0u);
    }
}

} // namespace
} // namespace torvin
