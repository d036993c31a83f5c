// node_lock.h - one caller per node: the lock a run holds on its node, and what it says of the
// call while it holds it.
//
// Node N of a system is taken by an exclusive open-file-description lock (fcntl F_OFD_SETLK)
// on the whole of the file N.lock in the system's lock folder (NodeLockDirectory). The kernel
// drops the lock when its process ends, however it ends, so a crashed run never leaves a node
// taken. The holder removes the file when it gives the node back, so that the folder alone
// tells which nodes are free: taking the lowest free node reads the folder once and opens one
// file, and listing the nodes in use opens only the files of calls. The file of a run that was
// killed stays and means nothing while nobody holds its lock; such a node is taken once no node
// without a file is left, and RemoveStaleNodeLocks removes those files (the server does, at its
// start and when a call's process died of a signal). A run that opened a file just as its
// holder removed it finds its lock on a file no longer in the folder, and takes the node anew.
// While the lock is held the file holds one line about the call, which the holder rewrites as
// the call goes on:
//
//   PID TAB SINCE TAB CALLER TAB PLUGIN TAB FROM TAB WAITING LF
//
//   PID     the process holding the node
//   SINCE   when it took the node, in Unix seconds
//   CALLER  the caller's name; empty while a remote caller is still logging in
//   PLUGIN  the plug-in the call runs, as it was asked for
//   FROM    where the call comes from: "console", "headless", "ssh 192.0.2.7", "remote line"
//   WAITING while the call's line is lost and it waits for its caller: until when, in Unix
//           seconds; 0 otherwise
//
// Texts are UTF-8, with tabs and control characters turned into blanks. Fields added later go
// at the end of the line; a reader passes over what it does not know. Readers take no lock:
// they ask the kernel whether the file is locked (F_OFD_GETLK), so that looking at the nodes
// never makes one seem taken to a run that wants it. Lock files are made without world access
// (mode 0660 before the umask): they hold callers' names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace session {

// The folder of a system's node lock files: "nodes" in the system directory.
std::filesystem::path NodeLockDirectory(const std::filesystem::path &system_root);

// What the holder of a node says of its call.
struct NodeCall {
    std::string caller;
    std::string plugin;
    std::string from;
    int64_t waiting_until = 0;  // the call waits for its caller until then; 0: it does not
};

// One node as a reader sees it.
struct NodeState {
    int node = 0;
    bool in_use = false;  // a run holds its lock; the fields below are then its line
    int64_t pid = 0;
    int64_t since = 0;
    NodeCall call;
};

class NodeLock {
public:
    NodeLock() = default;
    ~NodeLock() { Release(); }
    NodeLock(const NodeLock &) = delete;
    NodeLock &operator=(const NodeLock &) = delete;

    // Takes node `node` in `directory` (made when missing) and writes the call's line. False
    // with one line in *error when another run holds the node ("node 2 is in use: ...") or its
    // lock file cannot be used.
    bool Take(const std::filesystem::path &directory, int node, const NodeCall &call,
              std::string *error);
    // Takes the lowest free node from first to last, reading the folder once: the nodes
    // without a lock file first, then those whose file a killed run left; *node is the one
    // taken. False when every one is in use (or a lock file cannot be used), with one line in
    // *error.
    bool TakeLowestFree(const std::filesystem::path &directory, int first, int last,
                        const NodeCall &call, int *node, std::string *error);
    // Rewrites the line of the node held (when the caller has logged in, say).
    bool Describe(const NodeCall &call);
    // Removes the lock file and gives the node back. Nothing when no node is held.
    void Release();

    bool held() const { return fd_ >= 0; }
    int node() const { return node_; }
    // What the line says of the call now.
    const NodeCall &call() const { return call_; }

private:
    enum class Outcome { Taken, InUse, Failed };
    Outcome TryTake(const std::filesystem::path &directory, int node, const NodeCall &call,
                    std::string *error);

    int fd_ = -1;
    int node_ = 0;
    int64_t since_ = 0;
    NodeCall call_;
    std::filesystem::path path_;  // the lock file held
};

// Every node that has a lock file in `directory`, by ascending number, with the line of those
// in use (a free node has no file, but for one a killed run left). Empty when the folder is
// missing.
std::vector<NodeState> ReadNodeStates(const std::filesystem::path &directory);

// Removes the lock files in `directory` that nobody holds (left by runs that were killed); the
// number removed.
int RemoveStaleNodeLocks(const std::filesystem::path &directory);

// True when every node from `first` to `last` is held by a run (rather than a lock that cannot
// be taken for another reason).
bool EveryNodeInUse(const std::filesystem::path &directory, int first, int last);
// The same, leaving out none but nodes whose call waits for its caller: true when every node is
// held and no call on them waits (a caller logging in may be the one such a call waits for).
bool EveryNodeInUseNoneWaiting(const std::filesystem::path &directory, int first, int last);

}  // namespace session
