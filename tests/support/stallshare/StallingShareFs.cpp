// A network share that stops taking data, for the tests of writers: a FUSE
// file system that shows one folder read-write and, while a flag file
// stands in the control folder, holds every write request it gets until the
// flag is gone, as a server across a network that stops answering holds
// the writer in the kernel. Everything else (listing, opening, renaming,
// removing) answers at once. While a second flag stands, reads wait as
// writes do: a share that holds its data and still answers for its names.
// While a third flag stands, every request is held, looking a name up
// included, as on a hard-mounted share whose server is gone; the kernel
// keeps nothing of the share's names or attributes, so each look reaches
// the server.
//
//   vorn_stalling_share <folder> <mount point> <control folder>
//
// The flags are <control folder>/stall (writes), <control folder>/stall-data
// (reads and writes), <control folder>/stall-folders (the making of folders),
// <control folder>/stall-all (everything) and <control folder>/stall-name
// (every request on the one name the flag holds, "/card.raw" say: a share
// whose server holds the look at one file); while a request waits on one,
// <control folder>/waiting stands. While <control folder>/stall-from holds a
// number, a write at or past that offset of a file waits as on the flag of
// writes (the bytes before it reach the folder). Where
// <control folder>/inode-offset holds a number when the server starts,
// every inode number it shows is the folder's plus that number: a share
// mounted anew whose inode numbers are not those of before. While
// <control folder>/count-reads stands, the bytes each read hands out are
// added up by the file they come from (its inode in the folder, whatever
// names it has meanwhile) and kept in <control folder>/reads, a line
// "<inode> <bytes>" for each, written before the read answers: what a
// program read through the share, exactly. Runs until unmounted (fusermount3 -u).
// With a pace (microseconds), each request takes that long besides, as one
// across a network does:
//
//   vorn_stalling_share <folder> <mount point> <control folder> <pace>
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <map>
#include <mutex>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string Folder;
std::string Control;
std::chrono::microseconds Pace{0};
ino_t InodeOffset = 0;

// The number a control file holds; -1 when it stands not.
long long NumberIn(const std::string &file)
{
    FILE *f = std::fopen(file.c_str(), "r");
    if (!f)
        return -1;
    long long n = -1;
    if (std::fscanf(f, "%lld", &n) != 1)
        n = -1;
    std::fclose(f);
    return n;
}

