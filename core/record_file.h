#pragma once
// A file of fixed-size records without header, addressed by record number
// (from 0): the print queue and the copy queue files. Every call returns 0 or
// an errno value; a record number outside the file gives ERANGE. The record
// count is taken from the file's size at each call. A cut-off last record
// (a file whose length is not a multiple of the record size) does not count.
// Only a regular file is opened: anything else in its place (a symbolic link,
// a FIFO, ...) gives kNotRegularFile (platform/regular_file.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlen {

class RecordFile {
 public:
  enum class Mode {
    kRead,          // read only, shared with every other reader and writer
    kReadWrite,     // the file must exist
    kCreate,        // created empty; an existing file is emptied
    kOpenOrCreate,  // read and write; created when missing, kept when present
  };

  explicit RecordFile(std::size_t recordSize) : size_(recordSize) {}
  ~RecordFile();
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Whole records in the file; -1 when its size cannot be read.
  std::int32_t RecordCount() const;
  // True when the file's length is not a multiple of the record size.
  bool HasPartialRecord() const;
  // Reads record n into out (exactly the record size).
  int Read(std::int32_t n, std::string& out) const;
  // Reads the whole records first .. first + count - 1 that the file holds
  // (fewer at its end) with one read; bytes receives them back to back.
  int ReadRange(std::int32_t first, std::int32_t count, std::string& bytes) const;
  // Writes record n (bytes must be the record size), 0 <= n <= RecordCount().
  int Write(std::int32_t n, std::string_view bytes);
  // Writes the record after the last whole record; n receives its number.
  int Append(std::string_view bytes, std::int32_t& n);
  // Writes one byte at offset within record n.
  int WriteByte(std::int32_t n, std::size_t offset, std::uint8_t value);

 private:
  int WriteAt(std::int32_t n, std::string_view bytes);

  std::size_t size_;
  int fd_ = -1;
};

}  // namespace quorlen
