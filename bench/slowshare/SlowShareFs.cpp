// A network share for the benchmarks, as the kernel sees one: a FUSE file
// system that shows one folder read-only and answers every read request
// after a fixed wait, as a server across a network does. Requests are
// answered on several threads, so that reads the kernel sends ahead overlap
// their waits as they do on a real share, and nothing is kept between opens.
// With a stall offset, a request for bytes at or past it is not answered
// until the server is sent SIGUSR1: a share that stops answering mid-file.
// Each request it holds back is told on its output: "held <offset> <size>".
//
//   vorn_slow_share <folder> <mount point> <wait in microseconds> [stall offset]
//
// Runs until unmounted (fusermount3 -u <mount point>).
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Folder;
std::chrono::microseconds Wait{0};
long long StallFrom = -1;
volatile std::sig_atomic_t Answering = 0;

void AnswerAgain(int)
{
    Answering = 1;
}

std::string Real(const char *path)
{
    return Folder + path;
}

int GetAttr(const char *path, struct stat *st, fuse_file_info *)
{
    return ::lstat(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

int ReadDir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *d = ::opendir(Real(path).c_str());
    if (!d)
        return -errno;
    while (dirent *e = ::readdir(d))
        fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(d);
    return 0;
}

int Open(const char *path, fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = ::open(Real(path).c_str(), O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int Read(const char *, char *buf, size_t size, off_t at, fuse_file_info *fi)
{
    std::this_thread::sleep_for(Wait);
    bool told = false;
    while (StallFrom >= 0 && at + off_t(size) > StallFrom && !Answering) {
        // Which bytes are held back, for a test that waits until a reader
        // waits for them.
        if (!told) {
            told = true;
            std::printf("held %lld %zu\n", static_cast<long long>(at), size);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ssize_t n = ::pread(int(fi->fh), buf, size, at);
    return n < 0 ? -errno : int(n);
}

int Release(const char *, fuse_file_info *fi)
{
    ::close(int(fi->fh));
    return 0;
}

void *Init(fuse_conn_info *, fuse_config *cfg)
{
    // What a share does: attributes may be cached briefly, file contents are
    // fetched again at every open.
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <mount point> <wait in microseconds> [stall offset]\n", argv[0]);
        return 2;
    }
    Folder = argv[1];
    Wait = std::chrono::microseconds(std::atoll(argv[3]));
    if (argc == 5) {
        StallFrom = std::atoll(argv[4]);
        std::signal(SIGUSR1, AnswerAgain);
    }
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.init = Init;
    // Should this server die (its test killed), the mount goes with it:
    // no dead mount is left where another run could meet it.
    char *args[] = {argv[0], argv[2], const_cast<char *>("-f"), const_cast<char *>("-o"),
                    const_cast<char *>("ro,default_permissions,auto_unmount")};
    return fuse_main(5, args, &ops, nullptr);
}