std::string Real(const char *path)
{
    return Folder + path;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

enum class TRequest { Other, Read, Write, MakingFolder };

// Holds the request while the share is stalled for it: a write while the
// flag of writes, of data or of everything stands, a read while the data's
// or everything's does, the making of a folder while its own flag or that of
// everything stands, anything else while the flag of everything stands.
// The name the name's flag holds; empty when it stands not.
std::string HeldName()
{
    const std::string flag = Control + "/stall-name";
    FILE *f = std::fopen(flag.c_str(), "r");
    if (!f)
        return {};
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return std::string(buf, n);
}

void Hold(TRequest request = TRequest::Other, const char *path = nullptr, off_t at = -1)
{
    if (Pace.count() > 0)
        std::this_thread::sleep_for(Pace);
    const std::string all = Control + "/stall-all";
    const std::string writes = Control + "/stall";
    const std::string data = Control + "/stall-data";
    const std::string folders = Control + "/stall-folders";
    auto held = [&] {
        return Exists(all) || ((request == TRequest::Read || request == TRequest::Write) && Exists(data))
            || (request == TRequest::Write && Exists(writes))
            || (request == TRequest::MakingFolder && Exists(folders))
            || (path && !HeldName().empty() && HeldName() == path)
            || (request == TRequest::Write && at >= 0 && [&] {
                   const long long from = NumberIn(Control + "/stall-from");
                   return from >= 0 && at >= from;
               }());
    };
    if (!held())
        return;
    const std::string waiting = Control + "/waiting";
    ::close(::open(waiting.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    while (held())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::unlink(waiting.c_str());
}

int GetAttr(const char *path, struct stat *st, fuse_file_info *fi)
{
    Hold(TRequest::Other, path);
    const int r = fi ? ::fstat(int(fi->fh), st) : ::lstat(Real(path).c_str(), st);
    if (r != 0)
        return -errno;
    st->st_ino += InodeOffset;
    return 0;
}

int Access(const char *path, int mask)
{
    Hold(TRequest::Other, path);
    return ::access(Real(path).c_str(), mask) == 0 ? 0 : -errno;
}

int ReadDir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    Hold();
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
    Hold(TRequest::Other, path);
    const int fd = ::open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int Create(const char *path, mode_t mode, fuse_file_info *fi)
{
    Hold();
    const int fd = ::open(Real(path).c_str(), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

std::mutex ReadsLock;
std::map<ino_t, unsigned long long> Reads;

// Adds `n` bytes read of the file open as `fd` to the reads kept, when they
// are counted.
void CountRead(int fd, ssize_t n)
{
    if (n <= 0 || !Exists(Control + "/count-reads"))
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    const std::lock_guard<std::mutex> g(ReadsLock);
    Reads[st.st_ino] += static_cast<unsigned long long>(n);
    const std::string file = Control + "/reads", fresh = file + ".new";
    FILE *f = std::fopen(fresh.c_str(), "w");
    if (!f)
        return;
    for (const auto &[inode, bytes] : Reads)
        std::fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(inode), bytes);
    std::fclose(f);
    ::rename(fresh.c_str(), file.c_str());
}

int Read(const char *, char *buf, size_t size, off_t at, fuse_file_info *fi)
{
    Hold(TRequest::Read);
    const ssize_t n = ::pread(int(fi->fh), buf, size, at);
    CountRead(int(fi->fh), n);
    return n < 0 ? -errno : int(n);
}

int Write(const char *, const char *buf, size_t size, off_t at, fuse_file_info *fi)
{
    Hold(TRequest::Write, nullptr, at);
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, at);
    return n < 0 ? -errno : int(n);
}

int Release(const char *, fuse_file_info *fi)
{
    Hold();
    ::close(int(fi->fh));
    return 0;
}

int Fsync(const char *, int, fuse_file_info *fi)
{
    Hold();
    return ::fsync(int(fi->fh)) == 0 ? 0 : -errno;
}

int Unlink(const char *path)
{
    Hold();
    return ::unlink(Real(path).c_str()) == 0 ? 0 : -errno;
}

int Mkdir(const char *path, mode_t mode)
{
    Hold(TRequest::MakingFolder);
    return ::mkdir(Real(path).c_str(), mode) == 0 ? 0 : -errno;
}

int Rmdir(const char *path)
{
    Hold();
    return ::rmdir(Real(path).c_str()) == 0 ? 0 : -errno;
}

int Rename(const char *from, const char *to, unsigned int flags)
{
    Hold();
    const long r = ::syscall(SYS_renameat2, AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags);
    return r == 0 ? 0 : -errno;
}

int Link(const char *from, const char *to)
{
    Hold();
    return ::link(Real(from).c_str(), Real(to).c_str()) == 0 ? 0 : -errno;
}

int Symlink(const char *target, const char *path)
{
    Hold();
    return ::symlink(target, Real(path).c_str()) == 0 ? 0 : -errno;
}

int ReadLink(const char *path, char *buf, size_t size)
{
    Hold();
    const ssize_t n = ::readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int Chmod(const char *path, mode_t mode, fuse_file_info *fi)
{
    Hold();
    const int r = fi ? ::fchmod(int(fi->fh), mode) : ::chmod(Real(path).c_str(), mode);
    return r == 0 ? 0 : -errno;
}

int Chown(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi)
{
    Hold();
    const int r = fi ? ::fchown(int(fi->fh), uid, gid) : ::lchown(Real(path).c_str(), uid, gid);
    return r == 0 ? 0 : -errno;
}

int Truncate(const char *path, off_t size, fuse_file_info *fi)
{
    Hold();
    const int r = fi ? ::ftruncate(int(fi->fh), size) : ::truncate(Real(path).c_str(), size);
    return r == 0 ? 0 : -errno;
}

int Utimens(const char *path, const timespec tv[2], fuse_file_info *fi)
{
    Hold();
    const int r = fi ? ::futimens(int(fi->fh), tv) : ::utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

int StatFs(const char *path, struct statvfs *st)
{
    Hold();
    return ::statvfs(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

void *Init(fuse_conn_info *, fuse_config *cfg)
{
    // What a share does: nothing of a file is kept by the kernel between
    // opens, and every write goes to the server as it is made.
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    cfg->direct_io = 1;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->attr_timeout = 0;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <mount point> <control folder> [pace in microseconds]\n", argv[0]);
        return 2;
    }
    Folder = argv[1];
    Control = argv[3];
    if (argc == 5)
        Pace = std::chrono::microseconds(std::atoll(argv[4]));
    // The reads kept are this server's own.
    ::unlink((Control + "/reads").c_str());
    if (const long long offset = NumberIn(Control + "/inode-offset"); offset > 0)
        InodeOffset = ino_t(offset);
    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.unlink = Unlink;
    ops.mkdir = Mkdir;
    ops.rmdir = Rmdir;
    ops.rename = Rename;
    ops.link = Link;
    ops.symlink = Symlink;
    ops.readlink = ReadLink;
    ops.chmod = Chmod;
    ops.chown = Chown;
    ops.truncate = Truncate;
    ops.utimens = Utimens;
    ops.statfs = StatFs;
    ops.init = Init;
    char *args[] = {argv[0], argv[2], const_cast<char *>("-f"), const_cast<char *>("-o"),
                    const_cast<char *>("default_permissions")};
    return fuse_main(5, args, &ops, nullptr);
}
