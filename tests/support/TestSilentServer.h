// A port on 127.0.0.1 that takes connections into its backlog and never says a word.
#pragma once

class TTestSilentServer
{
public:
    TTestSilentServer();
    ~TTestSilentServer();
    TTestSilentServer(const TTestSilentServer&) = delete;
    TTestSilentServer& operator=(const TTestSilentServer&) = delete;

    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = -1;
};
