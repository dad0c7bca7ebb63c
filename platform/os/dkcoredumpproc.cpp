#include "dkcoredumpproc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DkOs::CoreDump {

size_t readWholeFile(const char* path, char* buffer, size_t capacity) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t size = 0;
    while (size < capacity) {
        const ssize_t n = ::read(fd, buffer + size, capacity - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += size_t(n);
    }
    ::close(fd);
    return size;
}

bool parseHex(const char*& p, uint64_t& value) {
    value = 0;
    const char* begin = p;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            break;
    }
    return p != begin;
}

void skipField(const char*& p) {
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const char* text, const char* suffix) {
    const size_t size = std::strlen(text);
    const size_t suffixSize = std::strlen(suffix);
    return size >= suffixSize && std::strcmp(text + size - suffixSize, suffix) == 0;
}

void taskFilePath(char* path, int tid, const char* name) {
    std::memcpy(path, "/proc/self/task/", 17);
    char digits[16];
    int n = 0;
    for (; tid > 0 && n < 15; tid /= 10)
        digits[n++] = char('0' + tid % 10);
    size_t at = std::strlen(path);
    while (n > 0)
        path[at++] = digits[--n];
    path[at++] = '/';
    std::memcpy(path + at, name, std::strlen(name) + 1);
}

} // namespace DkOs::CoreDump
