/*
 * Two read-only sources behind one interface: one reads a file through its descriptor, the other
 * copies out of borrowed memory. Both refuse a range that runs past the size fixed at creation.
 */
#include "sim/recording/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scanner::replay {

namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, std::size_t count, std::string& out) const override {
    // Subtracting instead of adding keeps a huge offset or count from wrapping. With size 100 and
    // offset 90, a count of 20 exceeds the 10 left and fails; offset 100 with count 0 succeeds.
    if (offset > size_ || count > size_ - offset)
      return false;
    out.resize(count);
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so each call continues where the last one stopped.
    while (done < count) {
      const auto got =
          ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR)
        continue;
      // Zero means the file ended before the size taken at opening. `out` then has its full length
      // but not all the data.
      if (got <= 0)
        return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read_at(std::uint64_t offset, std::size_t count, std::string& out) const override {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      return false;
    out.assign(bytes_.substr(offset, count));
    return true;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

Expected<std::unique_ptr<ByteSource>, std::string> open_file_source(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Unexpected{path + ": " + std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Unexpected{path + ": not a regular file"};
  }
  return std::unique_ptr<ByteSource>(
      std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size)));
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace scanner::replay
