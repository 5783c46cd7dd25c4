// A test-only SQLite VFS over the default one that ends the process at its Nth write, sync,
// truncate or delete, as a power cut or a kill would; and a way to run code in a child process
// under it. Nothing in the product knows of it.
#pragma once

#include <cstdint>
#include <functional>

namespace crashvfs {

// Exit status of a process ended by the VFS.
constexpr int kCrashExit = 77;

// Registers the VFS as the default one (once per process).
void Install();
// Whether the nth operation ends the process before it reaches the file, or just after.
enum class When { Before, After };
// From now on the nth counted operation ends the process; 0 never ends it. Resets the count.
void Arm(std::int64_t n, When when = When::Before);
// Counted operations since the last Arm.
std::int64_t Count();

struct ChildResult {
    int status = -1;          // exit status; kCrashExit when the VFS ended it; negative: killed by a signal
    std::int64_t count = -1;  // operations counted, when the body returned
};

// Runs body in a forked child with the VFS installed and armed at n. The child leaves by
// _exit: 0 when body returned, 3 when it threw.
ChildResult RunInChild(std::int64_t n, When when, const std::function<void()>& body);
inline ChildResult RunInChild(std::int64_t n, const std::function<void()>& body)
{
    return RunInChild(n, When::Before, body);
}

}  // namespace crashvfs
