// Whether the machine has a network connection that could reach the Internet.
#pragma once

#include <optional>

// True when a network interface other than loopback is up and running. Like its Windows
// original it says nothing about whether a server can actually be reached.
bool IsInternetConnected();

// Fixes the answer for tests; std::nullopt asks the system again.
void SetInternetConnectedForTesting(std::optional<bool> connected);
