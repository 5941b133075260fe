// Whether the machine has a network connection before a download is tried.
#pragma once

#include <functional>

// True when a network interface other than loopback is up and running.
bool NetIsConnected();

// Replaces the answer (tests); an empty function restores the system's.
void SetNetConnectedOverride(std::function<bool()> answer);
