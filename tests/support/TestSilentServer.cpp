/*
 * Opens a loopback socket on a kernel-chosen port, listens with a backlog of 8 and never accepts.
 * The kernel completes client connections into the backlog, so clients connect but receive nothing
 * until the destructor closes the socket. Port stays -1 if bind, listen or getsockname fails.
 */
#include "support/TestSilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TTestSilentServer::TTestSilentServer()
{
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(FSocket, 8) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        FPort = ntohs(address.sin_port);
}

TTestSilentServer::~TTestSilentServer()
{
    close(FSocket);
}
