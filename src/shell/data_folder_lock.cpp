#include "shell/data_folder_lock.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <gio/gunixsocketaddress.h>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = "/instance.lock";
// Room for the longest argument list the system lets a program be started with.
constexpr std::size_t kMostHandOverBytes = 4 << 20;
constexpr std::string_view kTaken = "taken\n";
// Hand-overs being read at once, and how long one may take to arrive whole: a sender writes its few bytes at
// once, so more or longer is someone holding connections open to starve the program of descriptors.
constexpr std::size_t kMostConnections = 16;
constexpr guint kHandOverSeconds = 10;

// Why `folder` is not this user's own, or nothing when it is: a real folder (no link), the user's, that no one
// else may enter. Anyone else who could write in it could put a listener of their own in the socket's place.
std::optional<std::string> not_own_folder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return std::string("it is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return std::string("it is not a folder");
    if (st.st_uid != ::geteuid()) return "it belongs to user id " + std::to_string(st.st_uid);
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "its mode is " + std::string(mode) + ", not 0700";
    }
    return std::nullopt;
}

// The user id of the process at the other end of a connected socket, or none when it cannot be asked.
std::optional<uid_t> peer_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return std::nullopt;
    return peer.uid;
}

// The working folder, then each argument, each ended by a NUL: none of them can hold one.
std::string encode(const HandOver& hand_over) {
    std::string bytes = hand_over.working_dir + '\0';
    for (const auto& arg : hand_over.args) bytes += arg + '\0';
    return bytes;
}

std::optional<HandOver> decode(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
    HandOver hand_over;
    bool first = true;
    for (std::size_t start = 0; start < bytes.size();) {
        auto end = bytes.find('\0', start);
        std::string part(bytes.substr(start, end - start));
        if (first) hand_over.working_dir = std::move(part);
        else hand_over.args.push_back(std::move(part));
        first = false;
        start = end + 1;
    }
    return hand_over;
}

// What the lock file names: the holder's process and the socket it takes hand-overs at (empty while it names none).
struct Holder {
    std::string pid, socket;
};

Holder read_holder(int fd) {
    char buffer[4096];
    ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    std::string_view text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    auto first = text.find('\n');
    if (first == std::string_view::npos) return {};
    auto second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return {std::string(text.substr(0, first)), {}};
    return {std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1))};
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    pollfd p{fd, events, 0};
    int n;
    do n = ::poll(&p, 1, remaining_ms(deadline));
    while (n < 0 && errno == EINTR);
    return n > 0;
}

enum class Reach { Taken, NotYet, Failed };

// One try at handing `message` over at `socket`, waiting for the answer until `deadline`. NotYet: nobody takes
// hand-overs there now (a holder that is starting, or ending); Failed: `why` says what went wrong.
Reach hand_over_once(const std::string& socket, const std::string& message, Clock::time_point deadline, std::string& why) {
    sockaddr_un address{};
    if (socket.size() >= sizeof address.sun_path) return why = "its socket's name is too long", Reach::Failed;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    const std::string folder = socket.substr(0, socket.rfind('/'));
    if (auto not_own = not_own_folder(folder))
        return why = "the folder of its socket, " + folder + ", is not this user's own: " + *not_own, Reach::Failed;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return why = std::strerror(errno), Reach::Failed;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) return Reach::NotYet;
        return why = std::strerror(errno), Reach::Failed;
    }
    // Nothing goes to a listener of another user's, wherever its socket is.
    if (auto peer = peer_user(fd.get()); peer != ::geteuid())
        return why = peer ? "its socket is held by user id " + std::to_string(*peer) : "its socket names no user", Reach::Failed;
    why = "it did not answer";
    for (std::size_t sent = 0; sent < message.size();) {
        if (!wait_for(fd.get(), POLLOUT, deadline)) return Reach::Failed;
        ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Reach::NotYet;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);
    std::string answer;
    for (;;) {
        if (!wait_for(fd.get(), POLLIN, deadline)) return Reach::Failed;
        char buffer[64];
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // Closed without an answer: the holder stopped taking hand-overs, it is ending.
    return answer == kTaken ? Reach::Taken : Reach::NotYet;
}

std::string refusal(const std::string& folder, const Holder& holder, const std::string& why) {
    std::string copy = holder.pid.empty() ? "another copy of the program" : "another copy of the program (process " + holder.pid + ")";
    return "Not started: " + copy + " works on the data folder " + folder + " and did not take this launch's files (" + why +
           "). Close that copy, or give this one a data folder of its own with XDG_DATA_HOME.";
}

// One hand-over arriving: read to its end, given to the receiver, answered; or given up when it does not arrive
// whole in time, the connection closed with it.
struct Incoming {
    Incoming(std::shared_ptr<DataFolderLock::Receiver> r, GSocketConnection* c)
        : receiver(std::move(r)), connection(G_SOCKET_CONNECTION(g_object_ref(c))), cancel(g_cancellable_new()) {
        ++receiver->reading;
        timer = g_timeout_add_seconds(kHandOverSeconds, +[](gpointer self) -> gboolean {
            auto* incoming = static_cast<Incoming*>(self);
            incoming->timer = 0;
            g_cancellable_cancel(incoming->cancel.get());  // the read ends, and this with it
            return G_SOURCE_REMOVE;
        }, this);
    }
    ~Incoming() {
        if (timer) g_source_remove(timer);
        --receiver->reading;
    }
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;

