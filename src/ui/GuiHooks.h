// Connects the core's busy cursor and message pump to the running Qt application.
#pragma once

void InstallGuiHooks();
