/*
 * Turns asynchronous termination signals into Qt events through a socket pair. The C signal
 * handler writes a byte into one end. A QSocketNotifier on the other end wakes the receiver's
 * event loop, drains the socket and calls the handler there. The socket pair is made once and
 * stays open; each call reinstalls the signal handlers and replaces the notifier.
 */
#include "platform/TerminationSignals.h"

#include "base/DebugTrace.h"

#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array TerminationSignals{SIGTERM, SIGINT, SIGHUP};

// Index 0 is written by the signal handler and index 1 is read by the notifier; -1 means the pair
// is not made yet.
int SignalSockets[2] = {-1, -1};

extern "C" void WriteSignalByte(int signal)
{
    // The interrupted code may be about to read errno.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Nothing can be reported from here; a full socket already holds a pending wake-up.
    [[maybe_unused]] const ssize_t written = ::write(SignalSockets[0], &byte, 1);
    errno = savedErrno;
}

bool InstallSignalHandlers()
{
    // The socket pair is created only on the first call. It is non-blocking, so neither the
    // handler's write nor the drain loop's read can block.
    if (SignalSockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalSockets) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut short by one of these signals resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : TerminationSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace

bool CallOnTerminationSignal(QObject* receiver, std::function<void()> handler)
{
    if (!InstallSignalHandlers()) {
        DebugTrace(
            QStringLiteral("*** CallOnTerminationSignal: gestori dei segnali non installati"));
        return false;
    }
    // Owned by its receiver, so it may already be gone with it.
    static QPointer<QSocketNotifier> notifier;
    // The previous notifier, if it still exists, is deleted, so only one handler ever reacts to
    // the socket.
    delete notifier.data();
    notifier = new QSocketNotifier(SignalSockets[1], QSocketNotifier::Read, receiver);
    QObject::connect(notifier, &QSocketNotifier::activated, receiver,
                     [handler = std::move(handler)] {
                         char bytes[16];
                         // All pending bytes are read until the non-blocking read fails, so
                         // several signals that arrive together lead to one handler call, and the
                         // notifier does not fire again for bytes already seen.
                         while (::read(SignalSockets[1], bytes, sizeof bytes) > 0) {
                         }
                         handler();
                     });
    return true;
}