    std::shared_ptr<DataFolderLock::Receiver> receiver;
    GPtr<GSocketConnection> connection;
    GPtr<GCancellable> cancel;
    guint timer = 0;
    std::string bytes;
    char buffer[65536];
};

void read_more(Incoming* incoming);

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    if (n < 0) return;
    if (n > 0) {
        incoming->bytes.append(incoming->buffer, static_cast<std::size_t>(n));
        if (incoming->bytes.size() <= kMostHandOverBytes) read_more(incoming.release());
        return;
    }
    auto hand_over = decode(incoming->bytes);
    // A lock that no longer serves leaves the sender unanswered, to wait for the lock itself.
    if (!hand_over || !incoming->receiver->open) return;
    // Answered first: a sender that gave up waiting has said it does not start, and its files stay unopened.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection.get()));
    if (!g_output_stream_write_all(out, kTaken.data(), kTaken.size(), nullptr, nullptr, nullptr)) return;
    incoming->receiver->on_hand_over(std::move(*hand_over));
}

void read_more(Incoming* incoming) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection.get()));
    g_input_stream_read_async(in, incoming->buffer, sizeof incoming->buffer, G_PRIORITY_DEFAULT, incoming->cancel.get(),
                              &on_read, incoming);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto& receiver = *static_cast<std::shared_ptr<DataFolderLock::Receiver>*>(data);
    // Another user's connection is closed unread, as is one past the bound: a sender of this user's that finds
    // it closed unanswered tries again.
    int fd = g_socket_get_fd(g_socket_connection_get_socket(connection));
    if (peer_user(fd) != ::geteuid() || receiver->reading >= kMostConnections) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    read_more(new Incoming(receiver, connection));
    return TRUE;
}

}  // namespace

DataFolderLock::~DataFolderLock() { stop_serving(); }

Status DataFolderLock::serve(const std::string& socket_folder, std::function<void(HandOver)> on_hand_over) {
    // Made here when missing, never taken over or changed when it is there: a folder that is not this user's
    // own may be another user's trap, and one of the user's own that others may enter was opened up on purpose.
    if (g_mkdir_with_parents(socket_folder.c_str(), 0700) != 0) return fail(socket_folder + ": " + std::strerror(errno));
    if (auto not_own = not_own_folder(socket_folder))
        return fail("the folder " + socket_folder + " is not this user's own (" + *not_own + ")");
    // Named after the data folder, so that the next holder replaces the socket a killed one left.
    g_autofree gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder_.data(), static_cast<gssize>(folder_.size()));
    std::string path = socket_folder + "/" + std::string(hash, 16) + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return fail("the socket's name " + path + " is too long");
    ::unlink(path.c_str());
    GPtr<GSocketService> service(g_socket_service_new());
    g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path.c_str());
    g_autoptr(GError) error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error))
        return fail(error->message);
    receiver_ = std::make_shared<Receiver>(Receiver{std::move(on_hand_over)});
    g_signal_connect_data(service.get(), "incoming", G_CALLBACK(&on_incoming), new std::shared_ptr<Receiver>(receiver_),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Receiver>*>(data); }, GConnectFlags{});
    g_socket_service_start(service.get());
    service_ = std::move(service);
    socket_path_ = path;
    std::string names = std::to_string(::getpid()) + "\n" + path + "\n";
    if (::ftruncate(lock_file_.get(), 0) != 0 || ::pwrite(lock_file_.get(), names.data(), names.size(), 0) < 0)
        return fail(folder_ + kLockName + ": " + std::strerror(errno));
    return {};
}

void DataFolderLock::stop_serving() {
    if (receiver_) receiver_->open = false;
    if (!service_) return;
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    service_.reset();
    ::unlink(socket_path_.c_str());
    std::string names = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock_file_.get(), 0) == 0) (void)::pwrite(lock_file_.get(), names.data(), names.size(), 0);
}

Result<FolderClaim> claim_data_folder(const std::string& folder, const HandOver& mine, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    const std::string message = encode(mine), path = folder + kLockName;
    g_mkdir_with_parents(folder.c_str(), 0700);
    for (;;) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return FolderClaim{FolderClaim::Outcome::Unguarded, nullptr, path + ": " + std::strerror(errno)};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            // The holder now, with no socket yet; what the last one named is gone with it.
            std::string names = std::to_string(::getpid()) + "\n";
            if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), names.data(), names.size(), 0) < 0)
                return FolderClaim{FolderClaim::Outcome::Unguarded, nullptr, path + ": " + std::strerror(errno)};
            return FolderClaim{FolderClaim::Outcome::Holds, std::make_unique<DataFolderLock>(folder, std::move(fd)), {}};
        }
        if (errno != EWOULDBLOCK) return FolderClaim{FolderClaim::Outcome::Unguarded, nullptr, path + ": " + std::strerror(errno)};
        Holder holder = read_holder(fd.get());
        std::string why = holder.socket.empty() ? "it takes no files from other copies" : "it did not answer";
        if (!holder.socket.empty()) {
            switch (hand_over_once(holder.socket, message, deadline, why)) {
                case Reach::Taken: return FolderClaim{FolderClaim::Outcome::HandedOver, nullptr, {}};
                case Reach::Failed: return fail(refusal(folder, holder, why));
                case Reach::NotYet: break;
            }
        }
        if (Clock::now() >= deadline) return fail(refusal(folder, holder, why));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace shell
