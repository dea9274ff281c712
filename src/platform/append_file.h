#pragma once
// A file held open for appending. Every append is one unbuffered write at the file's end, so that
// entries of several writers (other processes too) are never interleaved; the holder can ask
// whether its name still names the file it holds, as someone may empty, remove or replace it.
#include <cstddef>
#include <string>

namespace plat {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens a host path (already resolved) for appending, creating the file if it is missing;
    // closes what was held before. False when it cannot be opened.
    bool Open(const std::string& hostPath);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    // Whether hostPath names the very file held now; false when none is held. Opens nothing, so
    // it answers when the process has no file handle to spare.
    bool IsAt(const std::string& hostPath) const;

    // Appends all size bytes; false on an error (what was written before it stays).
    bool Append(const void* data, std::size_t size);

private:
    int m_Fd = -1;
    unsigned long long m_Device = 0;
    unsigned long long m_Inode = 0;
};

} // namespace plat
