/*
 * Holds one append-only descriptor together with the device and inode numbers of the file behind
 * it. Opening first closes what was held and stores all three only once both system calls succeed,
 * so a failed open leaves nothing held. The path check compares those numbers with what the path
 * leads to now, so a replaced file is noticed though the descriptor still works.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& hostPath)
{
    Close();
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    m_Device = static_cast<unsigned long long>(opened.st_dev);
    m_Inode = static_cast<unsigned long long>(opened.st_ino);
    return true;
}

void AppendFile::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
    m_Device = 0;
    m_Inode = 0;
}

bool AppendFile::IsAt(const std::string& hostPath) const
{
    struct stat atName {};
    return m_Fd >= 0 && ::stat(hostPath.c_str(), &atName) == 0 &&
           static_cast<unsigned long long>(atName.st_dev) == m_Device &&
           static_cast<unsigned long long>(atName.st_ino) == m_Inode;
}

bool AppendFile::Append(const void* data, std::size_t size)
{
    if (m_Fd < 0)
        return false;
    // An appending write to a regular file is whole; the loop only finishes one a signal cut short.
    const auto* bytes = static_cast<const char*>(data);
    std::size_t at = 0;
    while (at < size) {
        const ssize_t n = ::write(m_Fd, bytes + at, size - at);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, as retrying without progress might never end.
        if (n <= 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace plat
